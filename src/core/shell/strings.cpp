/*
 * Turns numeric ids and main-window command names into fixed Chinese display texts. Two constant
 * tables are built into hash maps on first use, each only once, by function-local statics. text()
 * looks up an id, authName() maps a permission index onto the id range AuthFirst..AuthLast, and
 * action() looks up a command's caption. actionNames() lists the command names in table order. An
 * unknown id or name always yields an empty string rather than an error.
 */
#include "shell/strings.h"

#include <QHash>

namespace Str {

namespace {

// One entry of the numbered table. text points at a string literal, so the entry stays valid for
// the whole run.
struct Numbered
{
    int id;
    const char16_t* text;
};

// The ids 9100..9111 name the same twelve groups as the group headings of kCaptions, in the same
// order, which is the order authName() relies on. Ids 20206..20213 share texts but stay separate
// keys, so each table column is still looked up by its own id. Texts with %1, %2 and %3 are
// templates that callers fill with QString::arg.
constexpr Numbered kNumbered[] = {
    {1001, u"确定"},
    {1002, u"取消"},
    {1020, u"系统提示"},
    {1031, u"程序已经在运行..."},
    {1038, u"未选择用户!"},

    {9100, u"权限管理"},
    {9101, u"用户管理"},
    {9102, u"水表管理"},
    {9103, u"抄表管理"},
    {9104, u"集中器管理"},
    {9105, u"充值管理"},
    {9106, u"其它管理"},
    {9107, u"换表"},
    {9108, u"数据修改"},
    {9109, u"验收"},
    {9110, u"异常处理"},
    {9111, u"退表"},

    {10100, u"用户："},
    {10101, u"密码："},
    {10102, u"公司："},
    {10103, u"保存用户名"},
    {10104, u"保存密码"},
    {10105, u"登录窗口"},

    {20205, u"所有总表"},
    // Titles that litre companies see instead of the ton titles: the reading
    // of the meter-exchange table and of the customer table, the current and
    // previous period use of the customer table, and the billed quantity of
    // the daily, day-total, reading-log and area-total tables.
    {20206, u"水表读数(升)"},
    {20207, u"水表读数(升)"},
    {20208, u"本期用水升数"},
    {20209, u"上期已用水升数"},
    {20210, u"计费升数"},
    {20211, u"计费升数"},
    {20212, u"计费升数"},
    {20213, u"计费升数"},

    {20300, u"用户名称:"},
    {20301, u"用户地址:"},
    {20302, u"身份证号码:"},
    {20303, u"电话号码:"},
    {20304, u"缴费编号:"},

    {90001, u"未选择用户"},
    {90002, u"数据错误"},
    {90003, u"未选择用户！"},

    {90301, u"网络或数据库错误！"},
    {90302, u"与数据库的连接中断，无法确认操作是否已经完成，请刷新后核对，不要重复操作！"},
    {90303, u"列表中重复出现的 %1 个用户只处理了一次。"},
    {90304, u"已完成的 %1 个用户已取消勾选，再次执行只处理其余的用户。"},
    {90305, u"充值金额较大：%1（%2 元），确定要充值吗？"},
    {90306, u"“%1”太长：最多 %2 个字符，现在有 %3 个字符！"},
    {90307, u"数据库繁忙，请稍后再试！"},
};

// One entry of the caption table: a command's object name and the text shown for it. Both point at
// literals.
struct Caption
{
    const char16_t* name;
    const char16_t* text;
};

// Captions of the main window's commands, grouped by permission index.
constexpr Caption kCaptions[] = {
    // 0 权限管理
    {u"ActBuildingManage", u"楼栋管理"},
    {u"ActUserManage", u"操作员管理"},
    {u"ActGroupManage", u"权限管理"},
    {u"ActStaffAdd", u"添加员工"},
    {u"ActStaffDel", u"删除员工"},
    {u"ActStaffEdit", u"修改员工"},
    {u"ActToolBar", u"工具栏"},
    {u"ActViewVillage", u"小区视图"},
    {u"ActViewHub", u"集中器视图"},
    {u"ActStatusBar", u"状态栏"},
    {u"ActViewToVillage", u"转到小区"},
    {u"ActFileReport", u"报表文件"},
    {u"ActImportMultiVillage", u"导入多个小区"},
    {u"ActVsReport", u"报表方式"},
    {u"ActVsIcon", u"图标方式"},
    {u"ActPayMeter", u"缴费水表"},
    {u"ActReportCenter", u"报表设计"},
    {u"ActWaterDetail", u"用水明细"},
    {u"ActRefreshLVHub", u"刷新"},
    {u"ActPowerPeriod", u"电量周期"},
    {u"ActPressureTempDetail", u"压力温度明细"},
    {u"ActPressureTempTotal", u"压力温度汇总"},
    {u"ActPressureTempHour", u"压力温度时统计"},
    {u"ActPressureTempHourMax", u"时最大值统计"},
    {u"ActPressureTempHourMin", u"时最小值统计"},
    {u"ActPressureTempDayMax", u"日最大值统计"},
    {u"ActPressureTempDayMin", u"日最小值统计"},
    {u"ActLightOpen", u"开灯"},
    {u"ActLightClose", u"关灯"},
    {u"ActLightCfg", u"路灯配置"},
    {u"ActHubClearMonthAgo", u"清除月前关系"},
    {u"ActExportDataByDate", u"选日导出用户数据..."},
    {u"ActSyncArea", u"同步小区列表"},
    {u"ActSDAddSelected", u"<"},
    {u"ActSdAddMuti", u"<<"},
    {u"ActSDDelSelected", u">"},
    {u"ActSdDelMuti", u">>"},
    {u"ActSDReLoad", u"重新加载"},
    {u"ActSDClearAll", u"清除所有关联表"},
    {u"ActSdCompare", u"关联汇总对比"},
    {u"ActSDMultiSwitch", u"多单切换"},
    {u"ActSDSelectAll", u"选择所有"},
    {u"ActSDUnSelectAll", u"反选所有"},
    {u"ActSDSelectArea", u"选择高亮区"},
    {u"ActSDUnSelectArea", u"反选高亮区"},
    {u"ActCollectorAdd", u"采集器添加"},
    {u"ActCollectorDel", u"采集器删除"},
    {u"ActCollectorEdt", u"采集器信息"},
    {u"ActCollectorWM", u"采集器表管理"},
    {u"ActUpdatePayPre", u"全公司预付费"},
    {u"ActUpdatePay", u"全公司后付费"},
    {u"ActSyncBalanceDate", u"初始化结算日期"},
    {u"ActGetImsi", u"获取IMSI"},
    {u"Actuploadmiddle2", u"上传测试中间库"},
    {u"ActJHUpUser", u"用户上传"},
    {u"ActJHNBWatermeter", u"设备信息上传"},
    {u"ActJHUserWatermeter", u"设备用户关联上传"},
    {u"ActJHMeterReadingRecord", u"表读数上传"},
    {u"ActJHMeterDWater", u"最近日统计数据上传"},
    {u"ActCommCfg", u"串口配置"},
    {u"Actwaterbornefee", u"污水费用"},
    {u"ActCat1OpenTip", u"开阀"},
    {u"ActCat1CloseTip", u"关阀"},
    {u"ActCat1Inits", u"修改底数"},
    {u"ActSendwxmsg", u"发送费用提醒公众号"},
    {u"ActImsiAll", u"获取全部设备IMSI"},
    {u"ActPurchaseTotal", u"购水统计分区"},
    {u"ActPurchaseTotalNoMoney", u"购水统计分区(不含补水)"},
    {u"ActReadCard", u"读卡"},
    {u"ActReadMoney", u"读第三方卡"},
    {u"ActAccountCharge", u"开户充值"},
    {u"ActAccount", u"开户"},
    {u"ActCardSystemAdd", u"系统开户"},
    {u"ActNFCOp", u"普通卡..."},
    {u"ActNFCOpADM", u"功能卡..."},

    // 1 用户管理
    {u"ActImportCustomer", u"导入用户"},
    {u"ActUpdateCustomer", u"更新用户"},
    {u"ActCustomerManage", u"用户管理"},
    {u"ActVillageManage", u"地址管理"},
    {u"ActMeterMaintain", u"水表维护"},
    {u"ActCustomerAdd", u"添加用户"},
    {u"ActNotifyLog", u"通知日志"},
    {u"ActBuildInfo", u"区域信息"},
    {u"ActBuildAdd", u"小区添加"},
    {u"ActExchChargeid", u"批量更新缴费编号"},
    {u"ActWXuntie", u"微信松绑"},
    {u"ActExchMacAddr", u"批量更换地址码"},
    {u"ActImportInitPeriodTon", u"导入初始周期读数"},
    {u"ActImportInitTon", u"批量同步读数"},
    {u"ActHouseAdd", u"楼栋添加"},
    {u"ActNBAdjustTon", u"调整NB读数"},
    {u"ActAdjustLimit", u"调整报警上限"},
    {u"ActInitSingleTon", u"初始周期原始数"},
    {u"Actuploadmiddle", u"上传中间库"},
    {u"ActClearChargeID", u"清除缴费编号"},
    {u"actupdateserialno", u"更新自定义编号"},

    // 2 水表管理
    {u"ActStoreManger", u"仓库管理"},
    {u"ActMeterManage", u"水表管理"},
    {u"ActMeterAdd", u"添加水表"},

    // 3 抄表管理
    {u"ActWriteMeterData", u"抄数导入"},
    {u"ActWriteReport", u"人工抄数报表"},
    {u"ActRealCopy", u"实际抄数"},
    {u"ActEditOriginal", u"修改底数"},
    {u"ActValveClose", u"关阀门"},
    {u"ActValveOpen", u"开阀门"},
    {u"ActValveOpenQry", u"选择开阀门"},
    {u"ActValveCloseQry", u"选择关阀门"},
    {u"ActRealCopyQry", u"选择实际抄数"},
    {u"ActEditOriginalQry", u"选择修改底数"},
    {u"ActWriteData", u"水表抄数"},
    {u"Actmanualexceptlog", u"异常日志"},
    {u"ActSetMeterCfg", u"设置水表配置"},
    {u"ActWMControlPad", u"设置水表参数"},
    {u"ActMeterReadCheck", u"抄表核查"},
    {u"ActMeterWriteLog", u"人工抄数日志"},
    {u"ActSetWaitTime", u"等待时间"},
    {u"ActReadByJzqID", u"当前集中器抄数"},
    {u"ActEditOriginalNB", u"直改底数"},
    {u"ActClearOriginal", u"初始化数据(NB_1TM)"},
    {u"ActControlTipByParam", u"带参数控制阀门"},
    {u"ActEditOffsetNB", u"修改调整值"},
    {u"ActMultiClearZero", u"批量清零"},
    {u"ActPicGet", u"获取图片(拍照水表专用)"},
    {u"ActPicQry", u"查看图片(拍照水表专用)"},
    {u"ActSubWMManger", u"子表管理"},
    {u"ActJzqSelect", u"关联集中器控制"},
    {u"ActValveOpenNB", u"开阀门"},
    {u"ActValveCloseNB", u"关阀门"},
    {u"ActRealCopyNB", u"实际抄数"},
    {u"ActClearOffsetNB", u"清除模块偏移"},
    {u"ActSyscMoney", u"同步第三方充值"},
    {u"ActSyscMoneyCfg", u"同步第三方金额配置"},
    {u"ActWriteMoney", u"写第三方卡"},
    {u"ActCancelAutoClose", u"取消自动关阀"},
    {u"ActWriteSyscton", u"写关阀数(部分水表支持)"},

    // 4 集中器管理
    {u"ActHubClearRelation", u"清除关系"},
    {u"ActHubDel", u"删除集中器"},
    {u"ActHubMange", u"集中器管理"},
    {u"ActhubAdd", u"添加集中器"},
    {u"ActExportJZQ", u"导出集中器数据"},
    {u"ActHubControlPad", u"修改集中器参数"},
    {u"ActHubCheck", u"集中器验收"},

    // 5 充值管理
    {u"ActPrint", u"充值打印"},
    {u"ActCharge", u"购水充值"},
    {u"ActPricingMode", u"价格方案"},
    {u"ActChargeLog", u"充值日志查询"},
    {u"ActChargeSum", u"购水统计"},
    {u"ActChargeQry", u"筛选充值"},
    {u"ActRefunds", u"退款"},
    {u"ActRecalc", u"重新计算余额"},
    {u"ActUserChargeLog", u"操作员收费查询"},
    {u"ActAllChargeLog", u"所有收费查询"},
    {u"ActEditBilling", u"修改最近结算"},
    {u"ActChargeBatch", u"批量充值"},
    {u"ActSENDMSG", u"发送费用提醒短信"},
    {u"ActWriteCard", u"充值写卡"},
    {u"ActWriteBtCard", u"写蓝牙卡"},

    // 6 其它管理
    {u"ActChangeMeterQry", u"操作日志"},
    {u"ActExportAreaData", u"导出数据"},
    {u"ActClearLog", u"清除日志"},

    // 7 换表
    {u"ActExchangeMeter", u"换表"},
    {u"ActClearJzqRelete", u"清除集中器关系"},
    {u"ActChangeMeterRecord", u"换表记录修改"},

    // 8 数据修改
    {u"ActImportMeter", u"导入水表"},
    {u"ActExportData", u"导出用户数据..."},
    {u"ActExportReport", u"导出数据并结算..."},
    {u"ActExportDataQry", u"查看导出数据..."},
    {u"ActExportBalData", u"导出结算数据..."},
    {u"ActBillingLog", u"结算日志查询"},
    {u"ActBalanceLog", u"结算日志..."},
    {u"ActBalanceCustomer", u"用户结算"},

    // 9 验收
    {u"ActBuildCheck", u"区域验收"},
    {u"ActCustomerCheck", u"验收"},
    {u"ActCustomerUnCheck", u"取消验收"},

    // 10 异常处理
    {u"ActExceptManualWrite", u"录入异常信息"},

    // 11 退表
    {u"ActCustomerDel", u"删除用户"},
    {u"ActReturnMeter", u"退表"},
    {u"ActReturnMultiMeter", u"退还多个表"},
    {u"ActReturnWMQuery", u"退表查询"},

    // 64 every operator
    {u"ActGetMeterModel", u"生成水表模板"},
    {u"ActGenCustomerModel", u"生成用户模板"},
    {u"ActGenWriteModel", u"生成录入模板"},
    {u"ActPasswordEdit", u"密码修改"},
    {u"ActAbout", u"关于系统"},
    {u"ActUICFGUser", u"用户界面"},
    {u"ActUICFGHub", u"集中器界面"},
    {u"ActUICFGMeter", u"集中器表界面"},
    {u"ActWatermeterLog", u"历史抄表数据"},
    {u"ActPrintSetup", u"报表中心"},
    {u"ActRefreshbuild", u"重新加载"},
    {u"ActRefreshHub", u"刷新"},
    {u"Actrefreshcustom", u"刷新选择"},
    {u"ActExit", u"退出"},
    {u"ActMultiSwith", u"多单切换"},
    {u"ActExceptMeter", u"异常水表"},
    {u"ActQuery", u"查询"},
    {u"ActSelectArea", u"选择高亮区"},
    {u"ActUnselectArea", u"反选高亮区"},
    {u"ActSelectAll", u"选择所有"},
    {u"ActUnselectAll", u"反选所有"},
    {u"ActNoDataMeter", u"无数据表"},
    {u"ActLocate", u"定位"},
    {u"ActUseWater", u"用水按日统计"},
    {u"ActDayTotal", u"用水按日统计"},
    {u"ActAreaTotal", u"用水按区域统计"},
    {u"ActParamSet", u"参数设置"},
    {u"ActComparativeStatistics", u"小区比较汇总"},
    {u"ActImportLV", u"导入列表"},
    {u"ActSelectImportLV", u"批量查询"},
    {u"ActClear", u"清除列表"},
    {u"ActClearSelect", u"清除选择"},
    {u"ActCustMonthTotal", u"用户月统计"},
    {u"ActPressureTempArea", u"区域压力温度"},
    {u"ActDaySumLimit", u"水量督查"},
    {u"ActSonAreaValidPercent", u"子区域有效表百分比"},
    {u"ActSelfAreaValidPercent", u"本区域有效表百分比"},
    {u"ActIntervalQry", u"间隔用水督查"},
    {u"ActGetQrCode", u"获取二维码"},
    {u"ActGetDTQrCode", u"获取三方二维码"},
};

// The lambda runs once, on the first call; C++ makes that first initialisation of the static
// thread-safe. If two entries shared an id, insert would keep the later text.
const QHash<int, QString>& numbered()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> h;
        for (const Numbered& n : kNumbered)
            h.insert(n.id, QString::fromUtf16(n.text));
        return h;
    }();
    return table;
}

