/*
 * Builds the customer form shared by the customer dialog and the card-account opening dialog, and
 * moves data between its widgets and a billing::CustomerForm. The constructor lays out every field
 * on one grid page, with the memo on a second tab. loadLists must run before setForm, so that the
 * group, area and kind combos already hold the ids that setForm selects. setForm keeps the whole
 * form in m_loaded, and form() starts from that copy, so values with no editable widget come back
 * unchanged. TFrmCustomer adds new and edit modes, with Cancel reloading the row; TFrmAccountInfo
 * adds a recharge amount and a read-only view mode.
 */
#include "billing/frmcustomer.h"

#include "shell/captions.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace billing;

namespace {

// No length limit on the edit: pasted text would be cut without a word. The
// core refuses text longer than its column, naming the field.
QLineEdit* textEdit(QWidget* parent)
{
    return new QLineEdit(parent);
}

// Read-only and disabled. setAllReadOnly keeps a disabled edit read-only even when it is called
// with false, so these display fields can never be typed into.
QLineEdit* shownOnly(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setEnabled(false);
    return e;
}

QDateTimeEdit* dateTimeEdit(QWidget* parent)
{
    auto* d = new QDateTimeEdit(parent);
    d->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    d->setCalendarPopup(true);
    return d;
}

// Returns -1 for no selection rather than currentData().toInt(), which gives 0 for an empty
// QVariant. This keeps "nothing chosen" apart from id 0, which is the "缺省" price group in the
// customer dialog.
int comboData(const QComboBox* c)
{
    return c->currentIndex() < 0 ? -1 : c->currentData().toInt();
}

void selectData(QComboBox* c, int id)
{
    c->setCurrentIndex(c->findData(id)); // -1 (no selection) when the id is not listed
}

} // namespace

