/*
 * Qt dialogs for editing hub and collector records, composing a pad parameter command, listing a
 * customer's hub relations and queued commands, and managing a collector's or meter's sub-meter
 * list. Each constructor builds and connects the widgets, and a prepare() call sets the mode and
 * loads data before the window is shown. Loading, checking, saving and sending are all handed to
 * devices:: functions, which get the shared TDM_TWO and, where they report, the Notifier. Results
 * come back as form structs, optionals or row lists, and each dialog only copies them into or out
 * of its widgets.
 */
#include "devices/frmhubs.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a named line edit with a length cap; the object name lets field() and findChild look it
// up later.
QLineEdit* lineEdit(QWidget* parent, const QString& name, int maxLength, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    return e;
}

// A flat, read-only, single-row-selection list over a standard item model. With no proxy, a row in
// the view is also the model row that selectedRow() returns.
QTreeView* plainList(QWidget* parent, QStandardItemModel* model)
{
    auto* v = new QTreeView(parent);
    v->setModel(model);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header clicks sort by the column as text, flipping the direction.
    v->setSortingEnabled(true);
    // Sorting reorders the QStandardItemModel itself, so rows are compared as text: "10" sorts
    // before "9".
    v->header()->setSortIndicatorShown(true);
    return v;
}

} // namespace

// ============================================================ TFrmjzqInfo

TFrmjzqInfo::TFrmjzqInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    // applyCaptionFile runs at the end of the constructor, after every child widget exists and has
    // its object name.
    setObjectName(u"TFrmjzqInfo"_s);
    setWindowTitle(u"集中器"_s);
    auto* form = new QFormLayout;
    m_address = lineEdit(this, u"EdtMac"_s, 64);
    uihelpers::addRow(this, form, u"lblMac"_s, u"地址编号"_s, m_address);
    m_update = lineEdit(this, u"EdtUpdate"_s, 64, true);
    uihelpers::addRow(this, form, u"lblUpdate"_s, u"更新时间"_s, m_update);
    m_alias = lineEdit(this, u"EdtAlias"_s, 64);
    uihelpers::addRow(this, form, u"lblAlias"_s, u"别名"_s, m_alias);
    m_pos = lineEdit(this, u"EdtPos"_s, 128);
    uihelpers::addRow(this, form, u"lblPos"_s, u"安装位置"_s, m_pos);
    m_installDate = uihelpers::dateEdit(this);
    uihelpers::addRow(this, form, u"lblInstallDate"_s, u"安装日期"_s, m_installDate);
    m_phone = lineEdit(this, u"EdtPhone"_s, 32);
    uihelpers::addRow(this, form, u"lblPhone"_s, u"卡号"_s, m_phone);
    m_start = new QDateTimeEdit(this);
    m_start->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    m_start->setCalendarPopup(true);
    uihelpers::addRow(this, form, u"lblStart"_s, u"开始日期"_s, m_start);
    m_end = new QDateTimeEdit(this);
    m_end->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    m_end->setCalendarPopup(true);
    uihelpers::addRow(this, form, u"lblEnd"_s, u"结束日期"_s, m_end);
    m_iccid = lineEdit(this, u"EdtIccid"_s, 32, true);
    uihelpers::addRow(this, form, u"lblIccid"_s, u"ICCID"_s, m_iccid);
    m_memo = lineEdit(this, u"EdtMemo"_s, 255);
    uihelpers::addRow(this, form, u"lblMemo"_s, u"备注消息"_s, m_memo);

    // The acceptance box is display only: the checkbox is disabled, both fields are read-only, and
    // read() never copies them back, so they only show what was last loaded.
    auto* check = new QGroupBox(u"验收"_s, this);
    auto* checkForm = new QFormLayout(check);
    m_checked = new QCheckBox(u"已验收"_s, check);
    m_checked->setEnabled(false);
    checkForm->addRow(m_checked);
    m_checkman = lineEdit(check, u"EdtCheckman"_s, 64, true);
    uihelpers::addRow(check, checkForm, u"lblCheckman"_s, u"验收员"_s, m_checkman);
    m_checktime = lineEdit(check, u"EdtChecktime"_s, 64, true);
    uihelpers::addRow(check, checkForm, u"lblChecktime"_s, u"验收日期"_s, m_checktime);

    // Check and refresh are kept as members because prepare() shows one or the other depending on
    // the mode.
    m_check = uihelpers::button(this, u"BtnCheck"_s, u"检查地址"_s);
    m_refresh = uihelpers::button(this, u"BtnRefresh"_s, u"刷新"_s);
    auto* save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(m_check, &QPushButton::clicked, this, &TFrmjzqInfo::checkAddress);
    connect(m_refresh, &QPushButton::clicked, this, &TFrmjzqInfo::refresh);
    connect(save, &QPushButton::clicked, this, &TFrmjzqInfo::save);
    connect(quit, &QPushButton::clicked, this, &TFrmjzqInfo::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(check);
    top->addLayout(uihelpers::buttonRow({m_check, m_refresh, save, quit}));
    setPrimaryButton(save);
    setMinimumWidth(420);
    applyCaptionFile(this);
}

