/*
 * Builds the exception record dialog: a read-only customer group, an entry group (reading to
 * check, its date, reason) and a deal group (real reading, deal date, dealer, content). setup must
 * run before each showing. It loads the record into m_info, refills both combo boxes with
 * remembered texts, and decides from the mode and the record's state which group can be edited and
 * whether "保存" is shown and enabled. save gathers the widgets into an ExceptInput and hands it,
 * with m_mode and m_info, to records::saveExcept. Only when that succeeds does it remember the
 * typed text and accept.
 */
#include "records/frmexceptloginfo.h"

#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using records::ExceptMode;

namespace {

// The box offers the remembered texts but never adds what the operator types to its own list
// (NoInsert). Its items therefore stay exactly what setup loaded.
QComboBox* textBox(QWidget* parent)
{
    auto* b = new QComboBox(parent);
    b->setEditable(true);
    b->setInsertPolicy(QComboBox::NoInsert);
    b->setMinimumWidth(320);
    return b;
}

} // namespace

TFrmExceptLogInfo::TFrmExceptLogInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmExceptLogInfo"_s);
    setWindowTitle(u"异常表信息录入"_s);

    // What the operator cannot change looks so.
    setStyleSheet(u"QLineEdit[readOnly=\"true\"] { background: palette(window); }"_s);

    auto* customer = new QGroupBox(u"用户信息"_s, this);
    auto* cg = new QGridLayout(customer);
    // The first string of each pair is the key into m_shown, which both setup and shownText use.
    // setup's own table must use these same keys, because it dereferences m_shown.value(field)
    // with no null check.
    const std::pair<QString, QString> fields[] = {
        {u"name"_s, u"用户名称："_s},         {u"charge_id"_s, u"缴费编号："_s},
        {u"address"_s, u"用户地址："_s},      {u"mobile"_s, u"手机号码："_s},
        {u"cardnumber"_s, u"身份证号码："_s}, {u"watermeter_logic"_s, u"水表地址码："_s},
        {u"lastreaddata"_s, u"水表读数："_s}, {u"lasttime"_s, u"最后更新时间："_s},
    };
    // i counts grid cells, two fields to a row: the label goes in an even column and the edit in
    // the next. The address takes two cells and spans three columns. Trace: name i=0 goes to row
    // 0, columns 0/1, and charge_id i=1 to row 0, columns 2/3. address i=2 goes to row 1, column
    // 0, with its edit spanning columns 1–3, and i jumps to 4. mobile therefore starts row 2, and
    // lasttime ends alone at i=8, on row 4.
    int i = 0;
    for (const auto& [field, caption] : fields) {
        auto* e = new QLineEdit(customer);
        e->setReadOnly(true);
        e->setMinimumWidth(190);
        m_shown.insert(field, e);
        const bool wide = field == u"address"_s; // the address takes the whole row
        cg->addWidget(uihelpers::label(customer, u"Label_"_s + field, caption), i / 2, (i % 2) * 2);
        cg->addWidget(e, i / 2, (i % 2) * 2 + 1, 1, wide ? 3 : 1);
        i += wide ? 2 : 1;
    }

    auto* entry = new QGroupBox(u"异常信息"_s, this);
    auto* ef = new QFormLayout(entry);
    m_reading = uihelpers::digitsEdit(entry, 12);
    m_readingDate = uihelpers::dateEdit(entry);
    m_reason = textBox(entry);
    uihelpers::addRow(entry, ef, u"LabelReserve1"_s, u"待核抄数："_s, m_reading);
    uihelpers::addRow(entry, ef, u"LabelRealDate"_s, u"待核抄数日期："_s, m_readingDate);
    uihelpers::addRow(entry, ef, u"LabelReason"_s, u"原因："_s, m_reason);

    m_dealPanel = new QGroupBox(u"处理信息"_s, this);
    auto* df = new QFormLayout(m_dealPanel);
    m_realReading = uihelpers::digitsEdit(m_dealPanel, 12);
    m_dealDate = uihelpers::dateEdit(m_dealPanel);
    m_dealUser = new QLineEdit(m_dealPanel);
    m_dealUser->setReadOnly(true);
    m_content = textBox(m_dealPanel);
    uihelpers::addRow(m_dealPanel, df, u"LabelRealRead"_s, u"实际读数："_s, m_realReading);
    uihelpers::addRow(m_dealPanel, df, u"LabelDealDate"_s, u"处理日期："_s, m_dealDate);
    uihelpers::addRow(m_dealPanel, df, u"LabelDealUser"_s, u"处理者："_s, m_dealUser);
    uihelpers::addRow(m_dealPanel, df, u"LabelDealContent"_s, u"处理内容："_s, m_content);

    // Ticked by default, so a successful save remembers its text unless the operator unticks the
    // box.
    m_keep = new QCheckBox(u"保存为默认"_s, this);
    m_keep->setChecked(true);
    m_save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    QPushButton* cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    connect(m_save, &QPushButton::clicked, this, &TFrmExceptLogInfo::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_keep);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);

    auto* l = new QVBoxLayout(this);
    l->addWidget(customer);
    l->addWidget(entry);
    l->addWidget(m_dealPanel);
    l->addLayout(buttons);
}