// accountDialog stars the required labels and leaves the "缺省" group out of the list in loadLists,
// so an account must pick a real price group.
CustomerDialogBase::CustomerDialogBase(TDM_TWO& dm, Notifier& n, bool accountDialog, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n), m_accountDialog(accountDialog)
{
    m_name = textEdit(this);
    m_mobile = textEdit(this);
    m_phone = textEdit(this);
    m_chargeId = textEdit(this);
    m_meterAddress = textEdit(this);
    m_cardNumber = textEdit(this);
    m_address = textEdit(this);
    m_readerNo = textEdit(this);
    m_alarm = uihelpers::digitsEdit(this);
    m_persons = uihelpers::digitsEdit(this, 4);
    m_position = textEdit(this);
    m_buildTime = dateTimeEdit(this);
    m_insertTime = dateTimeEdit(this);
    // UPDATE_CUSTOMER takes no installation time: the field shows it and
    // cannot be edited, so no edit is silently dropped.
    m_insertTime->setReadOnly(true);
    m_insertTime->setCalendarPopup(false);
    m_insertTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_insertTime->setToolTip(u"安装时间由设备登记决定，此处不能修改"_s);
    // The combo index itself is the payment kind: setForm selects f.paymentKind as an index and
    // form() stores the index back, so the order of paymentKindTexts() is the stored value.
    // m_other works the same way with otherType.
    m_kind = new QComboBox(this);
    m_kind->addItems(paymentKindTexts());
    m_group = new QComboBox(this);
    m_other = new QComboBox(this);
    m_other->addItems(otherTypeTexts());
    m_area = new QComboBox(this);
    m_block = new QComboBox(this);
    // These display fields are filled only by setForm. form() never reads them, so their values
    // travel through unchanged from m_loaded.
    m_ton = shownOnly(this);
    m_caliber = shownOnly(this);
    m_battery = shownOnly(this);
    m_switch = shownOnly(this);
    m_valve = shownOnly(this);
    m_basetable = shownOnly(this);
    m_updated = shownOnly(this);
    m_saveAsLast = new QCheckBox(u"保存为最后编号"_s, this);
    m_getNumber = uihelpers::button(this, u"BtnGetNumber"_s, u"获取编号"_s);
    m_checkAddress = uihelpers::button(this, u"BtnCheckAddress"_s, u"检查地址"_s);
    m_memo = new QPlainTextEdit(this);

    const QString star = accountDialog ? u"*"_s : QString();
    m_kindLabel = uihelpers::label(this, u"LabelKind"_s, u"付费类型："_s);
    m_groupLabel = uihelpers::label(this, u"LabelGroup"_s, u"价格方案"_s + star + u"："_s);
    m_otherLabel = uihelpers::label(this, u"LabelOther"_s, u"其他类型："_s);
    m_alarmLabel = uihelpers::label(this, u"LabelAlarm"_s, u"报警流量(T/H)："_s);

    auto* page = new QWidget(this);
    m_grid = new QGridLayout(page);
    int row = 0;
    // Each call fills one grid row, with label/widget pairs in columns 0–1 and 2–3; a null pointer
    // leaves that cell empty. row keeps counting, and TFrmAccountInfo uses rowCount() later to
    // append its own row below these.
    auto add = [&](QWidget* l1, QWidget* w1, QWidget* l2, QWidget* w2) {
        m_grid->addWidget(l1, row, 0);
        m_grid->addWidget(w1, row, 1);
        if (l2) m_grid->addWidget(l2, row, 2);
        if (w2) m_grid->addWidget(w2, row, 3);
        ++row;
    };
    auto lab = [this](const char16_t* name, const QString& text) {
        return uihelpers::label(this, QString::fromUtf16(name), text);
    };
    add(lab(u"LabelName", u"联系人"_s + star + u"："_s), m_name, lab(u"LabelMobile", u"手机号码："_s), m_mobile);
    // The number edit takes all spare width (stretch 1), and zero margins keep the box aligned
    // with the plain edits in the other rows.
    auto* numberBox = new QWidget(this);
    auto* nb = new QHBoxLayout(numberBox);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->addWidget(m_chargeId, 1);
    nb->addWidget(m_getNumber);
    add(lab(u"LabelChargeId", u"缴费编号"_s + star + u"："_s), numberBox, lab(u"LabelPhone", u"固定电话："_s), m_phone);
    auto* addrBox = new QWidget(this);
    auto* ab = new QHBoxLayout(addrBox);
    ab->setContentsMargins(0, 0, 0, 0);
    ab->addWidget(m_meterAddress, 1);
    ab->addWidget(m_checkAddress);
    add(lab(u"LabelMeter", u"水表地址码"_s + star + u"："_s), addrBox, nullptr, m_saveAsLast);
    add(lab(u"LabelCard", u"身份证号码："_s), m_cardNumber, lab(u"LabelAddress", u"用户地址："_s), m_address);
    add(lab(u"LabelBuildTime", u"立户时间："_s), m_buildTime, lab(u"LabelReaderNo", u"抄表序号："_s), m_readerNo);
    add(m_alarmLabel, m_alarm, lab(u"LabelPersons", u"统计人数："_s), m_persons);
    add(m_kindLabel, m_kind, m_groupLabel, m_group);
    add(m_otherLabel, m_other, nullptr, nullptr);
    add(lab(u"LabelArea", u"小区名称："_s), m_area, lab(u"LabelBlock", u"楼栋名称："_s), m_block);
    add(lab(u"LabelPosition", u"安装位置："_s), m_position, lab(u"LabelInsertTime", u"安装时间："_s), m_insertTime);
    add(lab(u"LabelUpdated", u"最后更新时间："_s), m_updated, lab(u"LabelTon", u"水表读数："_s), m_ton);
    add(lab(u"LabelCaliber", u"水表口径："_s), m_caliber, lab(u"LabelBattery", u"电池状态："_s), m_battery);
    add(lab(u"LabelSwitch", u"阀控支持："_s), m_switch, lab(u"LabelValve", u"阀控状态："_s), m_valve);
    add(lab(u"LabelBase", u"基表编号："_s), m_basetable, nullptr, nullptr);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(page, u"用户资料"_s);
    m_tabs->addTab(m_memo, u"备注消息"_s);

    m_cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    m_save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_getNumber, &QPushButton::clicked, this, &CustomerDialogBase::newPaymentNumber);
    connect(m_checkAddress, &QPushButton::clicked, this,
            [this] { checkMeterAddress(m_dm, m_n, m_meterAddress->text(), true); });
    // Picking an area refills the blocks with nothing selected. loadLists and setForm block this
    // signal while they set the area themselves.
    connect(m_area, &QComboBox::currentIndexChanged, this, [this] { fillBlocks(comboData(m_area), -1); });

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_tabs, 1);
    root->addLayout(uihelpers::buttonRow({m_cancel, m_save, quit}));
    setPrimaryButton(m_save);
}

