#include "billing/billingwindows.h"

#include "billing/frmcharge.h"
#include "billing/frmcustomer.h"
#include "billing/frmprice.h"
#include "devices/nbchannel.h"
#include "devices/nbconfig.h"
#include "devices/nbframe.h"
#include "mainwindow/frmmain.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

using namespace Qt::StringLiterals;

BillingWindows::BillingWindows(TDM_TWO& dm, Notifier& n, QWidget* parentWindow)
    : QObject(parentWindow), m_dm(dm), m_n(n), m_parent(parentWindow)
{
}

BillingWindows::~BillingWindows() = default;

TFrmCharge* BillingWindows::chargeDialog()
{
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

QList<billing::CustomerRef> BillingWindows::refs(const CustomerSelection& sel)
{
    QList<billing::CustomerRef> out;
    if (sel.multiSelect) {
        for (const auto& c : sel.ticked) out.append({c.id, c.caption});
    } else if (sel.selectedId > 0) {
        out.append({sel.selectedId, sel.selectedCaption});
    }
    return out;
}

void BillingWindows::actCharge(const CustomerSelection& sel)
{
    TFrmCharge* dlg = chargeDialog();
    if (!sel.multiSelect) {
        dlg->setCustomerId(sel.selectedId > 0 ? sel.selectedId : 0);
        if (dlg->exec() == QDialog::Accepted && dlg->customerId() > 0) Q_EMIT customerChanged(dlg->customerId());
        return;
    }
    if (sel.ticked.isEmpty()) {
        m_n.showmsg(u"未选择用户!"_s);
        return;
    }
    dlg->setCustomerId(TFrmCharge::kAmountOnly);
    if (dlg->exec() != QDialog::Accepted) return;
    // A long run shows its progress; the dialog is modal, so nothing else
    // can be started while the events are processed.
    QProgressDialog progress(u"正在充值..."_s, QString(), 0, int(sel.ticked.size()), m_parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const billing::BatchResult r =
        billing::chargeBatch(m_dm, m_n, sel.ticked, dlg->amountText(), dlg->payStyle(), [&progress](int done, int) {
            progress.setValue(done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    progress.close();
    for (int i = 0; i < r.done; ++i) Q_EMIT customerChanged(sel.ticked[i].id);
}

void BillingWindows::actWriteCard(const CustomerSelection& sel, const std::function<void(int)>& writeCard)
{
    if (sel.selectedId <= 0) {
        m_n.showmsg(u"未选择用户"_s);
        return;
    }
    TFrmCharge* dlg = chargeDialog();
    dlg->setCustomerId(sel.selectedId);
    if (dlg->exec() == QDialog::Accepted) Q_EMIT customerChanged(sel.selectedId);
    if (writeCard) writeCard(sel.selectedId);
}

void BillingWindows::actChargeQry(const QString& idList)
{
    TFrmCharge* dlg = chargeDialog();
    for (const QString& part : idList.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok || id < 1) return;
        dlg->setCustomerId(id);
        if (dlg->exec() != QDialog::Accepted) return;
        Q_EMIT customerChanged(id);
    }
}

void BillingWindows::actPricingMode() { priceGroupDialog()->exec(); }

int BillingWindows::actCustomer(int mode, const CustomerSelection& sel)
{
    if (mode != 1 && sel.selectedId <= 0) {
        m_n.showmsg(u"未选择用户"_s);
        return 0;
    }
    TFrmCustomer* dlg = customerDialog();
    if (!dlg->setMode(mode, sel.selectedId)) return 0;
    if (dlg->exec() != QDialog::Accepted) return 0;
    if (mode == 1)
        Q_EMIT customerAdded(dlg->savedId());
    else
        Q_EMIT customerChanged(dlg->savedId());
    return dlg->savedId();
}

QList<int> BillingWindows::actCustomerDel(const CustomerSelection& sel)
{
    const billing::BatchOutcome out = billing::deleteCustomers(m_dm, m_n, refs(sel), sel.multiSelect);
    if (!out.doneIds.isEmpty()) Q_EMIT customersRemoved(out.doneIds);
    return out.doneIds;
}

QList<int> BillingWindows::actClearChargeID(const CustomerSelection& sel)
{
    const billing::BatchOutcome out = billing::clearPaymentNumbers(m_dm, m_n, refs(sel), sel.multiSelect);
    for (int id : out.doneIds) Q_EMIT customerChanged(id);
    return out.doneIds;
}

int BillingWindows::actCardSystemAdd(const std::function<void(int, bool)>& writeCard)
{
    TFrmAccountInfo* dlg = accountDialog();
    if (!dlg->setMode(1)) return 0;
    if (dlg->exec() != QDialog::Accepted) return 0;
    const int id = billing::afterCardAccountOpened(m_dm, m_n, dlg->address(), dlg->amountText(), writeCard);
    if (id > 0) Q_EMIT customerAdded(id);
    return id;
}

billing::SyncResult BillingWindows::actSyncMoney(const CustomerSelection& sel, quint8 frameCode)
{
    QList<billing::BatchCustomer> customers;
    if (sel.multiSelect) customers = sel.ticked;
    else if (sel.selectedId > 0) customers.append({sel.selectedId, sel.selectedCaption});
    devices::NbChannel channel(m_dm, devices::nbConfigFromSession(m_dm, m_dm.programDir()));
    return billing::sendAccountFrames(m_n, customers, [&](int id, QString* why) {
        if (channel.SendAccountFrame(id, frameCode)) return true;
        switch (channel.lastOutcome()) {
        case devices::NbOutcome::NothingToSend:
            *why = frameCode == devices::kFrameAccountTotal ? u"没有充值记录"_s : u"没有充值记录或没有生效的计价方案"_s;
            break;
        case devices::NbOutcome::Disabled: *why = u"未启用直接下发"_s; break;
        case devices::NbOutcome::NoDevice: *why = u"找不到NB设备"_s; break;
        default: *why = channel.lastError(); break;
        }
        return false;
    });
}

BillingWindows* installBillingCommands(TFrmMain& mainWindow, TDM_TWO& dm, Notifier& notifier)
{
    auto* w = new BillingWindows(dm, notifier, &mainWindow);
    TFrmMain* main = &mainWindow;
    // The selection with the captions the messages name (the list's first column).
    auto selection = [main] {
        const mainwindow::CustomerSelection s = main->customerSelection();
        const shell::ColumnTableModel* model = main->listModel(TFrmMain::ListSlot::Customers);
        auto caption = [model](qint64 id) {
            const int row = model ? model->findRowData(id) : -1;
            return row >= 0 ? model->text(row, 0) : QString::number(id);
        };
        CustomerSelection out;
        out.multiSelect = s.multi;
        if (s.multi) {
            for (qint64 id : s.ids) out.ticked.append({int(id), caption(id)});
        } else if (!s.ids.isEmpty()) {
            out.selectedId = int(s.ids.first());
            out.selectedCaption = caption(s.ids.first());
        }
        return out;
    };
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActCharge", [w, selection] { w->actCharge(selection()); }},
        {u"ActChargeQry",
         [w, main] {
             if (const std::optional<QString> ids = main->pickCustomersByQuery()) w->actChargeQry(*ids);
         }},
        {u"ActPricingMode", [w] { w->actPricingMode(); }},
        {u"ActCustomerAdd", [w, selection] { w->actCustomer(1, selection()); }},
        {u"ActCustomerManage", [w, selection] { w->actCustomer(2, selection()); }},
        {u"ActUpdateCustomer", [w, selection] { w->actCustomer(2, selection()); }},
        {u"ActCustomerDel", [w, selection] { w->actCustomerDel(selection()); }},
        {u"ActClearChargeID", [w, selection] { w->actClearChargeID(selection()); }},
        {u"ActCardSystemAdd", [w] { w->actCardSystemAdd(); }},
        {u"ActSyscMoney", [w, selection] { w->actSyncMoney(selection(), devices::kFrameAccountTotal); }},
        {u"ActSyscMoneyCfg", [w, selection] { w->actSyncMoney(selection(), devices::kFrameAccountPrices); }},
    };
    for (const auto& [name, fn] : handlers) mainWindow.setCommandHandler(QString::fromUtf16(name), fn);
    return w;
}
