/*
 * A dialog that collects a settlement choice and then runs the snapshot and registration as a
 * background job while a dotted hint animates. The constructor builds the widgets and ends with
 * prepare, which fills the kind radio buttons and resets every control. start turns the controls
 * into a billing::SettleChoice, checks it with settleGuards, picks or skips a save file, builds
 * the request and hands billing::snapshotAndRegister to shell::runJob. The completion callback
 * stops the timer, shows the outcome, re-enables the start button, clears m_job and emits
 * finished. m_job serves as the busy flag: prepare and start do nothing while it is set.
 */
#include "billing/frmperiodbalanceselect.h"

#include "billing/settlement.h"
#include "exchange/filedialogs.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/job.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmPeriodBalanceSelect::TFrmPeriodBalanceSelect(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPeriodBalanceSelect"_s);
    setWindowTitle(u"导出用户结算数据选择"_s);
    setMinimumWidth(420);
    m_kindsBox = new QGroupBox(u"选择需结算的周期方式"_s, this);
    m_kinds = new QButtonGroup(this);
    // The layout is installed on the group box without a name because prepare reaches it later
    // through m_kindsBox->layout() to add the radio buttons.
    new QVBoxLayout(m_kindsBox);
    m_all = new QCheckBox(u"所有"_s, this);
    m_all->setObjectName(u"CheckAll"_s);
    m_current = new QCheckBox(u"当前数结算"_s, this);
    m_current->setObjectName(u"CheckCurrent"_s);
    m_picker = new QDateEdit(this);
    m_picker->setObjectName(u"PeriodPicker"_s);
    m_picker->setDisplayFormat(u"yyyy-MM"_s);
    m_picker->setCalendarPopup(true);
    m_start = uihelpers::button(this, u"BtnStart"_s, u"导出结算"_s);
    m_close = uihelpers::button(this, u"BtnClose"_s, u"关闭"_s);
    m_hint = uihelpers::label(this, u"LabelHint"_s, QString());
    m_hint->setWordWrap(true);
    m_hint->setMinimumHeight(40);
    m_timer = new QTimer(this);
    // The hint timer ticks every 500 ms and calls animate.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TFrmPeriodBalanceSelect::animate);
    // Checking "所有" greys out the kind choice, since a single kind no longer applies.
    connect(m_all, &QCheckBox::toggled, m_kindsBox, [this](bool on) { m_kindsBox->setEnabled(!on); });
    // Settling on current readings greys out the period picker; the picked month matters only when
    // this box is unchecked.
    connect(m_current, &QCheckBox::toggled, m_picker, [this](bool on) { m_picker->setEnabled(!on); });
    // The lambda calls start with its default empty file name, so a button click always opens the
    // save dialog.
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    setPrimaryButton(m_start);

    auto* period = new QFormLayout;
    period->addRow(uihelpers::label(this, u"LabelPeriod"_s, u"结算周期:"_s), m_picker);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_all);
    checks->addWidget(m_current);
    checks->addStretch();
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_kindsBox);
    root->addLayout(checks);
    root->addLayout(period);
    root->addWidget(m_hint);
    root->addLayout(uihelpers::buttonRow({m_start, m_close}));
    applyCaptionFile(this);
    // prepare runs last, after m_kindsBox has a layout to receive the radio buttons.
    prepare();
}