// Loads price groups and areas. Each load reports failure through its own flag, and a single error
// message is shown if either one failed. The lists still get whatever was returned.
void CustomerDialogBase::loadLists()
{
    bool ok = true, ok2 = true;
    m_groups = loadPriceGroups(m_dm, &ok);
    m_group->clear();
    if (!m_accountDialog) m_group->addItem(u"缺省"_s, 0);
    for (const IdName& g : m_groups) m_group->addItem(g.name, g.id);
    const QList<IdName> areas = loadAreas(m_dm, &ok2);
    // Blocks the area signal so that clearing and refilling does not run fillBlocks on each index
    // change. The area is left unselected and the block list empty.
    const QSignalBlocker block(m_area);
    m_area->clear();
    for (const IdName& a : areas) m_area->addItem(a.name, a.id);
    m_area->setCurrentIndex(-1);
    m_block->clear();
    if (!ok || !ok2) m_n.showmsg(u"网络或数据库错误！"_s);
    // Prepaid companies choose the payment kind and price group, the others
    // the other type; never both.
    const bool prepaid = m_dm.gisprepayment == 1;
    for (QWidget* w : {static_cast<QWidget*>(m_kindLabel), static_cast<QWidget*>(m_kind),
                       static_cast<QWidget*>(m_groupLabel), static_cast<QWidget*>(m_group)})
        w->setVisible(prepaid);
    m_otherLabel->setVisible(!prepaid);
    m_other->setVisible(!prepaid);
    // The alarm label text depends on whether gcompanyid is 1.
    m_alarmLabel->setText(m_dm.gcompanyid == 1 ? u"日报警上限"_s : u"报警流量(T/H)："_s);
}

// Clears first, so an unselected area (-1) leaves the block list empty. A selectBlock of -1, or an
// id that is not listed, leaves no block selected.
void CustomerDialogBase::fillBlocks(int areaId, int selectBlock)
{
    m_block->clear();
    if (areaId < 0) return;
    for (const IdName& b : loadBlocks(m_dm, areaId)) m_block->addItem(b.name, b.id);
    selectData(m_block, selectBlock);
}

// Keeps the whole form so that form() can return the values it has no widgets for.
void CustomerDialogBase::setForm(const CustomerForm& f)
{
    m_loaded = f;
    m_name->setText(f.name);
    m_mobile->setText(f.mobile);
    m_phone->setText(f.phone);
    m_chargeId->setText(f.chargeId);
    m_meterAddress->setText(f.meterAddress);
    m_cardNumber->setText(f.cardNumber);
    m_address->setText(f.address);
    m_readerNo->setText(f.meterReaderNo);
    m_alarm->setText(f.flowLimitAlarm);
    m_persons->setText(f.persons);
    m_position->setText(f.installPosition);
    m_memo->setPlainText(f.memo);
    // An invalid time leaves the editor on its current value, which setMode has just set to the
    // current time.
    if (f.buildTime.isValid()) m_buildTime->setDateTime(f.buildTime);
    if (f.insertTime.isValid()) m_insertTime->setDateTime(f.insertTime);
    // Out-of-range values are handled differently for the two combos. A kind outside the list
    // leaves no selection, so form() keeps m_loaded.paymentKind. An unknown other type falls back
    // to entry 0.
    m_kind->setCurrentIndex(f.paymentKind >= 0 && f.paymentKind < m_kind->count() ? f.paymentKind : -1);
    m_other->setCurrentIndex(f.otherType >= 0 && f.otherType < m_other->count() ? f.otherType : 0);
    selectData(m_group, f.priceGroupId);
    {
        const QSignalBlocker block(m_area);
        selectData(m_area, f.areaId);
    }
    fillBlocks(comboData(m_area), f.blockId);
    m_ton->setText(f.ton);
    m_caliber->setText(f.caliber);
    m_battery->setText(f.battery);
    m_switch->setText(f.hasSwitch == 1 ? u"支持阀控"_s : u"不支持阀控"_s);
    // switchStatus 0, 1 and 2 pick these texts by index; for example 2 gives "阀门开启". Any other
    // value shows blank.
    static const QString valve[] = {u"阀门关闭"_s, u"阀门不到位"_s, u"阀门开启"_s};
    m_valve->setText(f.switchStatus >= 0 && f.switchStatus <= 2 ? valve[f.switchStatus] : QString());
    m_basetable->setText(f.basetableId);
    m_updated->setText(f.nodeUpdateTime);
}