// Invalid dates fall back to the current time. For an empty form, the install date is today, the
// charge start is now, and the charge end is now plus 365 days.
void TFrmjzqInfo::fill(const devices::HubForm& f)
{
    m_address->setText(f.address);
    m_update->setText(f.updateTime);
    m_alias->setText(f.alias);
    m_pos->setText(f.installPos);
    m_installDate->setDate(f.installDate.isValid() ? f.installDate : QDate::currentDate());
    m_phone->setText(f.phone);
    m_start->setDateTime(f.chargeStart.isValid() ? f.chargeStart : QDateTime::currentDateTime());
    m_end->setDateTime(f.chargeEnd.isValid() ? f.chargeEnd : QDateTime::currentDateTime().addDays(365));
    m_iccid->setText(f.iccid);
    m_memo->setText(f.memo);
    m_checked->setChecked(f.checked);
    m_checkman->setText(f.checkman);
    m_checktime->setText(f.checktime);
}

// Writes only the editable fields into m_form in place. id, updateTime, iccid and the acceptance
// fields keep whatever prepare(), refresh() or checkAddress() last put there, so prepare() must
// run first.
void TFrmjzqInfo::read()
{
    m_form.address = m_address->text();
    m_form.alias = m_alias->text();
    m_form.installPos = m_pos->text();
    m_form.installDate = m_installDate->date();
    m_form.phone = m_phone->text();
    m_form.chargeStart = m_start->dateTime();
    m_form.chargeEnd = m_end->dateTime();
    m_form.memo = m_memo->text();
}

// operatestate decides the mode. Adding shows the check button, hides refresh and lets the address
// be typed in with id 0. Editing locks the address and loads record `id`.
void TFrmjzqInfo::prepare(int id)
{
    const bool add = operatestate == devices::kHubAdd;
    m_check->setVisible(add);
    m_refresh->setVisible(!add);
    m_address->setReadOnly(!add);
    m_form = devices::HubForm();
    m_form.id = add ? 0 : id;
    fill(m_form);
    // If loadHub fails, the fields keep the defaults that fill() set for an empty form.
    if (!add) refresh();
    // Called after filling and loading, so the values just shown are the ones it marks.
    markUnchanged();
}

bool TFrmjzqInfo::checkAddress()
{
    read();
    // The comma expression sets the update-time field only when the check passes and then yields
    // true. On a failed check the field is left as it was.
    return devices::checkHubAddress(m_dm, m_notifier, m_form) && (m_update->setText(m_form.updateTime), true);
}

void TFrmjzqInfo::refresh()
{
    devices::HubForm f;
    // A failed load leaves both m_form and the fields untouched, so the user's unsaved edits stay.
    if (devices::loadHub(m_dm, m_form.id, f)) {
        m_form = f;
        fill(f);
    }
}

