/*
 * Holds the application's fixed command catalogue and where each command appears. One table gives
 * each command a name, a group tag, a state and sometimes a shortcut. A second table places
 * command names, "-" items and "@" items into bars: the main menu, the tool bar and several
 * pop-ups, optionally limited by a node rule. commands, findCommand and placements expose the
 * tables as they are; layout takes one bar's slice in table order. nodeRuleAllows evaluates a
 * placement's rule against the tree node picked, using only its presence, level and data value.
 */
#include "mainwindow/commands.h"

namespace mainwindow {

namespace {

using enum CommandState;

// Name, permission index and state (Pending unless said).
constexpr CommandDef kCommands[] = {
    // 0 权限管理
    {.name = u"ActBuildingManage", .tag = 0, .state = Open},
    {.name = u"ActUserManage", .tag = 0, .state = NoBehaviour},
    {.name = u"ActGroupManage", .tag = 0, .state = Open},
    {.name = u"ActStaffAdd", .tag = 0, .state = NoBehaviour},
    {.name = u"ActStaffDel", .tag = 0, .state = NoBehaviour},
    {.name = u"ActStaffEdit", .tag = 0, .state = NoBehaviour},
    {.name = u"ActToolBar", .tag = 0, .state = NoBehaviour},
    {.name = u"ActViewVillage", .tag = 0, .state = NoBehaviour},
    {.name = u"ActViewHub", .tag = 0, .state = NoBehaviour},
    {.name = u"ActStatusBar", .tag = 0, .state = NoBehaviour},
    {.name = u"ActViewToVillage", .tag = 0, .state = NoBehaviour},
    {.name = u"ActFileReport", .tag = 0, .state = NoBehaviour},
    {.name = u"ActImportMultiVillage", .tag = 0, .state = NoBehaviour},
    {.name = u"ActVsReport", .tag = 0, .state = NoBehaviour},
    {.name = u"ActVsIcon", .tag = 0, .state = NoBehaviour},
    {.name = u"ActPayMeter", .tag = 0, .state = NoBehaviour},
    {.name = u"ActReportCenter", .tag = 0, .state = NoBehaviour},
    {.name = u"ActWaterDetail", .tag = 0, .state = Open},
    {.name = u"ActRefreshLVHub", .tag = 0, .state = Open},
    {.name = u"ActPowerPeriod", .tag = 0},
    {.name = u"ActPressureTempDetail", .tag = 0},
    {.name = u"ActPressureTempTotal", .tag = 0},
    {.name = u"ActPressureTempHour", .tag = 0},
    {.name = u"ActPressureTempHourMax", .tag = 0},
    {.name = u"ActPressureTempHourMin", .tag = 0},
    {.name = u"ActPressureTempDayMax", .tag = 0},
    {.name = u"ActPressureTempDayMin", .tag = 0},
    {.name = u"ActLightOpen", .tag = 0},
    {.name = u"ActLightClose", .tag = 0},
    {.name = u"ActLightCfg", .tag = 0},
    {.name = u"ActHubClearMonthAgo", .tag = 0, .state = Open},
    {.name = u"ActExportDataByDate", .tag = 0},
    {.name = u"ActSyncArea", .tag = 0, .state = Open},
    {.name = u"ActSDAddSelected", .tag = 0, .state = Open},
    {.name = u"ActSdAddMuti", .tag = 0, .state = Open},
    {.name = u"ActSDDelSelected", .tag = 0, .state = Open},
    {.name = u"ActSdDelMuti", .tag = 0, .state = Open},
    {.name = u"ActSDReLoad", .tag = 0, .state = Open},
    {.name = u"ActSDClearAll", .tag = 0, .state = Open},
    {.name = u"ActSdCompare", .tag = 0, .state = Open},
    {.name = u"ActSDMultiSwitch", .tag = 0, .state = Open},
    {.name = u"ActSDSelectAll", .tag = 0, .state = Open},
    {.name = u"ActSDUnSelectAll", .tag = 0, .state = Open},
    {.name = u"ActSDSelectArea", .tag = 0, .state = Open},
    {.name = u"ActSDUnSelectArea", .tag = 0, .state = Open},
    {.name = u"ActCollectorAdd", .tag = 0, .state = Open},
    {.name = u"ActCollectorDel", .tag = 0, .state = Open},
    {.name = u"ActCollectorEdt", .tag = 0, .state = Open},
    {.name = u"ActCollectorWM", .tag = 0, .state = Open},
    {.name = u"ActUpdatePayPre", .tag = 0, .state = Open},
    {.name = u"ActUpdatePay", .tag = 0, .state = Open},
    {.name = u"ActSyncBalanceDate", .tag = 0, .state = Open},
    {.name = u"ActGetImsi", .tag = 0, .state = Open},
    {.name = u"Actuploadmiddle2", .tag = 0, .state = Open},
    {.name = u"ActJHUpUser", .tag = 0, .state = Open},
    {.name = u"ActJHNBWatermeter", .tag = 0, .state = Open},
    {.name = u"ActJHUserWatermeter", .tag = 0, .state = Open},
    {.name = u"ActJHMeterReadingRecord", .tag = 0, .state = Open},
    {.name = u"ActJHMeterDWater", .tag = 0, .state = Open},
    {.name = u"ActCommCfg", .tag = 0, .state = Open},
    {.name = u"Actwaterbornefee", .tag = 0},
    {.name = u"ActCat1OpenTip", .tag = 0, .state = Open},
    {.name = u"ActCat1CloseTip", .tag = 0, .state = Open},
    {.name = u"ActCat1Inits", .tag = 0, .state = Open},
    {.name = u"ActSendwxmsg", .tag = 0, .state = Open},
    {.name = u"ActImsiAll", .tag = 0, .state = Open},
    {.name = u"ActPurchaseTotal", .tag = 0},
    {.name = u"ActPurchaseTotalNoMoney", .tag = 0},
    {.name = u"ActReadCard", .tag = 0, .state = Open},
    {.name = u"ActReadMoney", .tag = 0, .state = Open},
    {.name = u"ActAccountCharge", .tag = 0, .state = Open},
    {.name = u"ActAccount", .tag = 0, .state = Open},
    {.name = u"ActCardSystemAdd", .tag = 0, .state = Open},
    {.name = u"ActNFCOp", .tag = 0, .state = Open},
    {.name = u"ActNFCOpADM", .tag = 0, .state = Open},

    // 1 用户管理
    {.name = u"ActImportCustomer", .tag = 1},
    {.name = u"ActUpdateCustomer", .tag = 1, .state = Open},
    {.name = u"ActCustomerManage", .tag = 1, .state = Open},
    {.name = u"ActVillageManage", .tag = 1, .state = Open},
    {.name = u"ActMeterMaintain", .tag = 1},
    {.name = u"ActCustomerAdd", .tag = 1, .state = Open},
    {.name = u"ActNotifyLog", .tag = 1, .state = Open},
    {.name = u"ActBuildInfo", .tag = 1, .state = Open},
    {.name = u"ActBuildAdd", .tag = 1, .state = Open},
    {.name = u"ActExchChargeid", .tag = 1},
    {.name = u"ActWXuntie", .tag = 1, .state = Open},
    {.name = u"ActExchMacAddr", .tag = 1},
    {.name = u"ActImportInitPeriodTon", .tag = 1},
    {.name = u"ActImportInitTon", .tag = 1},
    {.name = u"ActHouseAdd", .tag = 1, .state = Open},
    {.name = u"ActNBAdjustTon", .tag = 1},
    {.name = u"ActAdjustLimit", .tag = 1},
    {.name = u"ActInitSingleTon", .tag = 1, .state = Open},
    {.name = u"Actuploadmiddle", .tag = 1, .state = Open},
    {.name = u"ActClearChargeID", .tag = 1, .state = Open},
    {.name = u"actupdateserialno", .tag = 1},

    // 2 水表管理
    {.name = u"ActStoreManger", .tag = 2, .state = Open},
    {.name = u"ActMeterManage", .tag = 2, .state = Open},
    {.name = u"ActMeterAdd", .tag = 2, .state = Open},

    // 3 抄表管理
    {.name = u"ActWriteMeterData", .tag = 3},
    {.name = u"ActWriteReport", .tag = 3, .state = Open},
    {.name = u"ActRealCopy", .tag = 3, .state = Open},
    {.name = u"ActEditOriginal", .tag = 3, .state = Open},
    {.name = u"ActValveClose", .tag = 3, .state = Open},
    {.name = u"ActValveOpen", .tag = 3, .state = Open},
    {.name = u"ActValveOpenQry", .tag = 3, .state = Open},
    {.name = u"ActValveCloseQry", .tag = 3, .state = Open},
    {.name = u"ActRealCopyQry", .tag = 3, .state = Open},
    {.name = u"ActEditOriginalQry", .tag = 3, .state = Open},
    {.name = u"ActWriteData", .tag = 3},
    {.name = u"Actmanualexceptlog", .tag = 3, .state = Open},
    {.name = u"ActSetMeterCfg", .tag = 3, .state = Open},
    {.name = u"ActWMControlPad", .tag = 3, .state = Open},
    {.name = u"ActMeterReadCheck", .tag = 3},
    {.name = u"ActMeterWriteLog", .tag = 3},
    {.name = u"ActSetWaitTime", .tag = 3, .state = Open},
    {.name = u"ActReadByJzqID", .tag = 3, .state = Open},
    {.name = u"ActEditOriginalNB", .tag = 3, .state = Open},
    {.name = u"ActClearOriginal", .tag = 3, .state = Open},
    {.name = u"ActControlTipByParam", .tag = 3, .state = Open},
    {.name = u"ActEditOffsetNB", .tag = 3, .state = Open},
    {.name = u"ActMultiClearZero", .tag = 3},
    {.name = u"ActPicGet", .tag = 3, .state = Open},
    {.name = u"ActPicQry", .tag = 3, .state = Open},
    {.name = u"ActSubWMManger", .tag = 3, .state = Open},
    {.name = u"ActJzqSelect", .tag = 3, .state = Open},
    {.name = u"ActValveOpenNB", .tag = 3, .state = Open},
    {.name = u"ActValveCloseNB", .tag = 3, .state = Open},
    {.name = u"ActRealCopyNB", .tag = 3, .state = Open},
    {.name = u"ActClearOffsetNB", .tag = 3, .state = Open},
    {.name = u"ActSyscMoney", .tag = 3, .state = Open},
    {.name = u"ActSyscMoneyCfg", .tag = 3, .state = Open},
    {.name = u"ActWriteMoney", .tag = 3, .state = Open},
    {.name = u"ActCancelAutoClose", .tag = 3, .state = Open},
    {.name = u"ActWriteSyscton", .tag = 3, .state = Open},

    // 4 集中器管理
    {.name = u"ActHubClearRelation", .tag = 4, .state = Open},
    {.name = u"ActHubDel", .tag = 4, .state = Open},
    {.name = u"ActHubMange", .tag = 4, .state = Open},
    {.name = u"ActhubAdd", .tag = 4, .state = Open},
    {.name = u"ActExportJZQ", .tag = 4, .state = Open},
    {.name = u"ActHubControlPad", .tag = 4, .state = Open},
    {.name = u"ActHubCheck", .tag = 4, .state = Open},

    // 5 充值管理
    {.name = u"ActPrint", .tag = 5, .state = Open},
    {.name = u"ActCharge", .tag = 5, .state = Open, .shortcut = u"F2"},
    {.name = u"ActPricingMode", .tag = 5, .state = Open},
    {.name = u"ActChargeLog", .tag = 5},
    {.name = u"ActChargeSum", .tag = 5},
    {.name = u"ActChargeQry", .tag = 5, .state = Open},
    {.name = u"ActRefunds", .tag = 5, .state = Open},
    {.name = u"ActRecalc", .tag = 5, .state = Open},
    {.name = u"ActUserChargeLog", .tag = 5},
    {.name = u"ActAllChargeLog", .tag = 5},
    {.name = u"ActEditBilling", .tag = 5, .state = Open},
    {.name = u"ActChargeBatch", .tag = 5},
    {.name = u"ActSENDMSG", .tag = 5, .state = Open},
    {.name = u"ActWriteCard", .tag = 5, .state = Open},
    {.name = u"ActWriteBtCard", .tag = 5, .state = Open},

    // 6 其它管理
    {.name = u"ActChangeMeterQry", .tag = 6, .state = Open},
    {.name = u"ActExportAreaData", .tag = 6},
    {.name = u"ActClearLog", .tag = 6, .state = Open},

    // 7 换表
    {.name = u"ActExchangeMeter", .tag = 7, .state = Open},
    {.name = u"ActClearJzqRelete", .tag = 7, .state = Open},
    {.name = u"ActChangeMeterRecord", .tag = 7, .state = Open},

    // 8 数据修改
    {.name = u"ActImportMeter", .tag = 8},
    {.name = u"ActExportData", .tag = 8},
    {.name = u"ActExportReport", .tag = 8, .state = Open},
    {.name = u"ActExportDataQry", .tag = 8},
    {.name = u"ActExportBalData", .tag = 8},
    {.name = u"ActBillingLog", .tag = 8},
    {.name = u"ActBalanceLog", .tag = 8},
    {.name = u"ActBalanceCustomer", .tag = 8, .state = Open},

    // 9 验收
    {.name = u"ActBuildCheck", .tag = 9, .state = Open},
    {.name = u"ActCustomerCheck", .tag = 9, .state = Open},
    {.name = u"ActCustomerUnCheck", .tag = 9, .state = Open},

    // 10 异常处理
    {.name = u"ActExceptManualWrite", .tag = 10, .state = Open},

    // 11 退表
    {.name = u"ActCustomerDel", .tag = 11, .state = Open},
    {.name = u"ActReturnMeter", .tag = 11, .state = Open},
    {.name = u"ActReturnMultiMeter", .tag = 11},
    {.name = u"ActReturnWMQuery", .tag = 11, .state = Open},

    // 64 every operator
    {.name = u"ActGetMeterModel", .tag = 64},
    {.name = u"ActGenCustomerModel", .tag = 64},
    {.name = u"ActGenWriteModel", .tag = 64},
    {.name = u"ActPasswordEdit", .tag = 64, .state = Open},
    {.name = u"ActAbout", .tag = 64, .state = Open},
    {.name = u"ActUICFGUser", .tag = 64, .state = Open},
    {.name = u"ActUICFGHub", .tag = 64, .state = Open},
    {.name = u"ActUICFGMeter", .tag = 64, .state = Open},
    {.name = u"ActWatermeterLog", .tag = 64, .state = Open},
    {.name = u"ActPrintSetup", .tag = 64, .state = Open},
    {.name = u"ActRefreshbuild", .tag = 64, .state = Open},
    {.name = u"ActRefreshHub", .tag = 64, .state = Open},
    {.name = u"Actrefreshcustom", .tag = 64, .state = Open, .shortcut = u"F5"},
    {.name = u"ActExit", .tag = 64, .state = Open},
    {.name = u"ActMultiSwith", .tag = 64, .state = Open},
    {.name = u"ActExceptMeter", .tag = 64, .state = Open},
    {.name = u"ActQuery", .tag = 64, .state = Open, .shortcut = u"F3"},
    {.name = u"ActSelectArea", .tag = 64, .state = Open},
    {.name = u"ActUnselectArea", .tag = 64, .state = Open},
    {.name = u"ActSelectAll", .tag = 64, .state = Open},
    {.name = u"ActUnselectAll", .tag = 64, .state = Open},
    {.name = u"ActNoDataMeter", .tag = 64, .state = Open},
    {.name = u"ActLocate", .tag = 64, .state = Open},
    {.name = u"ActUseWater", .tag = 64, .state = Open},
    {.name = u"ActDayTotal", .tag = 64, .state = Open},
    {.name = u"ActAreaTotal", .tag = 64, .state = Open},
    {.name = u"ActParamSet", .tag = 64, .state = Open},
    {.name = u"ActComparativeStatistics", .tag = 64, .state = Open},
    {.name = u"ActImportLV", .tag = 64, .state = Open},
    {.name = u"ActSelectImportLV", .tag = 64, .state = Open},
    {.name = u"ActClear", .tag = 64, .state = Open},
    {.name = u"ActClearSelect", .tag = 64, .state = Open},
    {.name = u"ActCustMonthTotal", .tag = 64, .state = Open},
    {.name = u"ActPressureTempArea", .tag = 64},
    {.name = u"ActDaySumLimit", .tag = 64, .state = Open},
    {.name = u"ActSonAreaValidPercent", .tag = 64, .state = Open},
    {.name = u"ActSelfAreaValidPercent", .tag = 64, .state = Open},
    {.name = u"ActIntervalQry", .tag = 64, .state = Open},
    {.name = u"ActGetQrCode", .tag = 64, .state = Open},
    {.name = u"ActGetDTQrCode", .tag = 64, .state = Open},
};

using B = Bar;
using R = NodeRule;

// Rows give the bar, a menu path (empty for items at the bar's top level), an item and optionally
// a NodeRule. Order matters: layout returns rows in this order, and one path may recur after other
// paths, as "其他" does in the customer pop-up. Items "-" and those starting with "@" are not names
// in kCommands, so findCommand returns nullptr for them. A command may be placed several times
// (ActExportAreaData sits under three bars) or not at all (ActBuildingManage).
constexpr Placement kPlacements[] = {
    // ---- main menu
    {B::MainMenu, u"文件", u"ActFileReport"},
    {B::MainMenu, u"文件", u"ActImportMultiVillage"},

    {B::MainMenu, u"视图", u"ActViewVillage"},
    {B::MainMenu, u"视图", u"ActViewHub"},
    {B::MainMenu, u"视图", u"ActToolBar"},
    {B::MainMenu, u"视图", u"ActStatusBar"},
    {B::MainMenu, u"视图", u"ActViewToVillage"},

    {B::MainMenu, u"界面设置", u"ActUICFGHub"},
    {B::MainMenu, u"界面设置", u"ActUICFGMeter"},
    {B::MainMenu, u"界面设置", u"ActUICFGUser"},
    {B::MainMenu, u"界面设置", u"-"},
    {B::MainMenu, u"界面设置/显示模式", u"@IconMode"},
    {B::MainMenu, u"界面设置/显示模式", u"@ReportMode"},
    {B::MainMenu, u"界面设置", u"@DetailDisplay"},
    {B::MainMenu, u"界面设置", u"@FocusLocate"},

    {B::MainMenu, u"数据处理/导入水表", u"ActImportMeter"},
    {B::MainMenu, u"数据处理/导入水表", u"ActGetMeterModel"},
    {B::MainMenu, u"数据处理/导入用户", u"ActImportCustomer"},
    {B::MainMenu, u"数据处理/导入用户", u"ActGenCustomerModel"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActWriteData"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActWriteMeterData"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActWriteReport"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActMeterWriteLog"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActGenWriteModel"},
    {B::MainMenu, u"数据处理/人工抄表", u"Actmanualexceptlog"},
    {B::MainMenu, u"数据处理/人工抄表", u"ActMeterReadCheck"},
    {B::MainMenu, u"数据处理/导出数据", u"ActExportData"},
    {B::MainMenu, u"数据处理/导出数据", u"ActExportReport"},
    {B::MainMenu, u"数据处理/导出数据", u"ActExportDataQry"},
    {B::MainMenu, u"数据处理/导出数据", u"ActExportBalData"},
    {B::MainMenu, u"数据处理/导出数据", u"ActBalanceLog"},
    {B::MainMenu, u"数据处理/导出数据", u"ActExportDataByDate"},
    {B::MainMenu, u"数据处理", u"-"},
    {B::MainMenu, u"数据处理", u"ActStoreManger"},
    {B::MainMenu, u"数据处理", u"ActBillingLog"},
    {B::MainMenu, u"数据处理", u"-"},
    {B::MainMenu, u"数据处理", u"ActUpdatePayPre"},
    {B::MainMenu, u"数据处理", u"ActUpdatePay"},
    {B::MainMenu, u"数据处理", u"ActSyncBalanceDate"},
    {B::MainMenu, u"数据处理", u"ActImsiAll"},

    {B::MainMenu, u"用户管理", u"ActCustomerAdd"},
    {B::MainMenu, u"用户管理", u"ActCustomerManage"},
    {B::MainMenu, u"用户管理", u"ActCustomerDel"},
    {B::MainMenu, u"用户管理", u"-"},
    {B::MainMenu, u"用户管理", u"ActVillageManage"},
    {B::MainMenu, u"用户管理", u"ActWXuntie"},
    {B::MainMenu, u"用户管理", u"ActMeterMaintain"},
    {B::MainMenu, u"用户管理", u"-"},
    {B::MainMenu, u"用户管理", u"ActExchChargeid"},
    {B::MainMenu, u"用户管理", u"ActExchMacAddr"},
    {B::MainMenu, u"用户管理", u"actupdateserialno"},
    {B::MainMenu, u"用户管理", u"ActImportInitPeriodTon"},
    {B::MainMenu, u"用户管理", u"ActImportInitTon"},
    {B::MainMenu, u"用户管理", u"ActNBAdjustTon"},
    {B::MainMenu, u"用户管理", u"ActAdjustLimit"},

    {B::MainMenu, u"水表控制", u"ActMeterAdd"},
    {B::MainMenu, u"水表控制", u"ActMeterManage"},
    {B::MainMenu, u"水表控制", u"-"},
    {B::MainMenu, u"水表控制", u"ActExchangeMeter"},
    {B::MainMenu, u"水表控制", u"ActChangeMeterQry"},
    {B::MainMenu, u"水表控制", u"-"},
    {B::MainMenu, u"水表控制", u"ActReturnMeter"},
    {B::MainMenu, u"水表控制", u"ActReturnMultiMeter"},
    {B::MainMenu, u"水表控制", u"ActReturnWMQuery"},
    {B::MainMenu, u"水表控制", u"-"},
    {B::MainMenu, u"水表控制", u"ActPowerPeriod"},
    {B::MainMenu, u"水表控制", u"ActClearLog"},
    // Batches over customers picked in the query window sit with the other
    // meter commands so that an operator can reach them from the menu.
    {B::MainMenu, u"水表控制", u"-"},
    {B::MainMenu, u"水表控制", u"ActValveOpenQry"},
    {B::MainMenu, u"水表控制", u"ActValveCloseQry"},
    {B::MainMenu, u"水表控制", u"ActRealCopyQry"},
    {B::MainMenu, u"水表控制", u"ActEditOriginalQry"},

    {B::MainMenu, u"NFC卡表", u"ActReadCard"},
    {B::MainMenu, u"NFC卡表", u"ActWriteCard"},
    {B::MainMenu, u"NFC卡表", u"ActCardSystemAdd"},

    {B::MainMenu, u"集中器管理", u"ActhubAdd"},
    {B::MainMenu, u"集中器管理", u"ActHubMange"},
    {B::MainMenu, u"集中器管理", u"ActHubClearRelation"},
    {B::MainMenu, u"集中器管理", u"ActHubDel"},

    {B::MainMenu, u"权限管理", u"ActGroupManage"},
    {B::MainMenu, u"权限管理", u"ActPasswordEdit"},

    {B::MainMenu, u"预付费管理", u"ActCharge"},
    {B::MainMenu, u"预付费管理", u"ActChargeQry"},
    {B::MainMenu, u"预付费管理", u"ActRefunds"},
    {B::MainMenu, u"预付费管理", u"ActPricingMode"},
    {B::MainMenu, u"预付费管理", u"-"},
    {B::MainMenu, u"预付费管理", u"ActChargeLog"},
    {B::MainMenu, u"预付费管理", u"ActUserChargeLog"},
    {B::MainMenu, u"预付费管理", u"ActAllChargeLog"},
    {B::MainMenu, u"预付费管理", u"-"},
    {B::MainMenu, u"预付费管理", u"ActChargeBatch"},

    {B::MainMenu, u"员工管理", u"ActStaffAdd"},
    {B::MainMenu, u"员工管理", u"ActStaffDel"},
    {B::MainMenu, u"员工管理", u"ActStaffEdit"},

    {B::MainMenu, u"查询统计", u"ActUseWater"},
    {B::MainMenu, u"查询统计", u"ActChargeSum"},
    {B::MainMenu, u"查询统计", u"ActExceptMeter"},
    {B::MainMenu, u"查询统计", u"ActPrintSetup"},
    {B::MainMenu, u"查询统计", u"ActDaySumLimit"},
    {B::MainMenu, u"查询统计", u"ActIntervalQry"},
    {B::MainMenu, u"查询统计", u"Actwaterbornefee"},

    {B::MainMenu, u"帮助", u"ActParamSet"},
    {B::MainMenu, u"帮助", u"ActCommCfg"},
    {B::MainMenu, u"帮助", u"ActAbout"},
    {B::MainMenu, u"帮助", u"-"},
    {B::MainMenu, u"帮助", u"ActExit"},

    // ---- tool bar
    {B::ToolBar, {}, u"ActImportMeter"},
    {B::ToolBar, {}, u"ActImportCustomer"},
    {B::ToolBar, {}, u"ActExportAreaData"},
    {B::ToolBar, {}, u"ActClear"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActImportLV"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActSelectImportLV"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActQuery"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActMultiSwith"},
    {B::ToolBar, {}, u"ActNoDataMeter"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActExceptMeter"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"ActNotifyLog"},
    {B::ToolBar, {}, u"Actmanualexceptlog"},
    {B::ToolBar, {}, u"-"},
    {B::ToolBar, {}, u"Actrefreshcustom"},

    // ---- customer list pop-up
    {B::CustomerPopup, u"写NFC卡", u"ActWriteCard"},
    {B::CustomerPopup, u"写NFC卡", u"ActWriteMoney"},
    {B::CustomerPopup, u"写NFC卡", u"ActReadCard"},
    {B::CustomerPopup, u"写NFC卡", u"ActCardSystemAdd"},
    {B::CustomerPopup, u"写NFC卡", u"ActAccount"},
    {B::CustomerPopup, u"写NFC卡", u"ActAccountCharge"},
    {B::CustomerPopup, u"写NFC卡", u"ActNFCOpADM"},
    {B::CustomerPopup, u"写NFC卡", u"ActNFCOp"},
    {B::CustomerPopup, {}, u"ActWriteBtCard"},
    {B::CustomerPopup, u"非NB命令", u"ActValveOpen"},
    {B::CustomerPopup, u"非NB命令", u"ActValveClose"},
    {B::CustomerPopup, u"非NB命令", u"ActRealCopy"},
    {B::CustomerPopup, u"非NB命令", u"ActEditOriginal"},
    {B::CustomerPopup, u"非NB命令", u"ActSetWaitTime"},
    {B::CustomerPopup, u"NB命令", u"ActValveOpenNB"},
    {B::CustomerPopup, u"NB命令", u"ActValveCloseNB"},
    {B::CustomerPopup, u"NB命令", u"ActRealCopyNB"},
    {B::CustomerPopup, u"NB命令", u"ActClearOffsetNB"},
    {B::CustomerPopup, u"NB命令", u"ActEditOriginalNB"},
    {B::CustomerPopup, u"NB命令", u"ActWriteSyscton"},
    {B::CustomerPopup, u"NB命令", u"ActSyscMoney"},
    {B::CustomerPopup, u"NB命令", u"ActSyscMoneyCfg"},
    {B::CustomerPopup, u"NB命令", u"ActCancelAutoClose"},
    {B::CustomerPopup, u"cat1命令", u"ActCat1OpenTip"},
    {B::CustomerPopup, u"cat1命令", u"ActCat1CloseTip"},
    {B::CustomerPopup, u"cat1命令", u"ActCat1Inits"},
    {B::CustomerPopup, {}, u"-"},
    {B::CustomerPopup, {}, u"ActWatermeterLog"},
    {B::CustomerPopup, {}, u"ActUseWater"},
    {B::CustomerPopup, {}, u"ActCustMonthTotal"},
    {B::CustomerPopup, {}, u"-"},
    {B::CustomerPopup, {}, u"ActExchangeMeter"},
    {B::CustomerPopup, {}, u"ActChangeMeterRecord"},
    {B::CustomerPopup, {}, u"ActWriteData"},
    {B::CustomerPopup, {}, u"ActExceptManualWrite"},
    {B::CustomerPopup, {}, u"ActCustomerManage"},
    {B::CustomerPopup, {}, u"-"},
    {B::CustomerPopup, {}, u"ActCharge"},
    {B::CustomerPopup, {}, u"ActPrint"},
    {B::CustomerPopup, {}, u"ActChargeLog"},
    {B::CustomerPopup, {}, u"-"},
    {B::CustomerPopup, {}, u"ActGetQrCode"},
    {B::CustomerPopup, {}, u"ActGetDTQrCode"},
    {B::CustomerPopup, u"选择", u"ActSelectAll"},
    {B::CustomerPopup, u"选择", u"ActUnselectAll"},
    {B::CustomerPopup, u"选择", u"ActSelectArea"},
    {B::CustomerPopup, u"选择", u"ActUnselectArea"},
    {B::CustomerPopup, u"选择", u"ActClearSelect"},
    {B::CustomerPopup, u"验收操作", u"ActCustomerCheck"},
    {B::CustomerPopup, u"验收操作", u"ActCustomerUnCheck"},
    {B::CustomerPopup, u"其他", u"ActRecalc"},
    {B::CustomerPopup, u"其他", u"ActBalanceCustomer"},
    {B::CustomerPopup, u"其他", u"ActExportAreaData"},
    {B::CustomerPopup, u"其他", u"Actrefreshcustom"},
    {B::CustomerPopup, u"其他", u"ActJzqSelect"},
    {B::CustomerPopup, u"其他", u"ActClearJzqRelete"},
    {B::CustomerPopup, u"其他", u"ActWMControlPad"},
    {B::CustomerPopup, u"其他", u"ActEditBilling"},
    {B::CustomerPopup, u"其他", u"ActSENDMSG"},
    {B::CustomerPopup, u"其他", u"ActSendwxmsg"},
    {B::CustomerPopup, u"其他", u"ActInitSingleTon"},
    {B::CustomerPopup, u"其他", u"ActSubWMManger"},
    {B::CustomerPopup, u"其他/中间库上传", u"Actuploadmiddle"},
    {B::CustomerPopup, u"其他/中间库上传", u"Actuploadmiddle2"},
    {B::CustomerPopup, u"其他/平台上传", u"ActJHNBWatermeter"},
    {B::CustomerPopup, u"其他/平台上传", u"ActJHUpUser"},
    {B::CustomerPopup, u"其他/平台上传", u"ActJHUserWatermeter"},
    {B::CustomerPopup, u"其他/平台上传", u"ActJHMeterReadingRecord"},
    {B::CustomerPopup, u"其他/平台上传", u"ActJHMeterDWater"},
    {B::CustomerPopup, u"其他", u"ActClearChargeID"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempDetail"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempTotal"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempHour"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempHourMax"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempHourMin"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempDayMax"},
    {B::CustomerPopup, u"压力温度", u"ActPressureTempDayMin"},
    {B::CustomerPopup, u"路灯", u"ActLightOpen"},
    {B::CustomerPopup, u"路灯", u"ActLightClose"},
    {B::CustomerPopup, u"路灯", u"ActLightCfg"},
    {B::CustomerPopup, u"NB其他", u"ActEditOffsetNB"},
    {B::CustomerPopup, u"NB其他", u"ActClearOriginal"},
    {B::CustomerPopup, u"NB其他", u"ActSetMeterCfg"},
    {B::CustomerPopup, u"NB其他", u"ActControlTipByParam"},
    {B::CustomerPopup, u"NB其他", u"ActPicGet"},
    {B::CustomerPopup, u"NB其他", u"ActPicQry"},
    {B::CustomerPopup, u"NB其他", u"ActGetImsi"},

    // ---- area tree pop-up
    {B::AreaTreePopup, {}, u"ActBuildAdd"},
    {B::AreaTreePopup, {}, u"ActHouseAdd", R::AreaOrBlockWithData},
    {B::AreaTreePopup, {}, u"ActBuildInfo", R::AreaOrBlockWithData},
    {B::AreaTreePopup, {}, u"ActBuildCheck", R::AreaOrBlockWithData},
    {B::AreaTreePopup, {}, u"ActRefreshbuild"},
    {B::AreaTreePopup, {}, u"-"},
    {B::AreaTreePopup, {}, u"ActDayTotal"},
    {B::AreaTreePopup, {}, u"ActAreaTotal"},
    {B::AreaTreePopup, {}, u"ActComparativeStatistics"},
    {B::AreaTreePopup, {}, u"ActSonAreaValidPercent", R::NotBlock},
    {B::AreaTreePopup, {}, u"ActSelfAreaValidPercent"},
    {B::AreaTreePopup, {}, u"ActPressureTempArea"},
    {B::AreaTreePopup, {}, u"-"},
    {B::AreaTreePopup, {}, u"ActPurchaseTotal"},
    {B::AreaTreePopup, {}, u"ActPurchaseTotalNoMoney"},

    // ---- concentrator tree pop-up
    {B::HubTreePopup, {}, u"ActHubMange", R::HubNode},
    {B::HubTreePopup, {}, u"ActHubDel", R::HubNode},
    {B::HubTreePopup, {}, u"ActHubClearRelation", R::HubNode},
    {B::HubTreePopup, {}, u"ActHubClearMonthAgo", R::HubNode},
    {B::HubTreePopup, {}, u"ActHubCheck", R::HubNode},
    {B::HubTreePopup, {}, u"-"},
    {B::HubTreePopup, {}, u"ActCollectorAdd", R::HubOrCollector},
    {B::HubTreePopup, {}, u"ActCollectorEdt", R::CollectorNode},
    {B::HubTreePopup, {}, u"ActCollectorDel", R::CollectorNode},
    {B::HubTreePopup, {}, u"ActCollectorWM", R::CollectorNode},
    {B::HubTreePopup, {}, u"-"},
    {B::HubTreePopup, {}, u"ActRefreshHub"},

    // ---- concentrator lists
    {B::HubMeterPopup, {}, u"ActExportAreaData"},
    {B::HubMeterPopup, {}, u"ActRefreshHub"},
    {B::HubMeterPopup, {}, u"ActReadByJzqID"},
    {B::HubListPopup, {}, u"ActExportJZQ"},
    {B::HubListPopup, {}, u"ActHubControlPad"},
    {B::HubListPopup, {}, u"ActRefreshLVHub"},

};

} // namespace

// The whole catalogue in declaration order, grouped by tag, with no copy made. The span points at
// a namespace-scope constexpr array, so it stays valid for the program's life.
std::span<const CommandDef> commands()
{
    return kCommands;
}

// Linear search over the catalogue, fine for a table of this size. The comparison is exact, with
// no case folding, so "Actuploadmiddle" and "ActUploadMiddle" are different names; "ActSelectAll"
// and "ActSDSelectAll" are separate entries.
const CommandDef* findCommand(QStringView name)
{
    for (const CommandDef& c : kCommands) {
        // Returns the first match, so if a name were listed twice the later entry would never be
        // found. The pointer refers into the static table, so callers may keep it.
        if (c.name == name) return &c;
    }
    // Also the result for placement items such as "-" or "@IconMode" and for an empty name.
    return nullptr;
}

// Every placement of every bar, in table order, with no copy made.
std::span<const Placement> placements()
{
    return kPlacements;
}

// Copies the rows for one bar, keeping table order. Example: Bar::HubListPopup yields three rows,
// ActExportJZQ, ActHubControlPad and ActRefreshLVHub; Bar::ToolBar yields 20 rows, seven of them
// "-". A bar with no rows gives an empty list.
QList<Placement> layout(Bar bar)
{
    QList<Placement> out;
    for (const Placement& p : kPlacements) {
        if (p.bar == bar) out << p;
    }
    return out;
}

// level and data count only when hasNode is true, except that NotBlock also depends on level alone
// through hasNode. The callers decide what the levels mean for each tree.
bool nodeRuleAllows(NodeRule rule, bool hasNode, int level, qint64 data)
{
    switch (rule) {
    case NodeRule::Always:
        return true;
    case NodeRule::AreaOrBlockWithData:
        // Needs a node at level 1 or 2 with nonzero data. Example: level 2 with data 0 is refused,
        // and level 1 with data 7 is allowed.
        return hasNode && (level == 1 || level == 2) && data != 0;
    case NodeRule::NotBlock:
        // Refuses only a node at level 2, so no node at all, or any other level, is allowed.
        return !(hasNode && level == 2);
    case NodeRule::HubNode:
        // A node at level 1 and nothing else.
        return hasNode && level == 1;
    case NodeRule::HubOrCollector:
        // Any positive level, so levels 1, 2 and deeper all pass; level 0 and no node are refused.
        return hasNode && level > 0;
    case NodeRule::CollectorNode:
        // A node at level 2 and nothing else.
        return hasNode && level == 2;
    }
    // Reached only for a value that none of the cases above matches; such a rule is allowed.
    return true;
}

} // namespace mainwindow