// An unknown field name gives an empty string rather than a null dereference.
QString TFrmExceptLogInfo::shownText(const QString& field) const
{
    const QLineEdit* e = m_shown.value(field);
    return e ? e->text() : QString();
}

void TFrmExceptLogInfo::setup(ExceptMode mode, qint64 id)
{
    m_mode = mode;
    // m_info is kept because save passes it back to saveExcept, together with the current mode.
    m_info = records::loadExceptInfo(m_dm, mode, id);
    const records::ExceptInfo& in = m_info;
    const std::pair<QString, QString> shown[] = {
        {u"name"_s, in.name},         {u"charge_id"_s, in.chargeId},    {u"address"_s, in.address},
        {u"mobile"_s, in.mobile},     {u"cardnumber"_s, in.cardNumber}, {u"watermeter_logic"_s, in.meterLogic},
        {u"lastreaddata"_s, in.lastReading}, {u"lasttime"_s, in.lastTime},
    };
    // Every key here must have been inserted by the constructor; an unknown key would dereference
    // a null pointer.
    for (const auto& [field, text] : shown) m_shown.value(field)->setText(text);

    // Clearing first keeps a reused dialog from piling up the remembered texts of earlier setup
    // calls.
    m_reason->clear();
    m_reason->addItems(records::rememberedTexts(m_dm.programDir(), records::kReasonSection));
    m_content->clear();
    m_content->addItems(records::rememberedTexts(m_dm.programDir(), records::kContentSection));

    const QDate today = QDate::currentDate();
    const bool dealing = records::isDealMode(mode);
    // A new entry starts with reading "0", today's date and the first remembered reason. With no
    // remembered reasons the index is -1, which leaves the box empty. The other modes show the
    // stored values, and an invalid stored date falls back to today.
    if (mode == ExceptMode::Entry) {
        m_reading->setText(u"0"_s);
        m_readingDate->setDate(today);
        m_reason->setCurrentIndex(m_reason->count() > 0 ? 0 : -1);
    } else {
        m_reading->setText(in.reserve1);
        m_readingDate->setDate(in.realDate.isValid() ? in.realDate : today);
        m_reason->setEditText(in.reason);
    }
    // A record not yet dealt with gets the deal defaults: reading "0", today's date, the logged-in
    // user as the dealer, and empty content.
    if (in.dealt) {
        m_realReading->setText(in.realReading);
        m_dealDate->setDate(in.dealDate.isValid() ? in.dealDate : today);
        m_dealUser->setText(in.dealUser);
        m_content->setEditText(in.dealContent);
    } else {
        m_realReading->setText(u"0"_s);
        m_dealDate->setDate(today);
        m_dealUser->setText(m_dm.globalusername);
        m_content->setEditText(QString());
    }
    // The deal panel shows in the deal modes and whenever the record was dealt with.
    m_dealPanel->setVisible(dealing || in.dealt);
    // The entry fields are editable only outside the deal modes, and the deal fields only inside
    // them; both also need in.canSave(). Example: in Edit mode on a dealt record, the deal panel
    // shows but stays read-only.
    const bool entryEditable = !dealing && in.canSave();
    m_reading->setReadOnly(!entryEditable);
    m_readingDate->setReadOnly(!entryEditable);
    m_reason->setEnabled(entryEditable);
    const bool dealEditable = dealing && in.canSave();
    m_realReading->setReadOnly(!dealEditable);
    m_dealDate->setReadOnly(!dealEditable);
    m_content->setEnabled(dealEditable);
    // Visibility follows the user's permission, and enabled follows the record's state. save
    // checks both, so a direct call does nothing when either is off.
    m_save->setVisible(m_dm.getauths(records::kExceptPermission));
    m_save->setEnabled(in.canSave());
}

void TFrmExceptLogInfo::save()
{
    if (m_save->isHidden() || !m_save->isEnabled()) return;
    records::ExceptInput input;
    input.reading = m_reading->text();
    input.readingDate = m_readingDate->date();
    input.reason = m_reason->currentText();
    input.realReading = m_realReading->text();
    input.dealDate = m_dealDate->date();
    input.dealUser = m_dealUser->text();
    input.dealContent = m_content->currentText();
    // On failure the dialog stays open and nothing is remembered.
    if (!records::saveExcept(m_dm, m_notifier, m_mode, m_info, input)) return;
    // Only the text of the group that was editable is remembered: the deal content as typed in the
    // deal modes, or the trimmed reason otherwise.
    if (m_keep->isChecked()) {
        if (records::isDealMode(m_mode))
            records::rememberText(m_dm.programDir(), records::kContentSection, input.dealContent);
        else
            records::rememberText(m_dm.programDir(), records::kReasonSection, input.reason.trimmed());
    }
    // Accepting only after a successful write lets callers treat Accepted as "the record was
    // written".
    accept();
}
