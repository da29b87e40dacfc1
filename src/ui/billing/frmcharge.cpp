/*
 * Builds and runs the top-up dialog. setCustomerId resets the amount, pay style and panel, then
 * picks one of three modes. In search mode, Enter or leaving a name, mobile or number field calls
 * search, which binds the customer it finds. Field validity reported by watchFields and the
 * presence of a receipt printer decide which buttons are enabled. confirm hands the amount, pay
 * style and optional printer to confirmCharge and accepts only when that succeeds.
 */
#include "billing/frmcharge.h"

#include "billing/charging.h"
#include "billing/customerpanel.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/strings.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmCharge::TFrmCharge(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmCharge"_s);
    setWindowTitle(u"充值"_s);
    m_panel = billing::CustomerPanel::build(this);
    m_name = m_panel.name;
    m_mobile = m_panel.mobile;
    m_number = m_panel.number;
    m_balance = m_panel.balance;
    m_amount = uihelpers::amountEdit(this, true);
    m_styles = new QButtonGroup(this);
    auto* stylesBox = new QGroupBox(u"付款方式"_s, this);
    auto* sg = new QGridLayout(stylesBox);
    const QStringList styles = billing::payStyleTexts();
    // Each radio button's id is its index in the list, laid out three per row; for example, index
    // 4 goes to row 1, column 1.
    for (int i = 0; i < styles.size(); ++i) {
        auto* r = new QRadioButton(styles[i], stylesBox);
        m_styles->addButton(r, i);
        sg->addWidget(r, i / 3, i % 3);
    }
    m_ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    m_print = uihelpers::button(this, u"BtnOkPrint"_s, u"确定并打印"_s);
    m_print->setEnabled(false);
    m_cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    auto* money = new QGroupBox(u"充值金额"_s, this);
    auto* mg = new QVBoxLayout(money);
    auto* amountRow = new QFormLayout;
    amountRow->addRow(uihelpers::label(this, u"LabelAmount"_s, u"金额(元)："_s), m_amount->withReason());
    mg->addLayout(amountRow);
    mg->addWidget(stylesBox);
    mg->addLayout(uihelpers::buttonRow({m_ok, m_print, m_cancel}));

    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(m_print, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* e : {m_name, m_mobile, m_number}) {
        // The event filter lets leaving a field trigger the search in eventFilter.
        e->installEventFilter(this);
        // Enter in a search field looks the customer up at once.
        connect(e, &QLineEdit::returnPressed, this, [this] {
            search();
            // Focus moves to the amount only when the search bound a customer.
            if (m_id > 0) m_amount->setFocus();
        });
    }
    setPrimaryButton(m_ok);
    uihelpers::watchFields(this, [this](bool ok) {
        m_amountValid = ok;
        updateButtons();
    });

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_panel.info);
    root->addWidget(m_panel.other);
    root->addWidget(money);
    applyCaptionFile(this);
}

void TFrmCharge::setCustomerId(int id)
{
    m_amount->clear();
    // Pay style 0 is checked again, so an earlier choice does not carry over to the next customer.
    setPayStyle(0);
    m_panel.clear();
    m_id = id;
    if (id > 0) {
        setSearchMode(false);
        bind(id);
        m_amount->setFocus();
    } else if (id == kAmountOnly) {
        setSearchMode(false);
        m_amount->setFocus();
    } else {
        // Any other value, for example 0 or -5, is stored as 0, and search mode opens with the
        // payment number field focused.
        m_id = 0;
        setSearchMode(true);
        m_number->setFocus();
    }
    updateButtons();
}

void TFrmCharge::updateButtons()
{
    m_ok->setEnabled(m_amountValid);
    // The batch top-up has no single receipt to print.
    m_print->setEnabled(m_amountValid && m_printer != nullptr && m_id != kAmountOnly);
}

void TFrmCharge::setSearchMode(bool on)
{
    m_searching = on;
    m_panel.setSearchMode(on);
    // The yellow background marks search mode, and an empty sheet removes it.
    setStyleSheet(on ? u"QDialog#TFrmCharge { background-color: yellow; }"_s : QString());
}

void TFrmCharge::bind(int id)
{
    // On a failed load, the id drops to 0, the message is shown, and the panel stays as cleared.
    // On success, m_id takes the record's id, and its proposed amount, if any, fills the amount
    // field.
    const auto c = billing::loadChargeCustomer(m_dm, session::customerView(m_dm), id);
    if (!c) {
        m_id = 0;
        m_n.showmsg(u"网络或数据库错误！"_s);
        return;
    }
    m_id = c->id;
    m_panel.fill(*c);
    if (c->proposedAmount) m_amount->setText(QString::number(*c->proposedAmount));
}

void TFrmCharge::search()
{
    if (!m_searching) return;
    const QString name = m_name->text().trimmed(), mobile = m_mobile->text().trimmed(),
                  number = m_number->text().trimmed();
    const int id = billing::searchChargeCustomer(m_dm, session::customerView(m_dm), name, mobile, number);
    // A result of 0 or less leaves m_id and the panel unchanged.
    if (id > 0) bind(id);
}

bool TFrmCharge::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && m_searching) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Searches only for fields that are not blank, so tabbing through empty ones does no
        // lookup. The event is always passed on.
        if (edit && !edit->text().trimmed().isEmpty()) search();
    }
    return QDialog::eventFilter(watched, e);
}

QString TFrmCharge::amountText() const { return m_amount->text().trimmed(); }
// checkedId is -1 when no radio button is checked; qMax maps that to style 0.
int TFrmCharge::payStyle() const { return qMax(0, m_styles->checkedId()); }
void TFrmCharge::setPayStyle(int style)
{
    // A style with no button leaves the current choice as it is.
    if (auto* b = m_styles->button(style)) b->setChecked(true);
}

void TFrmCharge::setReceiptPrinter(std::function<void(int)> printer)
{
    m_printer = std::move(printer);
    updateButtons();
}

void TFrmCharge::confirm(bool print)
{
    // Amount-only mode accepts without charging, because the caller runs the batch. Otherwise the
    // dialog closes only when confirmCharge succeeds, and the printer is passed only for "确定并打印".
    if (m_id == kAmountOnly) {
        accept();
        return;
    }
    if (billing::confirmCharge(m_dm, m_n, m_id, amountText(), payStyle(), print ? m_printer : nullptr)) accept();
}