void TFrmjzqInfo::save()
{
    read();
    // A failed save returns early, keeping the window open with its edits.
    if (!devices::saveHub(m_dm, m_notifier, operatestate, m_form)) return;
    markUnchanged();
    accept();
}

// ====================================================== TFrmCollectorInfo

TFrmCollectorInfo::TFrmCollectorInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmCollectorInfo"_s);
    setWindowTitle(u"采集器"_s);
    auto* form = new QFormLayout;
    // A collector address takes at most 8 characters; address() reads it as hex.
    m_address = lineEdit(this, u"EdtMac"_s, 8);
    uihelpers::addRow(this, form, u"lblMac"_s, u"地址编号"_s, m_address);
    m_update = lineEdit(this, u"EdtUpdate"_s, 64, true);
    uihelpers::addRow(this, form, u"lblUpdate"_s, u"更新时间"_s, m_update);
    m_alias = lineEdit(this, u"EdtAlias"_s, 64);
    uihelpers::addRow(this, form, u"lblAlias"_s, u"别名"_s, m_alias);
    m_pos = lineEdit(this, u"EdtPos"_s, 128);
    uihelpers::addRow(this, form, u"lblPos"_s, u"安装位置"_s, m_pos);
    m_date = uihelpers::dateEdit(this);
    uihelpers::addRow(this, form, u"lblDate"_s, u"安装日期"_s, m_date);
    m_memo = lineEdit(this, u"EdtMemo"_s, 255);
    uihelpers::addRow(this, form, u"lblMemo"_s, u"备注"_s, m_memo);
    m_check = uihelpers::button(this, u"BtnCheck"_s, u"检查地址"_s);
    auto* save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    // The success message is shown here. What a failed check reports is left to
    // checkCollectorAddress.
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (checkAddress()) m_notifier.showmsg(u"地址合格"_s);
    });
    connect(save, &QPushButton::clicked, this, &TFrmCollectorInfo::save);
    connect(quit, &QPushButton::clicked, this, &TFrmCollectorInfo::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(uihelpers::buttonRow({m_check, save, quit}));
    setPrimaryButton(save);
    setMinimumWidth(380);
    applyCaptionFile(this);
}

// Builds a fresh form on each call, including the update time as currently shown. Unlike the hub
// dialog, no form state is kept between calls.
devices::CollectorForm TFrmCollectorInfo::read() const
{
    devices::CollectorForm f;
    f.address = m_address->text();
    f.updateTime = m_update->text();
    f.alias = m_alias->text();
    f.installPos = m_pos->text();
    f.installDate = m_date->date();
    f.memo = m_memo->text();
    return f;
}

// add and hubId are kept for save(). In edit mode the record is looked up by its numeric address.
// If nothing is found, the address is still shown in hex so the locked field is not blank.
void TFrmCollectorInfo::prepare(bool add, int hubId, quint64 address)
{
    m_add = add;
    m_hubId = hubId;
    m_check->setVisible(add);
    m_address->setReadOnly(!add);
    devices::CollectorForm f;
    if (!add) devices::loadCollector(m_dm, address, f);
    if (!add && f.address.isEmpty()) f.address = devices::collectorHex(address);
    m_address->setText(f.address);
    m_update->setText(f.updateTime);
    m_alias->setText(f.alias);
    m_pos->setText(f.installPos);
    m_date->setDate(f.installDate.isValid() ? f.installDate : QDate::currentDate());
    m_memo->setText(f.memo);
    markUnchanged();
}

bool TFrmCollectorInfo::checkAddress()
{
    devices::CollectorForm f = read();
    if (!devices::checkCollectorAddress(m_dm, m_notifier, f)) return false;
    // checkCollectorAddress may fill f.updateTime; it is shown only after a passing check.
    m_update->setText(f.updateTime);
    return true;
}

