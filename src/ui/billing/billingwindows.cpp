/*
 * Runs the main window's billing commands. installBillingCommands builds one BillingWindows
 * parented to the main window, registers one lambda per command name that reads the customer
 * selection when the command runs, and then lets installSettlementCommands add its own commands on
 * the same object. Each act method either opens a dialog that is created on first use and kept, or
 * calls a billing or device routine on the selection. Results go out through signals:
 * customerChanged and customerAdded for rows to reload, customersRemoved for deleted rows, and
 * partlyDone for the ids a stopped multi-select batch finished, which the main window unticks.
 */
#include "billing/billingwindows.h"
#include "billing/settlementwindows.h"

#include "billing/frmcharge.h"
#include "billing/frmcustomer.h"
#include "billing/frmprice.h"
#include "devices/devicecommands.h"
#include "devices/devicecommandui.h"
#include "devices/nbchannel.h"
#include "devices/nbconfig.h"
#include "devices/nbframe.h"
#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/batchprogress.h"
#include "shell/strings.h"

#include <QCoreApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace billing {

namespace {

// The chosen rows as the billing routines take them.
template <typename Row>
QList<Row> rowsOf(const CustomerSelection& sel)
{
    // Builds each Row from the id at index i, narrowed to int, and the caption at the same index.
    // The result keeps the selection's order and size, and an empty selection gives an empty list.
    QList<Row> out;
    for (qsizetype i = 0; i < sel.ids.size(); ++i) out.append({int(sel.ids[i]), sel.caption(i)});
    return out;
}

// The selected row of single mode; 0 in multi-select mode or without one.
int selectedRow(const CustomerSelection& sel)
{
    // Callers test for an id of 0 or less to mean no customer, so ticked rows in multi mode never
    // reach the single-customer dialogs through this.
    return !sel.multi && !sel.isEmpty() ? int(sel.ids.first()) : 0;
}

} // namespace

// Parenting to the window makes Qt delete this object along with it. The dialogs created later
// take the same window as their parent.
BillingWindows::BillingWindows(TDM_TWO& dm, Notifier& n, QWidget* parentWindow)
    : QObject(parentWindow), m_dm(dm), m_n(n), m_parent(parentWindow)
{
}

BillingWindows::~BillingWindows() = default;

TFrmCharge* BillingWindows::chargeDialog()
{
    // The receipt printer stored so far is handed over at creation, and setReceiptPrinter forwards
    // later changes, so the order of the two calls does not matter.
    if (!m_charge) {
        m_charge = new TFrmCharge(m_dm, m_n, m_parent);
        m_charge->setReceiptPrinter(m_receiptPrinter);
    }
    return m_charge;
}

void BillingWindows::setReceiptPrinter(std::function<void(int)> printer)
{
    m_receiptPrinter = std::move(printer);
    if (m_charge) m_charge->setReceiptPrinter(m_receiptPrinter);
}
TFrmCustomer* BillingWindows::customerDialog()
{
    // Created on the first call and reused on every later one.
    if (!m_customer) m_customer = new TFrmCustomer(m_dm, m_n, m_parent);
    return m_customer;
}
TFrmAccountInfo* BillingWindows::accountDialog()
{
    if (!m_account) m_account = new TFrmAccountInfo(m_dm, m_n, m_parent);
    return m_account;
}
TFrmPriceGroup* BillingWindows::priceGroupDialog()
{
    if (!m_priceGroup) m_priceGroup = new TFrmPriceGroup(m_dm, m_n, m_parent);
    return m_priceGroup;
}

QList<CustomerRef> BillingWindows::refs(const CustomerSelection& sel)
{
    return rowsOf<CustomerRef>(sel);
}

