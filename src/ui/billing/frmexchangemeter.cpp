/*
 * Runs the meter exchange window and its two confirmation dialogs. Each operation button first
 * gets a refusal message, if any, from checkExchange for the two addresses typed at the top. It
 * then runs either TFrmReason (a reason plus old and new readings) or TFrmChangeMeterMoney (a
 * reason plus remaining money and the new meter's starting tons). Both dialogs are created on
 * first use and reused. An accepted dialog holds values that have passed its check. The window
 * performs the exchange, shows the result message, rereads the list and emits customersChanged on
 * success. ReasonBox supplies the shared reason choice and can append a custom reason to the
 * stored list.
 */
#include "billing/frmexchangemeter.h"

#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace billing {

// ---------------------------------------------------------------- ReasonBox

ReasonBox::ReasonBox(QWidget* parent) : QWidget(parent)
{
    auto* box = new QGroupBox(u"换表原因"_s, this);
    auto* g = new QGridLayout(box);
    m_pick = new QRadioButton(u"选择项"_s, box);
    m_custom = new QRadioButton(u"自定义"_s, box);
    m_pick->setChecked(true);
    // The button group makes the two choices exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(m_pick);
    group->addButton(m_custom);
    m_list = new QComboBox(box);
    m_list->setMinimumWidth(260);
    m_text = new QLineEdit(box);
    m_text->setMaxLength(120);
    m_add = new QCheckBox(u"添加到选择项"_s, box);
    g->addWidget(m_pick, 0, 0);
    g->addWidget(m_list, 0, 1, 1, 2);
    g->addWidget(m_custom, 1, 0);
    g->addWidget(m_text, 1, 1);
    g->addWidget(m_add, 1, 2);
    // Enables only the controls of the checked choice. With exclusive buttons, switching either
    // one toggles m_pick, so one connection covers both directions; the direct call sets the
    // starting state.
    auto sync = [this] {
        m_list->setEnabled(m_pick->isChecked());
        m_text->setEnabled(m_custom->isChecked());
        m_add->setEnabled(m_custom->isChecked());
    };
    connect(m_pick, &QRadioButton::toggled, this, sync);
    sync();
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box);
}

void ReasonBox::reload(const QString& programDir)
{
    m_list->clear();
    m_list->addItems(exchangeReasons(programDir));
    // Selects the last reason; an empty list gives count() - 1 = -1, so no selection.
    m_list->setCurrentIndex(m_list->count() - 1);
}

ReasonChoice ReasonBox::choice() const
{
    // All four values are returned whichever choice is active; the caller's check decides which
    // ones count.
    return {m_custom->isChecked(), m_text->text(), m_list->currentText(), m_add->isChecked()};
}

void ReasonBox::remember(const QString& programDir)
{
    const ReasonChoice c = choice();
    // Only a custom reason with "添加到选择项" ticked is stored.
    if (c.custom && c.addToList) addExchangeReason(programDir, c.customText);
}

// ---------------------------------------------------------------- TFrmReason

TFrmReason::TFrmReason(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmReason"_s);
    setWindowTitle(u"换表"_s);
    m_reason = new ReasonBox(this);
    auto* readings = new QGroupBox(u"实际读数"_s, this);
    auto* g = new QGridLayout(readings);
    m_oldTitle = new QLabel(readings);
    m_newTitle = new QLabel(readings);
    m_old = uihelpers::digitsEdit(readings, 12);
    m_new = uihelpers::digitsEdit(readings, 12);
    g->addWidget(m_oldTitle, 0, 0, 1, 2);
    g->addWidget(uihelpers::label(readings, u"LabelOld"_s, u"换表前数"_s), 1, 0);
    g->addWidget(m_old, 1, 1);
    g->addWidget(m_newTitle, 2, 0, 1, 2);
    g->addWidget(uihelpers::label(readings, u"LabelNew"_s, u"换表后数"_s), 3, 0);
    g->addWidget(m_new, 3, 1);
    auto* note =
        uihelpers::label(this, u"LabelNote"_s, u"如果基表没换填相同数，否则要填基表数，必须填基表数"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #a03000;"_s);
    m_ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    auto* cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmReason::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setPrimaryButton(m_ok);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_reason);
    l->addWidget(readings);
    l->addWidget(note);
    l->addLayout(uihelpers::buttonRow({m_ok, cancel}));
    setMinimumWidth(460);
}

// Rereads the reasons on every use, so a reason added last time appears. The reading edits keep
// their text from the previous use.
void TFrmReason::setup(const QString& oldAddress, const QString& newAddress)
{
    m_reason->reload(m_dm.programDir());
    m_oldTitle->setText(oldAddress.trimmed() + u"实际读数"_s);
    m_newTitle->setText(newAddress.trimmed() + u"实际读数"_s);
}