void TFrmCollectorInfo::save()
{
    devices::CollectorForm f = read();
    if (!devices::saveCollector(m_dm, m_notifier, m_add, m_hubId, f)) return;
    markUnchanged();
    accept();
}

// Trimmed, so spaces around the alias are dropped.
QString TFrmCollectorInfo::alias() const { return m_alias->text().trimmed(); }
// Parsed as hex, so "0000001A" gives 26. Text that is not valid hex gives 0.
quint64 TFrmCollectorInfo::address() const { return m_address->text().trimmed().toULongLong(nullptr, 16); }

// ======================================================= TFrmWMControlPad

TFrmWMControlPad::TFrmWMControlPad(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmWMControlPad"_s);
    setWindowTitle(u"设置水表参数"_s);
    auto* grid = new QGridLayout;
    rbInterval = new QRadioButton(u"修改发送间隔时间(单位:秒)"_s, this);
    rbSpeed = new QRadioButton(u"修改传输速度"_s, this);
    rbFreq = new QRadioButton(u"修改收发频率"_s, this);
    // Defaults to the interval option with the preset values below. prepare() may switch this to
    // frequency in hub mode.
    rbInterval->setChecked(true);
    m_interval = lineEdit(this, u"EdtInterval"_s, 9);
    m_interval->setText(u"3600"_s);
    m_bw = lineEdit(this, u"EdtBW"_s, 9);
    m_bw->setText(u"9"_s);
    m_factor = lineEdit(this, u"EdtFactor"_s, 9);
    m_factor->setText(u"9"_s);
    m_preamble = lineEdit(this, u"EdtPreamble"_s, 9);
    m_preamble->setText(u"2275"_s);
    m_rx = lineEdit(this, u"EdtRx"_s, 9);
    m_rx->setText(u"4700"_s);
    m_tx = lineEdit(this, u"EdtTx"_s, 9);
    m_tx->setText(u"4710"_s);
    grid->addWidget(rbInterval, 0, 0);
    grid->addWidget(m_interval, 0, 1);
    grid->addWidget(rbSpeed, 1, 0);
    grid->addWidget(new QLabel(u"BW"_s, this), 1, 1);
    grid->addWidget(m_bw, 1, 2);
    grid->addWidget(new QLabel(u"FACTOR"_s, this), 1, 3);
    grid->addWidget(m_factor, 1, 4);
    grid->addWidget(new QLabel(u"PREAMBLE"_s, this), 1, 5);
    grid->addWidget(m_preamble, 1, 6);
    grid->addWidget(rbFreq, 2, 0);
    grid->addWidget(new QLabel(u"接收"_s, this), 2, 1);
    grid->addWidget(m_rx, 2, 2);
    grid->addWidget(new QLabel(u"发送"_s, this), 2, 3);
    grid->addWidget(m_tx, 2, 4);
    m_moduleGroup = new QGroupBox(u"（多控制集中器专用）"_s, this);
    auto* mg = new QHBoxLayout(m_moduleGroup);
    mg->addWidget(new QLabel(u"控制命令接收模块:"_s, m_moduleGroup));
    chkModule = new QCheckBox(m_moduleGroup);
    chkModule->setObjectName(u"chkModule"_s);
    mg->addWidget(chkModule);
    mg->addStretch();
    statement = new QPlainTextEdit(this);
    statement->setObjectName(u"MemoCmd"_s);
    statement->setReadOnly(true);
    statement->setMaximumHeight(90);
    auto* showBtn = uihelpers::button(this, u"BtnShow"_s, u"显示命令"_s);
    auto* ctrl = uihelpers::button(this, u"BtnControl"_s, u"控制"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(showBtn, &QPushButton::clicked, this, &TFrmWMControlPad::showCommand);
    connect(ctrl, &QPushButton::clicked, this, &TFrmWMControlPad::control);
    connect(quit, &QPushButton::clicked, this, &TFrmWMControlPad::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(m_moduleGroup);
    top->addWidget(statement);
    top->addLayout(uihelpers::buttonRow({showBtn, ctrl, quit}));
    applyCaptionFile(this);
}

// Looks the line edit up by object name among all descendants, e.g. "EdtBW" returns m_bw. It
// returns nullptr when no QLineEdit has that name.
QLineEdit* TFrmWMControlPad::field(const QString& name) const { return findChild<QLineEdit*>(name); }

// In hub mode the interval option is hidden. If it was the selection, frequency is checked
// instead, so input() never reports a hidden choice.
void TFrmWMControlPad::prepare()
{
    const bool hub = mcmd_type == devices::kPadHubMode;
    rbInterval->setVisible(!hub);
    m_interval->setVisible(!hub);
    if (hub && rbInterval->isChecked()) rbFreq->setChecked(true);
    m_moduleGroup->setVisible(hub);
    // The module box is cleared on every prepare, so input() reports false outside hub mode, where
    // the box is hidden.
    chkModule->setChecked(false);
    setWindowTitle(hub ? u"设置集中器参数"_s : u"设置水表参数"_s);
    statement->clear();
    // The previous command is dropped so control() cannot accept a frame left over from an earlier
    // opening.
    m_command.reset();
}

devices::PadInput TFrmWMControlPad::input() const
{
    devices::PadInput in;
    // Speed takes precedence, then frequency. When neither is checked, the result is interval.
    in.param = rbSpeed->isChecked()  ? devices::PadParam::Speed
               : rbFreq->isChecked() ? devices::PadParam::Frequency
                                     : devices::PadParam::Interval;
    in.interval = m_interval->text();
    in.bw = m_bw->text();
    in.factor = m_factor->text();
    in.preamble = m_preamble->text();
    in.rx = m_rx->text();
    in.tx = m_tx->text();
    in.module = chkModule->isChecked();
    return in;
}

bool TFrmWMControlPad::showCommand()
{
    // padCommand returns an empty optional when the input makes no command; the statement box is
    // then cleared, not left with an older text.
    m_command = devices::padCommand(m_notifier, mcmd_type, input());
    statement->setPlainText(m_command ? devices::padStatementText(m_dm, *m_command) : QString());
    return m_command.has_value();
}

void TFrmWMControlPad::control()
{
    // The window closes with Accepted only when a command was built. Otherwise it stays open with
    // the box cleared.
    if (showCommand()) accept();
}

// ========================================================== TFrmJZQSelect

TFrmJZQSelect::TFrmJZQSelect(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmJZQSelect"_s);
    setWindowTitle(u"集中器选择"_s);
    // Column 0 shows the meter address and keeps its numeric value under Qt::UserRole. Column 1 is
    // the hub id as text. send() and remove() read both.
    m_relations = new QStandardItemModel(0, 6, this);
    m_relations->setHorizontalHeaderLabels(
        {u"水表地址码"_s, u"集中器ID"_s, u"信号强度"_s, u"最新时间"_s, u"集中器别名"_s, u"集中器安装位置"_s});
    m_commands = new QStandardItemModel(0, 7, this);
    m_commands->setHorizontalHeaderLabels(
        {u"集中器ID"_s, u"命令"_s, u"创建时间"_s, u"发送时间"_s, u"返回时间"_s, u"命令状态"_s, u"操作员"_s});
    m_relView = plainList(this, m_relations);
    m_cmdView = plainList(this, m_commands);
    m_relCount = new QLabel(this);
    m_cmdCount = new QLabel(this);
    // Pairs a caption with its action so the button row can be built in one loop. These buttons
    // get no object name.
    struct Btn
    {
        QString text;
        std::function<void()> fn;
    };
    const QList<Btn> btns = {
        {u"获取读数"_s, [this] { send(devices::JzqCommand::Read); }},
        {u"开阀"_s, [this] { send(devices::JzqCommand::ValveOpen); }},
        {u"关阀"_s, [this] { send(devices::JzqCommand::ValveClose); }},
        {u"初始化读数"_s, [this] { send(devices::JzqCommand::InitReading); }},
        {u"删除"_s, [this] { remove(devices::JzqDelete::One); }},
        {u"删除一星期以前的"_s, [this] { remove(devices::JzqDelete::WeekOld); }},
        {u"清除"_s, [this] { remove(devices::JzqDelete::All); }},
        {u"查询命令"_s, [this] { reload(); }},
    };
    auto* row = new QHBoxLayout;
    for (const Btn& b : btns) {
        auto* pb = uihelpers::button(this, {}, b.text);
        connect(pb, &QPushButton::clicked, this, b.fn);
        row->addWidget(pb);
    }
    auto* quit = uihelpers::button(this, {}, u"退出"_s);
    connect(quit, &QPushButton::clicked, this, &TFrmJZQSelect::reject);
    row->addStretch();
    row->addWidget(quit);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_relView, 1);
    top->addLayout(row);
    top->addWidget(m_cmdView, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(m_relCount);
    status->addWidget(m_cmdCount);
    status->addStretch();
    top->addLayout(status);
    resize(820, 520);
    applyCaptionFile(this);
}

// Rebuilds both lists from scratch for customer_id, so any selection and sort position are lost.
// Each count label shows the number of rows it loaded.
void TFrmJZQSelect::reload()
{
    m_relations->removeRows(0, m_relations->rowCount());
    m_commands->removeRows(0, m_commands->rowCount());
    const devices::JzqSelectLists lists = devices::loadJzqSelect(m_dm, customer_id);
    for (const devices::JzqRelation& r : lists.relations) {
        QList<QStandardItem*> items;
        for (const QString& c : r.cells) items << new QStandardItem(c);
        // The raw meter address goes on the first cell, so send() and remove() use the number and
        // not the shown text.
        items[0]->setData(r.meterMac, Qt::UserRole);
        m_relations->appendRow(items);
    }
    m_relCount->setText(u"记录数:%1"_s.arg(lists.relations.size()));
    for (const QStringList& cells : lists.commands) {
        QList<QStandardItem*> items;
        for (const QString& c : cells) items << new QStandardItem(c);
        m_commands->appendRow(items);
    }
    m_cmdCount->setText(u"记录数:%1"_s.arg(lists.commands.size()));
}

// Returns -1 when the relation list has no current row.
int TFrmJZQSelect::selectedRow() const
{
    const QModelIndex i = m_relView->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// With nothing selected, a Read is dropped silently and any other command shows a message.
// Initialising a reading also needs the askReading callback: if it is unset or returns no value,
// nothing is sent.
void TFrmJZQSelect::send(devices::JzqCommand c)
{
    const int row = selectedRow();
    if (row < 0) {
        if (c != devices::JzqCommand::Read) m_notifier.showmsg(u"未选择用户"_s);
        return;
    }
    // The hub id is parsed from the text of column 1; text that is not a number gives 0.
    const int hub = m_relations->item(row, 1)->text().toInt();
    const quint64 meter = m_relations->item(row, 0)->data(Qt::UserRole).toULongLong();
    qint64 reading = 0;
    if (c == devices::JzqCommand::InitReading) {
        if (!askReading) return;
        const auto r = askReading(customer_id);
        if (!r) return;
        reading = *r;
    }
    const bool ok = devices::jzqSend(m_dm, c, hub, meter, reading);
    // Read, open and close each get their own message lead. InitReading falls through to the
    // generic one.
    const QString lead = c == devices::JzqCommand::Read         ? u"发送抄数命令:"_s
                         : c == devices::JzqCommand::ValveOpen  ? u"发送开阀门命令:"_s
                         : c == devices::JzqCommand::ValveClose ? u"发送关阀门命令:"_s
                                                                : u"命令已发送:"_s;
    m_notifier.showmsg(ok ? lead + QString::number(hub) : u"发送失败:"_s + QString::number(hub));
    // Reloads after every send, sent or failed, so the command list shows what was queued.
    reload();
}

// A negative result from jzqDelete means failure, and nothing in the lists changes.
void TFrmJZQSelect::remove(devices::JzqDelete d)
{
    const int row = selectedRow();
    if (row < 0) {
        m_notifier.showmsg(u"未选择用户"_s);
        return;
    }
    const int hub = m_relations->item(row, 1)->text().toInt();
    const quint64 meter = m_relations->item(row, 0)->data(Qt::UserRole).toULongLong();
    // Unlike jzqSend, the meter is passed before the hub here.
    const int r = devices::jzqDelete(m_dm, d, meter, hub);
    if (r < 0) {
        m_notifier.showmsg(u"删除失败！"_s);
        return;
    }
    // One removes only the selected row locally. WeekOld reloads both lists from the data. All
    // clears the relation list and closes the window with Accepted.
    if (d == devices::JzqDelete::One) {
        m_relations->removeRow(row);
        m_relCount->setText(u"记录数:%1"_s.arg(m_relations->rowCount()));
    } else if (d == devices::JzqDelete::WeekOld) {
        reload();
    } else {
        m_relations->removeRows(0, m_relations->rowCount());
        accept();
    }
}

// =================================================== TFrmSelectWaterMeter

TFrmSelectWaterMeter::TFrmSelectWaterMeter(TDM_TWO& dm, Notifier& notifier, bool collector, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier), m_collector(collector),
      m_section(collector ? u"FrmSelectWaterMeter"_s : u"FrmSelectSubWM"_s)
{
    // The collector flag sets the whole mode. In collector mode the address is editable and the
    // current-list view is hidden. In meter mode the address is read-only and the sub-meters now
    // stored are listed. m_section picks where the typed list is saved.
    setObjectName(collector ? u"TFrmSelectWaterMeter"_s : u"TFrmSelectSubWM"_s);
    setWindowTitle(u"采集器表管理"_s);
    m_address = lineEdit(this, u"EdtMac"_s, 8, !collector);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(u"MemoAddr"_s);
    m_memo->setPlaceholderText(u"每行一个8位表地址"_s);
    m_start = new QSpinBox(this);
    // The start position is limited to 0–24.
    m_start->setRange(0, 24);
    m_clearFirst = new QCheckBox(u"下载前清除"_s, this);
    m_updateFirst = new QCheckBox(u"上传前更新"_s, this);
    m_current = new QStandardItemModel(0, 2, this);
    m_current->setHorizontalHeaderLabels({u"索引"_s, u"子表地址"_s});
    m_currentView = plainList(this, m_current);
    m_currentView->setVisible(!collector);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"lblMac"_s, collector ? u"采集器地址："_s : u"水表地址："_s, m_address);
    uihelpers::addRow(this, form, u"lblStart"_s, u"起始位置："_s, m_start);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_clearFirst);
    checks->addWidget(m_updateFirst);
    checks->addStretch();
    auto* getBtn = uihelpers::button(this, {}, u"获取所有子表"_s);
    auto* clearBtn = uihelpers::button(this, {}, u"清除子表"_s);
    auto* downBtn = uihelpers::button(this, {}, u"下载子表"_s);
    auto* quit = uihelpers::button(this, {}, u"退出"_s);
    connect(getBtn, &QPushButton::clicked, this, &TFrmSelectWaterMeter::getAll);
    connect(clearBtn, &QPushButton::clicked, this, &TFrmSelectWaterMeter::clearList);
    connect(downBtn, &QPushButton::clicked, this, &TFrmSelectWaterMeter::download);
    // Quitting reports Accepted once anything was cleared or downloaded; done() forces the same on
    // every close path.
    connect(quit, &QPushButton::clicked, this, [this] { done(m_changed ? Accepted : Rejected); });
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_memo, 1);
    lists->addWidget(m_currentView, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(checks);
    top->addLayout(lists, 1);
    top->addLayout(uihelpers::buttonRow({getBtn, clearBtn, downBtn, quit}));
    resize(collector ? 380 : 560, 460);
    applyCaptionFile(this);
}

// customerId is not used. A new list object is made on each prepare. m_seq is copied into it so
// its sequence number carries over from the previous object. When the list is not usable, false is
// returned before any field is filled.
bool TFrmSelectWaterMeter::prepare(quint64 address, int hubId, int customerId)
{
    Q_UNUSED(customerId);
    m_changed = false;
    m_hubId = hubId;
    m_list = std::make_unique<devices::SubMeterList>(m_collector, address, hubId);
    m_list->setSequence(m_seq);
    if (!m_list->usable()) return false;
    m_address->setText(devices::collectorHex(address));
    loadInput();
    reloadCurrent();
    return true;
}

// Only meter mode fills this list, with position and address pairs from the stored data.
void TFrmSelectWaterMeter::reloadCurrent()
{
    m_current->removeRows(0, m_current->rowCount());
    if (m_collector || !m_list) return;
    for (const auto& [pos, addr] : m_list->current(m_dm))
        m_current->appendRow({new QStandardItem(QString::number(pos)), new QStandardItem(addr)});
}

// Reads back without marking a change or reloading the current list; only the sequence number is
// kept.
void TFrmSelectWaterMeter::getAll()
{
    if (!m_list) return;
    m_list->readBack(m_dm, m_notifier, m_updateFirst->isChecked());
    m_seq = m_list->sequence();
}

// The sequence is saved after each operation, so the next prepare() or rebuilt list goes on from
// it.
void TFrmSelectWaterMeter::clearList()
{
    if (!m_list) return;
    m_list->clear(m_dm, m_notifier);
    m_seq = m_list->sequence();
    m_changed = true;
    reloadCurrent();
}

// In collector mode the typed address must be exactly 8 hex digits: "1A2B3C4D" passes, "1A2B3C"
// fails the length test and "1A2B3G4D" fails the parse. A different address replaces the list
// object with one for that address, keeping the current sequence number.
void TFrmSelectWaterMeter::download()
{
    if (!m_list) return;
    // A collector's own address may be corrected before sending.
    if (m_collector) {
        bool ok = false;
        const quint64 a = m_address->text().trimmed().toULongLong(&ok, 16);
        if (!ok || m_address->text().trimmed().size() != 8) {
            m_notifier.showmsg(u"表地址长度不对！"_s);
            return;
        }
        if (a != m_list->address()) {
            const quint8 seq = m_list->sequence();
            m_list = std::make_unique<devices::SubMeterList>(true, a, m_hubId);
            m_list->setSequence(seq);
        }
    }
    m_list->download(m_dm, m_notifier, m_memo->toPlainText(), m_start->value(), m_clearFirst->isChecked());
    m_seq = m_list->sequence();
    m_changed = true;
    reloadCurrent();
}

// Restores the start position and the typed lines from the settings section chosen in the
// constructor.
void TFrmSelectWaterMeter::loadInput()
{
    const devices::SubMeterInput in = devices::loadSubMeterInput(m_dm.programDir(), m_section);
    m_start->setValue(in.start);
    m_memo->setPlainText(in.lines.join(u'\n'));
}

// An empty box is never saved, so closing with nothing typed keeps the list saved earlier. The
// lines are stored as split on newlines, including any blank ones in between.
void TFrmSelectWaterMeter::saveInput()
{
    const QString text = m_memo->toPlainText().trimmed();
    if (text.isEmpty()) return;
    devices::SubMeterInput in;
    in.start = m_start->value();
    in.lines = text.split(u'\n');
    devices::saveSubMeterInput(m_dm.programDir(), m_section, in);
}

void TFrmSelectWaterMeter::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
}

// Every close path ends here, including reject() from the window's close button, so the typed list
// is always saved first. Once something was changed the result is Accepted, even if the window was
// closed with reject().
void TFrmSelectWaterMeter::done(int r)
{
    saveInput();
    QDialog::done(m_changed ? Accepted : r);
}
