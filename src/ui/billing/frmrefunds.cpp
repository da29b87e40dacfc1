/*
 * Implements the refund dialog. setCustomerId clears every field and then either binds the given
 * customer or switches to search mode. In search mode, pressing Enter in a search field, or
 * leaving a non-empty one, looks the customer up and binds the match. The field watcher keeps the
 * buttons enabled only while the amount is valid, and the print button also needs a receipt
 * printer. confirm() passes the id, amount, balance and reason to billing::confirmRefund and
 * closes the dialog only when that call reports Done.
 */
#include "billing/frmrefunds.h"

#include "billing/refunds.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/uihelpers.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmRefunds::TFrmRefunds(TDM_TWO& dm, Notifier& n, QWidget* parent) : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmRefunds"_s);
    setWindowTitle(u"退款"_s);
    setMinimumWidth(380);
    // The panel is kept by value; its widgets are children of this dialog.
    m_panel = billing::CustomerPanel::build(this);

    m_amount = uihelpers::amountEdit(this, false);
    auto* money = new QGroupBox(u"退款金额"_s, this);
    auto* mf = new QFormLayout(money);
    mf->addRow(uihelpers::label(this, u"LabelAmount"_s, u"金额(元)："_s), m_amount->withReason());

    m_reason = new QLineEdit(this);
    m_reason->setObjectName(u"EditReason"_s);
    m_reason->setMaxLength(255);
    auto* reason = new QGroupBox(u"退款原因"_s, this);
    auto* rl = new QVBoxLayout(reason);
    rl->addWidget(m_reason);

    m_ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    m_print = uihelpers::button(this, u"BtnOkPrint"_s, u"确定并打印"_s);
    m_cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    // Both confirm buttons go through confirm(); only the print one hands over m_printer.
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(m_print, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each search field triggers a lookup twice: on focus-out through eventFilter, and on Enter.
    // After Enter, focus moves to the amount only if a customer was actually bound.
    for (QLineEdit* e : m_panel.searchFields()) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::returnPressed, this, [this] {
            search();
            if (m_id > 0) m_amount->setFocus();
        });
    }
    setPrimaryButton(m_ok);
    // The watcher's flag is stored and is the only input to the OK button's state.
    uihelpers::watchFields(this, [this](bool ok) {
        m_amountValid = ok;
        updateButtons();
    });

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_panel.info);
    root->addWidget(m_panel.other);
    root->addWidget(money);
    root->addWidget(reason);
    root->addLayout(uihelpers::buttonRow({m_ok, m_print, m_cancel}));
    applyCaptionFile(this);
}

void TFrmRefunds::setCustomerId(int id)
{
    // Everything is reset before binding, so a failed load leaves m_id at 0 and no fields from the
    // previous customer.
    m_amount->clear();
    m_reason->clear();
    m_panel.clear();
    m_id = 0;
    // A positive id opens with the customer fixed and focus on the reason. Otherwise the operator
    // starts typing in the number field.
    if (id > 0) {
        setSearchMode(false);
        bind(id);
        m_reason->setFocus();
    } else {
        setSearchMode(true);
        m_panel.number->setFocus();
    }
    updateButtons();
}

void TFrmRefunds::setSearchMode(bool on)
{
    m_searching = on;
    m_panel.setSearchMode(on);
    // In search mode every editable line edit in this dialog turns yellow; an empty style sheet
    // removes that again.
    setStyleSheet(on ? u"QDialog#TFrmRefunds QLineEdit[readOnly=\"false\"] { background-color: yellow; }"_s
                     : QString());
}

void TFrmRefunds::updateButtons()
{
    m_ok->setEnabled(m_amountValid);
    // Printing also needs a printer, so setReceiptPrinter re-runs this check.
    m_print->setEnabled(m_amountValid && m_printer != nullptr);
}

void TFrmRefunds::setReceiptPrinter(std::function<void(int)> printer)
{
    m_printer = std::move(printer);
    updateButtons();
}

void TFrmRefunds::bind(int id)
{
    const auto c = billing::loadChargeCustomer(m_dm, session::customerView(m_dm), id);
    // On a failed load the dialog stays open with no customer and the error is shown.
    if (!c) {
        m_id = 0;
        m_n.showmsg(u"网络或数据库错误！"_s);
        return;
    }
    m_id = c->id;
    m_panel.fill(*c);
    // The whole balance: confirming at once refunds everything.
    m_amount->setText(c->saveMoney);
}

void TFrmRefunds::search()
{
    // Ignored unless in search mode; a lookup that finds no id (0 or less) changes nothing and
    // shows nothing.
    if (!m_searching) return;
    const int id = billing::searchChargeCustomer(m_dm, session::customerView(m_dm), m_panel.name->text().trimmed(),
                                                 m_panel.mobile->text().trimmed(), m_panel.number->text().trimmed());
    if (id > 0) bind(id);
}

bool TFrmRefunds::eventFilter(QObject* watched, QEvent* e)
{
    // Only a focus-out from a non-empty field searches. The event is still passed on, so the focus
    // change itself goes ahead.
    if (e->type() == QEvent::FocusOut && m_searching) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && !edit->text().trimmed().isEmpty()) search();
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmRefunds::confirm(bool print)
{
    // The amount is trimmed, the reason is sent as typed, and the balance comes from the panel's
    // display.
    const billing::RefundRequest r{m_id, m_amount->text().trimmed(), m_panel.balance->text(), m_reason->text()};
    // Without print a null printer is passed. The dialog stays open unless the refund reports
    // Done.
    if (billing::confirmRefund(m_dm, m_n, r, print ? m_printer : nullptr) == billing::RefundState::Done) accept();
}