void BillingWindows::actCharge(const CustomerSelection& sel)
{
    // Single mode passes the selected id, or 0 without one, which opens the dialog in search mode.
    // The id is read back after exec because a search may have bound a different customer.
    TFrmCharge* dlg = chargeDialog();
    if (!sel.multi) {
        dlg->setCustomerId(selectedRow(sel));
        if (dlg->exec() == QDialog::Accepted && dlg->customerId() > 0) Q_EMIT customerChanged(dlg->customerId());
        return;
    }
    // The method returns early when checkChosen rejects the selection.
    if (!mainwindow::checkChosen(sel, m_n)) return;
    // kAmountOnly makes the dialog collect only the amount and pay style; its confirm accepts
    // without charging, and chargeBatch below charges each ticked customer.
    dlg->setCustomerId(TFrmCharge::kAmountOnly);
    if (dlg->exec() != QDialog::Accepted) return;
    const QList<BatchCustomer> ticked = rowsOf<BatchCustomer>(sel);
    uihelpers::BatchProgress progress(m_parent, u"正在充值..."_s, m_n);
    // m_batchProgress points at the stack object only while chargeBatch runs. It is reset before
    // progress is destroyed.
    m_batchProgress = &progress;
    // The step lambda passes each done/total count to the progress window and returns its answer
    // to chargeBatch.
    const BatchResult r = chargeBatch(m_dm, progress.notifier(), ticked, dlg->amountText(), dlg->payStyle(),
                                      [&progress](int done, int total) { return progress.step(done, total); });
    m_batchProgress = nullptr;
    progress.close();
    for (qint64 id : r.doneIds) Q_EMIT customerChanged(int(id));
    // Example: five customers are ticked, and ids 1, 2 and 3 are done before a failure at index 3.
    // Each of the three is reported through customerChanged, and partlyDone carries all three. A
    // full success emits no partlyDone.
    if ((r.failedIndex >= 0 || r.stopped) && !r.doneIds.isEmpty()) Q_EMIT partlyDone(r.doneIds);
}

void BillingWindows::actWriteCard(const CustomerSelection& sel, const std::function<void(int)>& writeCard)
{
    // A single selected row is required; multi mode yields 0 and shows the no-row message. The
    // card is written whatever the dialog returns, but customerChanged is sent only on accept.
    const int id = selectedRow(sel);
    if (id <= 0) {
        m_n.showmsg(Str::text(Str::NoRowSelected));
        return;
    }
    TFrmCharge* dlg = chargeDialog();
    dlg->setCustomerId(id);
    if (dlg->exec() == QDialog::Accepted) Q_EMIT customerChanged(id);
    if (writeCard) writeCard(id);
}

void BillingWindows::actChargeQry(const QList<qint64>& ids)
{
    TFrmCharge* dlg = chargeDialog();
    // The dialog opens once per id, in order. Cancelling any one of them stops the loop, so later
    // ids are skipped, while the ones already accepted have been reported.
    for (qint64 id : ids) {
        dlg->setCustomerId(int(id));
        if (dlg->exec() != QDialog::Accepted) return;
        Q_EMIT customerChanged(int(id));
    }
}

void BillingWindows::actPricingMode() { priceGroupDialog()->exec(); }

int BillingWindows::actCustomer(int mode, const CustomerSelection& sel)
{
    const int id = selectedRow(sel);
    // Mode 1 (add) needs no selected row; every other mode does. A refused setMode or a rejected
    // dialog returns 0 and emits nothing.
    if (mode != 1 && id <= 0) {
        m_n.showmsg(Str::text(Str::NoRowSelected));
        return 0;
    }
    TFrmCustomer* dlg = customerDialog();
    if (!dlg->setMode(mode, id)) return 0;
    if (dlg->exec() != QDialog::Accepted) return 0;
    if (mode == 1)
        Q_EMIT customerAdded(dlg->savedId());
    else
        Q_EMIT customerChanged(dlg->savedId());
    return dlg->savedId();
}

QList<int> BillingWindows::actCustomerDel(const CustomerSelection& sel)
{
    // Only the ids that deleteCustomers reports as done are signalled and returned.
    const BatchOutcome out = deleteCustomers(m_dm, m_n, refs(sel), sel.multi);
    if (!out.doneIds.isEmpty()) Q_EMIT customersRemoved(out.doneIds);
    return out.doneIds;
}

QList<int> BillingWindows::actClearChargeID(const CustomerSelection& sel)
{
    const BatchOutcome out = clearPaymentNumbers(m_dm, m_n, refs(sel), sel.multi);
    // Each cleared id is reported separately. partlyDone takes qint64 ids, so it gets a converted
    // copy, and only in multi mode when the routine stopped with some ids done.
    for (int id : out.doneIds) Q_EMIT customerChanged(id);
    if (sel.multi && out.stopped && !out.doneIds.isEmpty())
        Q_EMIT partlyDone(QList<qint64>(out.doneIds.cbegin(), out.doneIds.cend()));
    return out.doneIds;
}

