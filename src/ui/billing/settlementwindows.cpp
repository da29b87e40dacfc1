/*
 * Implements the settlement commands behind the main window's actions. Each act method turns a
 * CustomerSelection into one call to the billing functions, or one dialog run, per customer. It
 * emits BillingWindows::customerChanged for each customer that was changed, when a BillingWindows
 * is present. The refund, edit and settle dialogs are created on first request and reused
 * afterwards. installSettlementCommands binds each command name to a lambda that reads the main
 * window's selection at the moment the command runs.
 */
#include "billing/settlementwindows.h"

#include "billing/billingwindows.h"
#include "billing/frmperiodbalanceedit.h"
#include "billing/frmperiodbalanceselect.h"
#include "billing/frmrefunds.h"
#include "billing/refunds.h"
#include "billing/settlement.h"
#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QCoreApplication>
#include <QDate>

using namespace Qt::StringLiterals;

namespace billing {

// The object is parented to the window, so it is deleted with it; m_parent is also watched through
// a QPointer.
SettlementWindows::SettlementWindows(TDM_TWO& dm, Notifier& n, QWidget* parentWindow, BillingWindows* billing)
    : QObject(parentWindow), m_dm(dm), m_n(n), m_parent(parentWindow), m_billing(billing)
{
}

TFrmRefunds* SettlementWindows::refundsDialog()
{
    if (!m_refunds) {
        m_refunds = new TFrmRefunds(m_dm, m_n, m_parent);
        // The receipt printer is copied only when the dialog is first created, so a printer set on
        // BillingWindows afterwards does not reach it.
        if (m_billing && m_billing->receiptPrinter()) m_refunds->setReceiptPrinter(m_billing->receiptPrinter());
    }
    return m_refunds;
}

TFrmPeriodBalanceEdit* SettlementWindows::editDialog()
{
    if (!m_edit) m_edit = new TFrmPeriodBalanceEdit(m_dm, m_n, m_parent);
    return m_edit;
}

void SettlementWindows::actRefunds(const CustomerSelection& sel)
{
    TFrmRefunds* dlg = refundsDialog();
    if (!sel.multi) {
        // An empty single selection passes 0, which opens the dialog in search mode. The id
        // reported afterwards is whichever customer the operator bound.
        dlg->setCustomerId(sel.isEmpty() ? 0 : int(sel.ids.first()));
        if (dlg->exec() == QDialog::Accepted && dlg->customerId() > 0 && m_billing)
            Q_EMIT m_billing->customerChanged(dlg->customerId());
        return;
    }
    if (!mainwindow::checkChosen(sel, m_n)) return;
    for (qint64 id : sel.ids) {
        dlg->setCustomerId(int(id));
        // A cancelled dialog stops the walk; refunds already confirmed for earlier customers
        // remain and were already signalled.
        if (dlg->exec() != QDialog::Accepted) break;
        if (m_billing) Q_EMIT m_billing->customerChanged(int(id));
    }
}

void SettlementWindows::actRecalc(const CustomerSelection& sel, const std::function<void(const QString&)>& status)
{
    if (!sel.multi) {
        if (recalcSelected(m_dm, m_n, sel.isEmpty() ? 0 : int(sel.ids.first())) && m_billing)
            Q_EMIT m_billing->customerChanged(int(sel.ids.first()));
        return;
    }
    if (!mainwindow::checkChosen(sel, m_n)) return;
    QList<RecalcRow> rows;
    // Rows are numbered from 1 in selection order, and each carries its customer id and caption.
    for (qsizetype i = 0; i < sel.ids.size(); ++i) rows.append({int(i + 1), int(sel.ids[i]), sel.caption(i)});
    // `status` is captured by reference, which relies on recalcTicked calling back only during
    // this call.
    recalcTicked(m_dm, m_n, rows, [&status](const QString& p) {
        if (status) status(p);
        // The walk runs between repaints of the status bar.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void SettlementWindows::actBalanceCustomer(const CustomerSelection& sel)
{
    if (!sel.multi) {
        // A single selection needs a customer; the ticked path passes its whole list, with
        // captions, to balanceTicked.
        if (sel.isEmpty()) {
            m_n.showmsg(u"未选择用户"_s);
            return;
        }
        if (balanceCustomer(m_dm, m_n, int(sel.ids.first()), sel.caption(0)) && m_billing)
            Q_EMIT m_billing->customerChanged(int(sel.ids.first()));
        return;
    }
    QList<TickedCustomer> customers;
    for (qsizetype i = 0; i < sel.ids.size(); ++i) customers.append({int(sel.ids[i]), sel.caption(i)});
    balanceTicked(m_dm, m_n, customers);
}

void SettlementWindows::actEditBilling(const CustomerSelection& sel)
{
    if (sel.isEmpty()) {
        m_n.showmsg(u"未选择用户"_s);
        return;
    }
    TFrmPeriodBalanceEdit* dlg = editDialog();
    // If the dialog cannot load the customer, it is not shown at all.
    if (!dlg->setCustomerId(int(sel.ids.first()))) return;
    if (dlg->exec() == QDialog::Accepted && m_billing) Q_EMIT m_billing->customerChanged(int(sel.ids.first()));
}

void SettlementWindows::actUpdatePay(bool prepaid) { setCompanyPaymentType(m_dm, m_n, prepaid); }

void SettlementWindows::actSyncBalanceDate()
{
    // Defaults to today's date as yyyy-MM-dd; cancelling yields no value and nothing runs. The
    // entered text is passed on as typed.
    const std::optional<QString> text =
        m_n.inputText(u"请输入同步日期：格式XXXX-XX-XX"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    if (text) initBalanceDate(m_dm, m_n, *text);
}

TFrmPeriodBalanceSelect* SettlementWindows::settleDialog()
{
    if (!m_settle) m_settle = new TFrmPeriodBalanceSelect(m_dm, m_n, m_parent);
    return m_settle;
}

void SettlementWindows::actExportReport()
{
    TFrmPeriodBalanceSelect* dlg = settleDialog();
    // prepare() runs before every exec, so the reused dialog is refreshed each time.
    dlg->prepare();
    dlg->exec();
}

SettlementWindows* installSettlementCommands(TFrmMain& mainWindow, BillingWindows* billing)
{
    // Parented to the main window, which also owns the dialogs created later.
    auto* w = new SettlementWindows(mainWindow.dm(), mainWindow.notifier(), &mainWindow, billing);
    TFrmMain* main = &mainWindow;
    // The selection is read each time a command runs, not when the commands are installed.
    auto selection = [main] { return main->customerSelection(); };
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActRefunds", [w, selection] { w->actRefunds(selection()); }},
        {u"ActRecalc",
         [w, selection, main] {
             // Recalculation progress goes to the main window's command-panel status area.
             w->actRecalc(selection(), [main](const QString& p) { main->setStatusText(TFrmMain::CommandPanel, p); });
         }},
        {u"ActBalanceCustomer", [w, selection] { w->actBalanceCustomer(selection()); }},
        {u"ActEditBilling", [w, selection] { w->actEditBilling(selection()); }},
        {u"ActUpdatePay", [w] { w->actUpdatePay(false); }},
        {u"ActUpdatePayPre", [w] { w->actUpdatePay(true); }},
        {u"ActSyncBalanceDate", [w] { w->actSyncBalanceDate(); }},
        {u"ActExportReport", [w] { w->actExportReport(); }},
    };
    for (const auto& [name, fn] : handlers) mainWindow.setCommandHandler(QString::fromUtf16(name), fn);
    return w;
}

} // namespace billing
