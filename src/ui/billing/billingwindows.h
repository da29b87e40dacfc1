#pragma once
// The billing commands of the main window: each handler opens its window
// (created on first use and kept) or does its work in place, on the
// selection the main window hands it. installBillingCommands connects
// ActCharge, ActChargeQry, ActPricingMode, ActCustomerAdd, ActCustomerManage,
// ActUpdateCustomer, ActCustomerDel, ActClearChargeID, ActCardSystemAdd,
// ActSyscMoney and ActSyscMoneyCfg to the functions of the same role.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "devices/devicecommands.h"
#include "mainwindow/selection.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;
class TDM_TWO;
class Notifier;
class TFrmCharge;
class TFrmCustomer;
class TFrmAccountInfo;
class TFrmPriceGroup;
class TFrmMain;
namespace uihelpers {
class BatchProgress;
}

namespace billing {

using mainwindow::CustomerSelection;

class BillingWindows : public QObject
{
    Q_OBJECT
public:
    BillingWindows(TDM_TWO& dm, Notifier& n, QWidget* parentWindow);
    ~BillingWindows() override;

    // "购水充值": the dialog for the selected customer (search mode without
    // one); in tick mode the batch top-up of the ticked customers.
    void actCharge(const CustomerSelection& sel);
    // "充值写卡": the top-up dialog for the selected customer, then the card
    // is written whatever the dialog's result (`writeCard(id)`, the card
    // writer's work).
    void actWriteCard(const CustomerSelection& sel, const std::function<void(int)>& writeCard);
    // "筛选充值": the dialog for each customer chosen in the selection window, in turn.
    void actChargeQry(const QList<qint64>& ids);
    // "价格方案".
    void actPricingMode();
    // "添加用户" (mode 1), "用户管理" / "更新用户" (mode 2). The saved
    // customer's id, 0 when nothing was saved.
    int actCustomer(int mode, const CustomerSelection& sel);
    // "删除用户" and "清除缴费编号": the removed or cleared customer ids.
    QList<int> actCustomerDel(const CustomerSelection& sel);
    QList<int> actClearChargeID(const CustomerSelection& sel);
    // "系统开户": the new customer's id, 0 when none. `writeCard(id, withCharge)`
    // writes the open-account card when the card writer is available.
    int actCardSystemAdd(const std::function<void(int, bool)>& writeCard = {});
    // The card writer "系统开户" hands its new account to (none: no writer).
    void setAccountCardWriter(std::function<void(int, bool)> w) { m_accountCardWriter = std::move(w); }
    const std::function<void(int, bool)>& accountCardWriter() const { return m_accountCardWriter; }
    // "同步第三方充值" (0xA8) and "同步第三方金额配置" (0xAB): the account
    // frames of the chosen customers, each once, on a worker with progress
    // and "取消".
    devices::BatchResult actSyncMoney(const CustomerSelection& sel, quint8 frameCode);
    // The NB channel settings of the money frames (the session's and
    // install.cfg's by default; tests point them at their own service).
    void setNbConfig(const devices::NbConfig& c) { m_nbConfig = c; }

    TFrmCharge* chargeDialog();
    // Prints the receipt of a customer's newest top-up ("确定并打印").
    void setReceiptPrinter(std::function<void(int)> printer);
    const std::function<void(int)>& receiptPrinter() const { return m_receiptPrinter; }
    TFrmCustomer* customerDialog();
    TFrmAccountInfo* accountDialog();
    TFrmPriceGroup* priceGroupDialog();
    // The progress of the batch top-up while it runs (tests look at it).
    uihelpers::BatchProgress* batchProgress() const { return m_batchProgress; }

Q_SIGNALS:
    // A customer's money or data changed: the list should reload the row.
    void customerChanged(int customerId);
    void customersRemoved(const QList<int>& ids);
    // A customer was added ("添加用户", "系统开户"): the list shows its area again.
    void customerAdded(int customerId);
    // A batch over ticked rows stopped part-way: the customers it did, to untick.
    void partlyDone(const QList<qint64>& customerIds);

private:
    static QList<CustomerRef> refs(const CustomerSelection& sel);
    TDM_TWO& m_dm;
    Notifier& m_n;
    QPointer<QWidget> m_parent;
    TFrmCharge* m_charge = nullptr;
    std::function<void(int)> m_receiptPrinter;
    std::function<void(int, bool)> m_accountCardWriter;
    std::optional<devices::NbConfig> m_nbConfig;
    TFrmCustomer* m_customer = nullptr;
    TFrmAccountInfo* m_account = nullptr;
    TFrmPriceGroup* m_priceGroup = nullptr;
    uihelpers::BatchProgress* m_batchProgress = nullptr;
};

// Connects the billing commands of the main window to a BillingWindows owned
// by it (the customer list supplies the selection and the row captions).
// The commands open once they are marked implemented in the command table.
BillingWindows* installBillingCommands(TFrmMain& mainWindow);

} // namespace billing