int BillingWindows::actCardSystemAdd(const std::function<void(int, bool)>& writeCard)
{
    TFrmAccountInfo* dlg = accountDialog();
    if (!dlg->setMode(1)) return 0;
    if (dlg->exec() != QDialog::Accepted) return 0;
    // The new id comes from afterCardAccountOpened; a value of 0 or less means no account, and
    // then no signal is sent.
    const int id = afterCardAccountOpened(m_dm, m_n, dlg->address(), dlg->amountText(), writeCard);
    if (id > 0) Q_EMIT customerAdded(id);
    return id;
}

devices::BatchResult BillingWindows::actSyncMoney(const CustomerSelection& sel, quint8 frameCode)
{
    if (!mainwindow::checkChosen(sel, m_n)) return {};
    int duplicates = 0;
    // accountFramePlan counts the duplicate ids it leaves out, so each customer is sent once and
    // the final message can report the duplicates.
    const devices::BatchPlan plan =
        devices::accountFramePlan(rowsOf<devices::CommandTarget>(sel), frameCode, &duplicates);
    // Up to the HTTP time-out per customer: on a worker, with progress and "取消".
    const devices::BatchResult r = devices::runBatchWithProgress(
        m_dm, m_nbConfig ? *m_nbConfig : devices::nbConfigFromSession(m_dm, m_dm.programDir()), plan,
        m_parent, frameCode == devices::kFrameAccountTotal ? u"同步第三方充值"_s : u"同步第三方金额配置"_s,
        sel.multi);
    m_n.showmsg(devices::accountFramesMessage(plan, r, duplicates));
    // partlyDone is sent only in multi mode, when some customers failed and at least one
    // succeeded.
    if (sel.multi && !r.allSucceeded() && !r.doneIds.isEmpty()) Q_EMIT partlyDone(r.doneIds);
    return r;
}

BillingWindows* installBillingCommands(TFrmMain& mainWindow)
{
    // w and main are captured as raw pointers; w is a child of the main window, so both live as
    // long as the window that holds the handlers.
    auto* w = new BillingWindows(mainWindow.dm(), mainWindow.notifier(), &mainWindow);
    TFrmMain* main = &mainWindow;
    QObject::connect(w, &BillingWindows::partlyDone, main, &TFrmMain::untickCustomers);
    // The selection is read each time a command runs, not when the commands are installed.
    auto selection = [main] { return main->customerSelection(); };
    // ActCustomerManage and ActUpdateCustomer both open mode 2. ActCardSystemAdd passes whatever
    // writer is set when it runs, which is empty when none was set.
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActCharge", [w, selection] { w->actCharge(selection()); }},
        {u"ActChargeQry",
         [w, main] {
             const CustomerSelection chosen = main->pickCustomersByQuery();
             // Nothing opens when the query window returns no customers.
             if (!chosen.isEmpty()) w->actChargeQry(chosen.ids);
         }},
        {u"ActPricingMode", [w] { w->actPricingMode(); }},
        {u"ActCustomerAdd", [w, selection] { w->actCustomer(1, selection()); }},
        {u"ActCustomerManage", [w, selection] { w->actCustomer(2, selection()); }},
        {u"ActUpdateCustomer", [w, selection] { w->actCustomer(2, selection()); }},
        {u"ActCustomerDel", [w, selection] { w->actCustomerDel(selection()); }},
        {u"ActClearChargeID", [w, selection] { w->actClearChargeID(selection()); }},
        {u"ActCardSystemAdd", [w] { w->actCardSystemAdd(w->accountCardWriter()); }},
        {u"ActSyscMoney", [w, selection] { w->actSyncMoney(selection(), devices::kFrameAccountTotal); }},
        {u"ActSyscMoneyCfg", [w, selection] { w->actSyncMoney(selection(), devices::kFrameAccountPrices); }},
    };
    for (const auto& [name, fn] : handlers) mainWindow.setCommandHandler(QString::fromUtf16(name), fn);
    installSettlementCommands(mainWindow, w);
    return w;
}

} // namespace billing