void TFrmReason::confirm()
{
    // An empty message means the readings passed and m_result is filled. Otherwise the dialog
    // stays open with the entries intact.
    const QString error = checkReadings({m_reason->choice(), m_old->text(), m_new->text()}, &m_result);
    if (!error.isEmpty()) {
        m_notifier.showmsg(error);
        return;
    }
    // The reason is stored only after the check passes, so a refused attempt adds nothing to the
    // list.
    m_reason->remember(m_dm.programDir());
    markUnchanged();
    accept();
}

// ---------------------------------------------------------------- TFrmChangeMeterMoney

TFrmChangeMeterMoney::TFrmChangeMeterMoney(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmChangeMeterMoney"_s);
    setWindowTitle(u"换表"_s);
    m_reason = new ReasonBox(this);
    auto* values = new QGroupBox(u"金额"_s, this);
    auto* g = new QGridLayout(values);
    // Digits, the minus sign and the decimal point: a wrong amount is
    // refused with its message on "确定" instead of being cut short here.
    auto* numbers = new QRegularExpressionValidator(QRegularExpression(u"[-0-9.]*"_s), this);
    m_money = new QLineEdit(values);
    m_money->setValidator(numbers);
    m_money->setMaxLength(14);
    // The new meter's starting tons default to "0".
    m_tons = new QLineEdit(u"0"_s, values);
    m_tons->setValidator(numbers);
    m_tons->setMaxLength(12);
    g->addWidget(uihelpers::label(values, u"LabelMoney"_s, u"换表剩余金额(元)"_s), 0, 0);
    g->addWidget(m_money, 0, 1);
    g->addWidget(uihelpers::label(values, u"LabelTons"_s, u"新表初始数(吨)"_s), 1, 0);
    g->addWidget(m_tons, 1, 1);
    auto* note = uihelpers::label(this, u"LabelNote"_s, u"填写剩余金额数（即输入新表的金额数）"_s);
    note->setStyleSheet(u"color: #a03000;"_s);
    m_ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    auto* cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmChangeMeterMoney::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setPrimaryButton(m_ok);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_reason);
    l->addWidget(values);
    l->addWidget(note);
    l->addLayout(uihelpers::buttonRow({m_ok, cancel}));
    setMinimumWidth(460);
}

void TFrmChangeMeterMoney::setup()
{
    m_reason->reload(m_dm.programDir());
}

void TFrmChangeMeterMoney::confirm()
{
    // Same order as TFrmReason::confirm: validate into m_result, keep the dialog open on error,
    // store the reason only once the input is accepted.
    const QString error = checkMoneyInput({m_reason->choice(), m_money->text(), m_tons->text()}, &m_result);
    if (!error.isEmpty()) {
        m_notifier.showmsg(error);
        return;
    }
    m_reason->remember(m_dm.programDir());
    markUnchanged();
    accept();
}

// ---------------------------------------------------------------- TFrmExchangeMeter

