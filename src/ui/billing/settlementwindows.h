#pragma once
// The refund, recalculation and settlement commands of the main window:
// ActRefunds, ActRecalc, ActBalanceCustomer, ActEditBilling, ActUpdatePay,
// ActUpdatePayPre, ActSyncBalanceDate and ActExportReport. Windows are created on first use
// and kept; the work is billing/refunds.h and billing/settlement.h.
#include "mainwindow/selection.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class TDM_TWO;
class Notifier;
class TFrmMain;
class TFrmRefunds;
class TFrmPeriodBalanceEdit;
class TFrmPeriodBalanceSelect;

namespace billing {

class BillingWindows;
using mainwindow::CustomerSelection;

class SettlementWindows : public QObject
{
    Q_OBJECT
public:
    SettlementWindows(TDM_TWO& dm, Notifier& n, QWidget* parentWindow, BillingWindows* billing);

    // "退款": the dialog for the selected customer (search mode without one),
    // or for each ticked customer in list order until one is cancelled.
    void actRefunds(const CustomerSelection& sel);
    // "重新计算余额": the selected customer, or every ticked one from the last
    // to the first, each "row:code" shown through `status`.
    void actRecalc(const CustomerSelection& sel, const std::function<void(const QString&)>& status = {});
    // "用户结算".
    void actBalanceCustomer(const CustomerSelection& sel);
    // "修改最近结算".
    void actEditBilling(const CustomerSelection& sel);
    // "全公司预付费" / "全公司后付费".
    void actUpdatePay(bool prepaid);
    // "初始化结算日期": asks for the date in the input box.
    void actSyncBalanceDate();
    // "导出数据并结算...".
    void actExportReport();
    TFrmPeriodBalanceSelect* settleDialog();

    TFrmRefunds* refundsDialog();
    TFrmPeriodBalanceEdit* editDialog();

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    QPointer<QWidget> m_parent;
    BillingWindows* m_billing;
    TFrmRefunds* m_refunds = nullptr;
    TFrmPeriodBalanceEdit* m_edit = nullptr;
    TFrmPeriodBalanceSelect* m_settle = nullptr;
};

// Connects the commands to a SettlementWindows owned by the main window.
SettlementWindows* installSettlementCommands(TFrmMain& mainWindow, BillingWindows* billing);

} // namespace billing