// Built like numbered(), but keyed by command name; the keys are compared case-sensitively.
const QHash<QString, QString>& captions()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> h;
        for (const Caption& c : kCaptions)
            h.insert(QString::fromUtf16(c.name), QString::fromUtf16(c.text));
        return h;
    }();
    return table;
}

} // namespace

// value() returns an empty QString for an id not in the table (text(1) is empty), so a caller
// cannot tell a missing id from an empty text.
QString text(int id)
{
    return numbered().value(id);
}

// The index is checked against the width of the range, not against the ids. Index 0 gives
// text(AuthFirst); a negative index or one past AuthLast - AuthFirst returns empty without a
// lookup.
QString authName(int index)
{
    if (index < 0 || index > AuthLast - AuthFirst) return {};
    return text(AuthFirst + index);
}

// The view is turned into a QString for the lookup. Matching is exact: "actupdateserialno" is
// stored in lower case, so asking for "ActUpdateSerialNo" returns an empty string.
QString action(QStringView actName)
{
    return captions().value(actName.toString());
}

// Read straight from kCaptions rather than from the hash, so the names keep the table order,
// grouped by permission index, which a QHash does not keep. A new list is built on each call.
QStringList actionNames()
{
    QStringList names;
    // The size of the table is known, so the list is sized once instead of growing entry by entry.
    names.reserve(int(std::size(kCaptions)));
    for (const Caption& c : kCaptions)
        names << QString::fromUtf16(c.name);
    return names;
}

} // namespace Str