TFrmExchangeMeter::TFrmExchangeMeter(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmExchangeMeter"_s);
    setWindowTitle(u"换表"_s);
    auto* top = new QHBoxLayout;
    m_first = new QLineEdit(this);
    m_second = new QLineEdit(this);
    for (QLineEdit* e : {m_first, m_second}) {
        e->setMaxLength(20);
        e->setMinimumWidth(180);
        e->setPlaceholderText(u"水表编号"_s);
    }
    auto* read = uihelpers::button(this, u"BtnRead"_s, u"读取信息"_s);
    top->addWidget(uihelpers::label(this, u"LabelFirst"_s, u"旧表 / 对调表一"_s));
    top->addWidget(m_first);
    top->addWidget(uihelpers::label(this, u"LabelArrow"_s, u"<====>"_s));
    top->addWidget(m_second);
    top->addWidget(uihelpers::label(this, u"LabelSecond"_s, u"新表 / 对调表二"_s));
    top->addWidget(read);
    top->addStretch();

    // The model shows every tag of exchangeColumns(); the view is a flat list of read-only,
    // whole-row selections.
    m_model = new shell::ColumnTableModel(this);
    m_model->setColumns(exchangeColumns(), exchangeColumns().allTags());
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setModel(m_model);
    uihelpers::useListTips(m_view);

    auto* swap = uihelpers::button(this, u"BtnSwap"_s, u"对调"_s);
    auto* replace = uihelpers::button(this, u"BtnReplace"_s, u"换表"_s);
    auto* replaceMoney = uihelpers::button(this, u"BtnReplaceMoney"_s, u"换表(金额)"_s);
    auto* reset = uihelpers::button(this, u"BtnReset"_s, u"退钱(第三方)"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(read, &QPushButton::clicked, this, &TFrmExchangeMeter::readInfo);
    connect(swap, &QPushButton::clicked, this, &TFrmExchangeMeter::swapMeters);
    connect(replace, &QPushButton::clicked, this, &TFrmExchangeMeter::replaceMeter);
    connect(replaceMoney, &QPushButton::clicked, this, &TFrmExchangeMeter::replaceWithMoney);
    connect(reset, &QPushButton::clicked, this, &TFrmExchangeMeter::resetMoney);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(m_view, 1);
    l->addLayout(uihelpers::buttonRow({swap, replace, replaceMoney, reset, quit}));
    resize(1000, 360);
}

// Created once, parented to the window, and reused for every exchange.
TFrmReason* TFrmExchangeMeter::reasonDialog()
{
    if (!m_reason) m_reason = new TFrmReason(m_dm, m_notifier, this);
    return m_reason;
}

TFrmChangeMeterMoney* TFrmExchangeMeter::moneyDialog()
{
    if (!m_money) m_money = new TFrmChangeMeterMoney(m_dm, m_notifier, this);
    return m_money;
}

// A runner set by setDialogRunner replaces the modal exec(), so tests can answer the dialog.
int TFrmExchangeMeter::run(QDialog& d)
{
    return m_runner ? m_runner(d) : d.exec();
}

// The customer's meter address goes into the first field, the second is emptied, and the list is
// read at once.
void TFrmExchangeMeter::setCustomer(qint64 customerId)
{
    m_customer = customerId;
    m_first->setText(customerAddress(m_dm, customerId));
    m_second->clear();
    readInfo();
}

void TFrmExchangeMeter::readInfo()
{
    // Rows come from the addresses exactly as typed. Each column then takes the width from its
    // definition, or 100 when it has none.
    loadExchangeRows(m_dm, m_first->text(), m_second->text(), *m_model);
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->header()->resizeSection(c, m_model->columnDef(c) ? m_model->columnDef(c)->width : 100);
}

// The untrimmed field texts go to the check and to exchangeMeters. Closing the dialog without
// accepting changes nothing.
void TFrmExchangeMeter::exchange(ExchangeOp op)
{
    const QString refusal = checkExchange(m_dm, op, m_first->text(), m_second->text());
    if (!refusal.isEmpty()) {
        m_notifier.showmsg(refusal);
        return;
    }
    TFrmReason* d = reasonDialog();
    d->setup(m_first->text(), m_second->text());
    if (run(*d) != QDialog::Accepted) return;
    const ExchangeResult r = exchangeMeters(m_dm, op, m_first->text(), m_second->text(), d->values());
    // The result message is shown whether or not the operation succeeded, and the list is reread
    // either way; the signal is emitted only on success.
    m_notifier.showmsg(r.message);
    readInfo();
    if (r.ok()) changed();
}

void TFrmExchangeMeter::withMoney(ExchangeOp op)
{
    const bool reset = op == ExchangeOp::ResetMoney;
    // A reset passes the window's customer to the check and to the range test below; a money
    // replacement passes 0 to the range test.
    const QString refusal = checkExchange(m_dm, op, m_first->text(), m_second->text(), m_customer);
    if (!refusal.isEmpty()) {
        m_notifier.showmsg(refusal);
        return;
    }
    TFrmChangeMeterMoney* d = moneyDialog();
    d->setup();
    if (run(*d) != QDialog::Accepted) return;
    const MoneyValues v = d->values();
    // A positive range result asks the operator before going on; declining leaves everything
    // unchanged.
    if (moneyOutOfRange(m_dm, m_first->text(), reset ? m_customer : 0, v.money) > 0 &&
        !m_notifier.ask(u"数据异常,超过范围,继续执行？,"_s))
        return;
    // A reset works on the customer and the first address only, while a replacement uses both
    // addresses.
    const ExchangeResult r = reset ? resetMeterMoney(m_dm, m_customer, m_first->text(), v)
                                   : exchangeMetersWithMoney(m_dm, m_first->text(), m_second->text(), v);
    m_notifier.showmsg(r.message);
    readInfo();
    if (r.ok()) changed();
}

void TFrmExchangeMeter::changed()
{
    QList<qint64> ids;
    // Collects the ids of the rows listed after readInfo, which are the rows for the two meters.
    for (int row = 0; row < m_model->rowCount(); ++row)
        ids << m_model->rowData(row);
    Q_EMIT customersChanged(ids);
}

void TFrmExchangeMeter::swapMeters()
{
    exchange(ExchangeOp::Swap);
}
void TFrmExchangeMeter::replaceMeter()
{
    exchange(ExchangeOp::Replace);
}
void TFrmExchangeMeter::replaceWithMoney()
{
    withMoney(ExchangeOp::ReplaceMoney);
}
void TFrmExchangeMeter::resetMoney()
{
    withMoney(ExchangeOp::ResetMoney);
}

} // namespace billing