// Only the charge number and meter address are trimmed; all other text is returned exactly as
// typed.
CustomerForm CustomerDialogBase::form() const
{
    CustomerForm f = m_loaded;
    f.name = m_name->text();
    f.mobile = m_mobile->text();
    f.phone = m_phone->text();
    f.chargeId = m_chargeId->text().trimmed();
    f.meterAddress = m_meterAddress->text().trimmed();
    f.cardNumber = m_cardNumber->text();
    f.address = m_address->text();
    f.meterReaderNo = m_readerNo->text();
    f.flowLimitAlarm = m_alarm->text();
    f.persons = m_persons->text();
    f.installPosition = m_position->text();
    f.memo = m_memo->toPlainText();
    f.buildTime = m_buildTime->dateTime();
    f.insertTime = m_insertTime->dateTime();
    // Only the selectors shown for this company setting are read. The hidden ones keep m_loaded's
    // values.
    if (m_dm.gisprepayment == 1) {
        // A hidden selector keeps what the row has.
        f.paymentKind = m_kind->currentIndex() >= 0 ? m_kind->currentIndex() : m_loaded.paymentKind;
        f.priceGroupId = comboData(m_group);
    } else {
        // No selection is stored as type 0.
        f.otherType = qMax(0, m_other->currentIndex());
    }
    f.areaId = comboData(m_area);
    f.blockId = comboData(m_block);
    return f;
}

// Asks only when the field already holds non-blank text. A new number always ticks "保存为最后编号".
void CustomerDialogBase::newPaymentNumber()
{
    if (!m_chargeId->text().trimmed().isEmpty() && !m_n.ask(u"存在数据，确定要获取新的缴费编号吗？"_s)) return;
    m_chargeId->setText(proposePaymentNumber(m_dm));
    m_saveAsLast->setChecked(true);
}

void CustomerDialogBase::clearPersonalFields()
{
    for (QLineEdit* e : {m_name, m_mobile, m_meterAddress, m_cardNumber, m_phone}) e->clear();
}

// Line edits disabled at construction stay read-only when ro is false. Because this searches all
// child line edits, TFrmAccountInfo's amount edit is locked as well. m_insertTime is not touched,
// so it stays read-only.
void CustomerDialogBase::setAllReadOnly(bool ro)
{
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->setReadOnly(ro || !e->isEnabled());
    for (QComboBox* c : findChildren<QComboBox*>()) c->setEnabled(!ro);
    m_buildTime->setReadOnly(ro);
    m_memo->setReadOnly(ro);
    m_getNumber->setEnabled(!ro);
    m_checkAddress->setEnabled(!ro);
}

// ============================================================ TFrmCustomer

TFrmCustomer::TFrmCustomer(TDM_TWO& dm, Notifier& n, QWidget* parent) : CustomerDialogBase(dm, n, false, parent)
{
    setObjectName(u"TFrmCustomer"_s);
    setWindowTitle(u"用户管理"_s);
    connect(m_save, &QPushButton::clicked, this, &TFrmCustomer::save);
    // Cancel reloads the row from the database instead of closing the dialog.
    connect(m_cancel, &QPushButton::clicked, this, &TFrmCustomer::reload);
    uihelpers::guardButtons(this, {m_save});
    applyCaptionFile(this);
}

// Mode 1 always works on id 0 and clears savedId. loadLists runs before setForm so that the combos
// can select the form's ids.
bool TFrmCustomer::setMode(int mode, int id)
{
    m_mode = mode;
    m_id = mode == 1 ? 0 : id;
    m_savedId = 0;
    loadLists();
    const QDateTime now = QDateTime::currentDateTime();
    m_buildTime->setDateTime(now);
    m_insertTime->setDateTime(now);
    m_saveAsLast->setChecked(false);
    m_tabs->setCurrentIndex(0);
    if (mode == 1) {
        CustomerForm blank;
        blank.buildTime = blank.insertTime = now;
        setForm(blank);
        // Only a new customer may type and check a meter address; edit mode locks both below.
        m_meterAddress->setReadOnly(false);
        m_checkAddress->setEnabled(true);
        m_cancel->hide();
        clearPersonalFields();
        const QString proposal = proposePaymentNumber(m_dm);
        m_chargeId->setText(proposal);
        // "保存为最后编号" is ticked only when a number was actually proposed.
        m_saveAsLast->setChecked(!proposal.isEmpty());
        return true;
    }
    m_meterAddress->setReadOnly(true);
    m_checkAddress->setEnabled(false);
    m_cancel->show();
    reload();
    // If reading the row fails, m_loaded keeps whatever it held before. The result is then false
    // unless that earlier form had this same id.
    return m_loaded.id == id;
}

