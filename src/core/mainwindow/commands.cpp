#include "mainwindow/commands.h"

namespace mainwindow {

namespace {

// Name, permission index, implemented, no behaviour.
constexpr CommandDef kCommands[] = {
    // 0 权限管理
    {u"ActBuildingManage", 0},
    {u"ActUserManage", 0, false, true},
    {u"ActGroupManage", 0},
    {u"ActStaffAdd", 0, false, true},
    {u"ActStaffDel", 0, false, true},
    {u"ActStaffEdit", 0, false, true},
    {u"ActToolBar", 0, false, true},
    {u"ActViewVillage", 0, false, true},
    {u"ActViewHub", 0, false, true},
    {u"ActStatusBar", 0, false, true},
    {u"ActViewToVillage", 0, false, true},
    {u"ActFileReport", 0, false, true},
    {u"ActImportMultiVillage", 0, false, true},
    {u"ActVsReport", 0, false, true},
    {u"ActVsIcon", 0, false, true},
    {u"ActPayMeter", 0, false, true},
    {u"ActReportCenter", 0, false, true},
    {u"ActWaterDetail", 0},
    {u"ActRefreshLVHub", 0, true},
    {u"ActPowerPeriod", 0},
    {u"ActPressureTempDetail", 0},
    {u"ActPressureTempTotal", 0},
    {u"ActPressureTempHour", 0},
    {u"ActPressureTempHourMax", 0},
    {u"ActPressureTempHourMin", 0},
    {u"ActPressureTempDayMax", 0},
    {u"ActPressureTempDayMin", 0},
    {u"ActLightOpen", 0},
    {u"ActLightClose", 0},
    {u"ActLightCfg", 0},
    {u"ActHubClearMonthAgo", 0},
    {u"ActExportDataByDate", 0},
    {u"ActSyncArea", 0, true},
    {u"ActSDAddSelected", 0, true},
    {u"ActSdAddMuti", 0, true},
    {u"ActSDDelSelected", 0, true},
    {u"ActSdDelMuti", 0, true},
    {u"ActSDReLoad", 0, true},
    {u"ActSDClearAll", 0, true},
    {u"ActSdCompare", 0},
    {u"ActSDMultiSwitch", 0, true},
    {u"ActSDSelectAll", 0, true},
    {u"ActSDUnSelectAll", 0, true},
    {u"ActSDSelectArea", 0, true},
    {u"ActSDUnSelectArea", 0, true},
    {u"ActCollectorAdd", 0},
    {u"ActCollectorDel", 0},
    {u"ActCollectorEdt", 0},
    {u"ActCollectorWM", 0},
    {u"ActUpdatePayPre", 0},
    {u"ActUpdatePay", 0},
    {u"ActSyncBalanceDate", 0},
    {u"ActGetImsi", 0},
    {u"Actuploadmiddle2", 0},
    {u"ActJHUpUser", 0},
    {u"ActJHNBWatermeter", 0},
    {u"ActJHUserWatermeter", 0},
    {u"ActJHMeterReadingRecord", 0},
    {u"ActJHMeterDWater", 0},
    {u"ActCommCfg", 0},
    {u"Actwaterbornefee", 0},
    {u"ActCat1OpenTip", 0},
    {u"ActCat1CloseTip", 0},
    {u"ActCat1Inits", 0},
    {u"ActSendwxmsg", 0},
    {u"ActImsiAll", 0},
    {u"ActPurchaseTotal", 0},
    {u"ActPurchaseTotalNoMoney", 0},
    {u"ActReadCard", 0},
    {u"ActReadMoney", 0},
    {u"ActAccountCharge", 0},
    {u"ActAccount", 0},
    {u"ActCardSystemAdd", 0, true},
    {u"ActNFCOp", 0},
    {u"ActNFCOpADM", 0},

    // 1 用户管理
    {u"ActImportCustomer", 1},
    {u"ActUpdateCustomer", 1, true},
    {u"ActCustomerManage", 1, true},
    {u"ActVillageManage", 1},
    {u"ActMeterMaintain", 1},
    {u"ActCustomerAdd", 1, true},
    {u"ActNotifyLog", 1},
    {u"ActBuildInfo", 1},
    {u"ActBuildAdd", 1},
    {u"ActExchChargeid", 1},
    {u"ActWXuntie", 1},
    {u"ActExchMacAddr", 1},
    {u"ActImportInitPeriodTon", 1},
    {u"ActImportInitTon", 1},
    {u"ActHouseAdd", 1},
    {u"ActNBAdjustTon", 1},
    {u"ActAdjustLimit", 1},
    {u"ActInitSingleTon", 1},
    {u"Actuploadmiddle", 1},
    {u"ActClearChargeID", 1, true},
    {u"actupdateserialno", 1},

    // 2 水表管理
    {u"ActStoreManger", 2},
    {u"ActMeterManage", 2},
    {u"ActMeterAdd", 2},

    // 3 抄表管理
    {u"ActWriteMeterData", 3},
    {u"ActWriteReport", 3},
    {u"ActRealCopy", 3, true},
    {u"ActEditOriginal", 3, true},
    {u"ActValveClose", 3, true},
    {u"ActValveOpen", 3, true},
    {u"ActValveOpenQry", 3, true},
    {u"ActValveCloseQry", 3, true},
    {u"ActRealCopyQry", 3, true},
    {u"ActEditOriginalQry", 3, true},
    {u"ActWriteData", 3},
    {u"Actmanualexceptlog", 3},
    {u"ActSetMeterCfg", 3},
    {u"ActWMControlPad", 3},
    {u"ActMeterReadCheck", 3},
    {u"ActMeterWriteLog", 3},
    {u"ActSetWaitTime", 3, true},
    {u"ActReadByJzqID", 3},
    {u"ActEditOriginalNB", 3, true},
    {u"ActClearOriginal", 3, true},
    {u"ActControlTipByParam", 3},
    {u"ActEditOffsetNB", 3},
    {u"ActMultiClearZero", 3},
    {u"ActPicGet", 3},
    {u"ActPicQry", 3},
    {u"ActSubWMManger", 3},
    {u"ActJzqSelect", 3},
    {u"ActValveOpenNB", 3, true},
    {u"ActValveCloseNB", 3, true},
    {u"ActRealCopyNB", 3, true},
    {u"ActClearOffsetNB", 3, true},
    {u"ActSyscMoney", 3, true},
    {u"ActSyscMoneyCfg", 3, true},
    {u"ActWriteMoney", 3},
    {u"ActCancelAutoClose", 3, true},
    {u"ActWriteSyscton", 3, true},

    // 4 集中器管理
    {u"ActHubClearRelation", 4},
    {u"ActHubDel", 4},
    {u"ActHubMange", 4},
    {u"ActhubAdd", 4},
    {u"ActExportJZQ", 4},
    {u"ActHubControlPad", 4},
    {u"ActHubCheck", 4},

    // 5 充值管理
    {u"ActPrint", 5, true},
    {u"ActCharge", 5, true},
    {u"ActPricingMode", 5, true},
    {u"ActChargeLog", 5},
    {u"ActChargeSum", 5},
    {u"ActChargeQry", 5, true},
    {u"ActRefunds", 5},
    {u"ActRecalc", 5},
    {u"ActUserChargeLog", 5},
    {u"ActAllChargeLog", 5},
    {u"ActEditBilling", 5},
    {u"ActChargeBatch", 5},
    {u"ActSENDMSG", 5},
    {u"ActWriteCard", 5},
    {u"ActWriteBtCard", 5},

    // 6 其它管理
    {u"ActChangeMeterQry", 6},
    {u"ActExportAreaData", 6},
    {u"ActClearLog", 6},

    // 7 换表
    {u"ActExchangeMeter", 7},
    {u"ActClearJzqRelete", 7},
    {u"ActChangeMeterRecord", 7},

    // 8 数据修改
    {u"ActImportMeter", 8},
    {u"ActExportData", 8},
    {u"ActExportReport", 8},
    {u"ActExportDataQry", 8},
    {u"ActExportBalData", 8},
    {u"ActBillingLog", 8},
    {u"ActBalanceLog", 8},
    {u"ActBalanceCustomer", 8},

    // 9 验收
    {u"ActBuildCheck", 9},
    {u"ActCustomerCheck", 9},
    {u"ActCustomerUnCheck", 9},

    // 10 异常处理
    {u"ActExceptManualWrite", 10},

    // 11 退表
    {u"ActCustomerDel", 11, true},
    {u"ActReturnMeter", 11},
    {u"ActReturnMultiMeter", 11},
    {u"ActReturnWMQuery", 11},

    // 64 every operator
    {u"ActGetMeterModel", 64},
    {u"ActGenCustomerModel", 64},
    {u"ActGenWriteModel", 64},
    {u"ActPasswordEdit", 64},
    {u"ActAbout", 64},
    {u"ActUICFGUser", 64, true},
    {u"ActUICFGHub", 64, true},
    {u"ActUICFGMeter", 64, true},
    {u"ActWatermeterLog", 64},
    {u"ActPrintSetup", 64, true},
    {u"ActRefreshbuild", 64, true},
    {u"ActRefreshHub", 64, true},
    {u"Actrefreshcustom", 64, true},
    {u"ActExit", 64, true},
    {u"ActMultiSwith", 64, true},
    {u"ActExceptMeter", 64},
    {u"ActQuery", 64, true},
    {u"ActSelectArea", 64, true},
    {u"ActUnselectArea", 64, true},
    {u"ActSelectAll", 64, true},
    {u"ActUnselectAll", 64, true},
    {u"ActNoDataMeter", 64},
    {u"ActLocate", 64, true},
    {u"ActUseWater", 64},
    {u"ActDayTotal", 64},
    {u"ActAreaTotal", 64},
    {u"ActParamSet", 64},
    {u"ActComparativeStatistics", 64},
    {u"ActImportLV", 64, true},
    {u"ActSelectImportLV", 64, true},
    {u"ActClear", 64, true},
    {u"ActClearSelect", 64, true},
    {u"ActCustMonthTotal", 64},
    {u"ActPressureTempArea", 64},
    {u"ActDaySumLimit", 64},
    {u"ActSonAreaValidPercent", 64},
    {u"ActSelfAreaValidPercent", 64},
    {u"ActIntervalQry", 64},
    {u"ActGetQrCode", 64},
    {u"ActGetDTQrCode", 64},
};

using B = Bar;
using R = NodeRule;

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

std::span<const CommandDef> commands()
{
    return kCommands;
}

const CommandDef* findCommand(QStringView name)
{
    for (const CommandDef& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::span<const Placement> placements()
{
    return kPlacements;
}

QList<Placement> layout(Bar bar)
{
    QList<Placement> out;
    for (const Placement& p : kPlacements) {
        if (p.bar == bar) out << p;
    }
    return out;
}

bool nodeRuleAllows(NodeRule rule, bool hasNode, int level, qint64 data)
{
    switch (rule) {
    case NodeRule::Always:
        return true;
    case NodeRule::AreaOrBlockWithData:
        return hasNode && (level == 1 || level == 2) && data != 0;
    case NodeRule::NotBlock:
        return !(hasNode && level == 2);
    case NodeRule::HubNode:
        return hasNode && level == 1;
    case NodeRule::HubOrCollector:
        return hasNode && level > 0;
    case NodeRule::CollectorNode:
        return hasNode && level == 2;
    }
    return true;
}

} // namespace mainwindow