void TFrmPeriodBalanceSelect::prepare()
{
    // A running job blocks a reset, so the choice it was started with stays on screen.
    if (m_job) return;
    // Old radio buttons are removed and deleted before refilling, so repeated prepare calls do not
    // stack duplicates.
    for (QAbstractButton* b : m_kinds->buttons()) {
        m_kinds->removeButton(b);
        delete b;
    }
    // The list of kinds depends on whether gisprepayment is 1.
    const QStringList kinds = billing::settleKindTexts(m_dm.gisprepayment == 1);
    for (int i = 0; i < kinds.size(); ++i) {
        auto* r = new QRadioButton(kinds[i], m_kindsBox);
        // Button ids start at 1, so checkedId() gives the kind number directly: the first text is
        // kind 1.
        m_kinds->addButton(r, i + 1);
        m_kindsBox->layout()->addWidget(r);
    }
    // This needs settleKindTexts to return at least one text, because button(1) must exist.
    m_kinds->button(1)->setChecked(true);
    m_all->setChecked(false);
    m_kindsBox->setEnabled(true);
    m_current->setChecked(true);
    m_picker->setEnabled(false);
    // The picker defaults to two months before today; for example, in January it shows November of
    // the previous year.
    m_picker->setDate(QDate::currentDate().addMonths(-2));
    m_hint->clear();
    m_start->setEnabled(true);
}

void TFrmPeriodBalanceSelect::animate()
{
    // m_dots cycles from 1 to 7: 0 becomes 1, 6 becomes 7 and 7 wraps back to 1. The hint gets
    // that many dots.
    m_dots = m_dots % 7 + 1;
    m_hint->setText(m_hintBase + QString(m_dots, u'.'));
}

void TFrmPeriodBalanceSelect::start(const QString& fileName)
{
    if (m_job) return;
    billing::SettleChoice choice;
    choice.all = m_all->isChecked();
    // checkedId() returns -1 when no radio is checked, and qMax turns that into kind 1.
    choice.kind = qMax(1, m_kinds->checkedId());
    choice.current = m_current->isChecked();
    choice.pickerDate = m_picker->date();
    const QDate today = QDate::currentDate();
    // settleGuards receives the notifier; a false result ends start with nothing changed and the
    // button still enabled.
    if (!billing::settleGuards(m_dm, m_n, choice, m_dm.gisprepayment == 1, today)) return;
    QString file = fileName;
    if (file.isEmpty()) {
        // The files directory is created first so that the proposed default name, EXCM plus today
        // as yyyyMMdd, lies in a directory that exists.
        QDir().mkpath(m_dm.programDir() + u"/files"_s);
        file = exchange::ui::selectsavefile(
            this, m_dm.programDir() + u"/files/EXCM"_s + today.toString(u"yyyyMMdd"_s), u"JSON文件(*.JSON)|*.json"_s,
            u".json"_s, [this](const QString& q) { return m_n.ask(q); });
        // An empty name means the save dialog was cancelled; the user is asked whether to settle
        // without saving, and only a yes continues with an empty file.
        if (file.isEmpty() && !m_n.ask(u"确定要不保存进行周期结算吗？"_s)) return;
    }
    const billing::SettleRequest request = billing::settleRequest(choice, today);
    m_start->setEnabled(false);
    // With no file the hint reads as settling; otherwise it reads as exporting and includes the
    // chosen path.
    m_hintBase = file.isEmpty() ? u"结算中，请稍候"_s : u"导出中，请稍候"_s + file;
    m_dots = 0;
    // One immediate tick shows the first dot at once, instead of after the first 500 ms interval.
    animate();
    m_timer->start();
    // The work lambda captures only the data-module pointer and copies of request and file, with
    // no widgets or dialog state.
    TDM_TWO* dm = &m_dm;
    m_job = shell::runJob(
        this, [dm, request, file](shell::JobControl&) { return billing::snapshotAndRegister(*dm, request, file); },
        [this, file](int code) {
            // Everything from here on runs when the job reports its integer code, and undoes the
            // busy state set before the job started.
            m_timer->stop();
            const QString text = billing::settleOutcomeMessage(file, code);
            m_hint->setText(text);
            m_start->setEnabled(true);
            // Clearing m_job makes running() false and lets prepare and start act again. Being a
            // QPointer, it would also read null if the job object were destroyed.
            m_job = nullptr;
            m_n.showmsg(text);
            // finished carries the same code that chose the message, after the user has seen that
            // message.
            Q_EMIT finished(code);
        });
}