void TFrmCustomer::reload()
{
    // A new customer (id 0) has no row to read back.
    if (m_id <= 0) return;
    if (auto f = loadCustomerForm(m_dm, session::customerView(m_dm), m_id)) setForm(*f);
    else m_n.showmsg(u"网络或数据库错误！"_s);
    // "取消" puts back what was saved: nothing typed is left to lose.
    if (isVisible()) markUnchanged();
}

void TFrmCustomer::save()
{
    // saveCustomer returns the id only on success. Otherwise the dialog stays open with everything
    // still typed in.
    if (auto id = saveCustomer(m_dm, m_n, form(), m_mode == 1, m_saveAsLast->isChecked())) {
        m_savedId = *id;
        accept();
    }
}

// ============================================================ TFrmAccountInfo

TFrmAccountInfo::TFrmAccountInfo(TDM_TWO& dm, Notifier& n, QWidget* parent) : CustomerDialogBase(dm, n, true, parent)
{
    setObjectName(u"TFrmAccountInfo"_s);
    setWindowTitle(u"开户充值"_s);
    m_amount = uihelpers::digitsEdit(this);
    // The amount goes on a new row under the last grid row. The grid has rows 0–13, so rowCount()
    // is 14 and the label lands on row 14. rowCount() then becomes 15, and rowCount() - 1 puts the
    // edit on that same row 14.
    m_grid->addWidget(uihelpers::label(this, u"LabelAmount"_s, u"充值："_s), m_grid->rowCount(), 0);
    m_grid->addWidget(m_amount, m_grid->rowCount() - 1, 1);
    m_cancel->hide();
    connect(m_save, &QPushButton::clicked, this, &TFrmAccountInfo::save);
    uihelpers::guardButtons(this, {m_save});
    applyCaptionFile(this);
}

// Mode 2 shows an existing meter locked for viewing. Any other mode prepares a new account. The
// amount is reset to "0" in both cases.
bool TFrmAccountInfo::setMode(int mode, const QString& address)
{
    m_mode = mode;
    loadLists();
    const QDateTime now = QDateTime::currentDateTime();
    m_amount->setText(u"0"_s);
    m_tabs->setCurrentIndex(0);
    if (mode == 2) {
        auto f = loadCustomerFormByAddress(m_dm, session::customerView(m_dm), address);
        if (!f) {
            m_n.showmsg(u"网络或数据库错误！"_s);
            return false;
        }
        setForm(*f);
        // Everything is locked, including the amount; save() then only accepts.
        setAllReadOnly(true);
        return true;
    }
    setAllReadOnly(false);
    CustomerForm blank;
    blank.buildTime = blank.insertTime = now;
    // Kind 2 is preselected as an index into the kind combo.
    blank.paymentKind = 2;
    setForm(blank);
    // In this dialog the group combo has no "缺省" entry, so indices into m_groups match combo
    // indices.
    const int def = defaultGroupIndex(m_groups);
    m_group->setCurrentIndex(def);
    const QString number = proposePaymentNumber(m_dm);
    m_chargeId->setText(number);
    // The contact name is built from the proposed number; for example, number 1001 gives
    // "new1001".
    m_name->setText(u"new"_s + number);
    m_saveAsLast->setChecked(true);
    m_meterAddress->setText(proposeCardMeterAddress(m_dm, m_n));
    return true;
}

// Trimmed and uppercased, so " ab12 " is returned as "AB12".
QString TFrmAccountInfo::address() const { return m_meterAddress->text().trimmed().toUpper(); }
QString TFrmAccountInfo::amountText() const { return m_amount->text().trimmed(); }

// In view mode nothing is written and the dialog just closes. Otherwise a contact name and a price
// group must be present before the account is opened with the amount text as typed.
void TFrmAccountInfo::save()
{
    if (m_mode == 2) {
        accept();
        return;
    }
    if (m_name->text().trimmed().isEmpty()) {
        m_n.showmsg(u"联系人不能为空！"_s);
        return;
    }
    if (m_group->currentIndex() < 0) {
        m_n.showmsg(u"请选择价格方案！"_s);
        return;
    }
    if (openCardAccount(m_dm, m_n, form(), m_amount->text(), m_saveAsLast->isChecked())) accept();
}
