/*
 * Defines the column tables and the small code-text lists that the header declares, all as
 * constant arrays with static storage. Each ColumnDef array is wrapped in a named ColumnTable
 * whose span views that array. Accessor functions hand out references to those tables, so callers
 * share them and never own them. Code kinds 1 to 10 go through codeKind to a CodeKind entry, and
 * codetextView, getcodetext, getcodevalue and codetexts all use that one lookup. Any other kind,
 * including the id kinds 101 to 103, gives an empty result or -1. A column's contentindex is the
 * kind that callers pass to these functions.
 */
#include "shell/columns.h"

#include <QStringList>
#include <array>

namespace shell {

namespace {

// One code kind: its texts in value order, where a text's position is the value it stands for,
// plus the position shown for values outside that range.
struct CodeKind
{
    // Views one of the constexpr arrays below, so the texts outlive every caller of codetextView.
    // Its size bounds the valid values; for example, three texts accept 0, 1 and 2.
    std::span<const QStringView> texts;
    // Must be below texts.size(), because codetextView indexes with it without a range test. The
    // entries in kKinds use 0, 1 and 3, and each lies within its own list.
    int fallback; // index of the text shown for values outside the list
};

// Kind 1, where position is the stored value: 0 gives the first text and 1 the second. The
// is_check, isvalid, has_switch and isdealed columns carry this kind.
constexpr QStringView kYesNo[] = {u"否", u"是"};
// Kind 2, used by every switch_status column in the tables below; its values run from 0 to 2.
constexpr QStringView kValve[] = {u"关闭", u"不到位", u"开启"};
// Kind 3. Its fallback is index 1, so a value of -1 or 7 shows the second text rather than the
// first.
constexpr QStringView kCycle[] = {u"无", u"月", u"年"};
// Kind 4, used by the customer table's payment_type column; its values run from 0 to 4.
constexpr QStringView kPayment[] = {u"后付费用户", u"预付费用户", u"预付费用户二", u"预付费用户三",
                                    u"预付费用户四"};
// Kind 5, used by the area table's read_freq column; its values run from 0 to 3.
constexpr QStringView kReadFreq[] = {u"月月抄", u"单月抄", u"双月抄", u"验收中"};
// Kind 6; its values run from 0 to 2, with fallback 0.
constexpr QStringView kMeterType[] = {u"普通", u"小区总表", u"其他"};
// Kind 7; six texts cover the values 0 to 5.
constexpr QStringView kReadRhythm[] = {u"无", u"月月抄", u"单月抄", u"双月抄", u"季度抄", u"年抄"};
// Kind 8, used by the payment log's paystyle column. Its fallback is index 3, so a value of 6 or
// -1 shows the fourth text, not the first.
constexpr QStringView kPayStyle[] = {u"现金", u"扫码", u"微信", u"其他", u"其二", u"补水"};
// Kind 9, used by the customer table's reserve1 column; its values are 0 and 1.
constexpr QStringView kInvoice[] = {u"无", u"集中开票标示"};
// Kind 10; its values run from 0 to 2.
constexpr QStringView kSettleState[] = {u"录入", u"开始", u"完成"};

// Kind 3 falls back to 月 and kind 8 to 其他, not to their first texts.
const std::array<CodeKind, kCodeKindLast> kKinds = {{
    {kYesNo, 0},
    {kValve, 0},
    {kCycle, 1},
    {kPayment, 0},
    {kReadFreq, 0},
    {kMeterType, 0},
    {kReadRhythm, 0},
    {kPayStyle, 3},
    {kInvoice, 0},
    {kSettleState, 0},
}};

// Kinds are 1-based while kKinds is 0-based, so kind 1 reads kKinds[0] and kind 10 reads
// kKinds[9]. The range test runs before the subtraction and cast, so nothing wraps. Zero, negative
// kinds and anything above kCodeKindLast, including 101 to 103, give nullptr, which every caller
// below checks before use.
const CodeKind* codeKind(int kind)
{
    return kind >= 1 && kind <= kCodeKindLast ? &kKinds[size_t(kind - 1)] : nullptr;
}

using F = FieldType;

// Default widths in pixels.
constexpr int W = 150;  // ordinary text and dates
constexpr int WN = 90;  // short numbers
constexpr int WL = 200; // long texts

// clang-format off
constexpr ColumnDef kCustomer[] = {
    {u"name",             u"用户名称",       {}, F::Text,     W,  0},
    {u"charge_id",        u"缴费编号",       {}, F::Text,     W,  0},
    {u"watermeter_logic", u"水表地址码",     {}, F::Text,     W,  0},
    {u"rssi",             u"信号",           {}, F::Integer,  WN, 0},
    {u"meter_reader_no",  u"抄表序号",       {}, F::Text,     WN, 0},
    {u"ton",              u"水表读数(吨)",   u"水表读数(升)",   F::Real, 110, 0, true},
    {u"payment_ton",      u"本期用水吨数",   u"本期用水升数",   F::Real, 110, 0, true},
    {u"month_start_ton",  u"上期已用水吨数", u"上期已用水升数", F::Real, 110, 0, true},
    {u"last_ton",         u"上次抄表数",     {}, F::Real,     110, 0, true},
    {u"last_ton_date",    u"上次抄表日期",   {}, F::Date,     110, 0},
    {u"building_name",    u"小区名称",       {}, F::Text,     W,  0},
    {u"house_name",       u"楼栋名称",       {}, F::Text,     W,  0},
    {u"cardnumber",       u"身份证号码",     {}, F::Text,     W,  0},
    {u"mobile",           u"手机",           {}, F::Text,     110, 0},
    {u"phone",            u"固定电话",       {}, F::Text,     110, 0},
    {u"address",          u"用户地址",       {}, F::Text,     WL, 0},
    {u"email",            u"EMAIL",          {}, F::Text,     W,  0},
    {u"buildtime",        u"立户时间",       {}, F::DateTime, W,  0},
    {u"inserttime",       u"安装时间",       {}, F::DateTime, W,  0},
    {u"is_check",         u"是否验收",       {}, F::Integer,  WN, 1},
    {u"checkman",         u"验收员",         {}, F::Text,     WN, 0},
    {u"checktime",        u"验收日期",       {}, F::DateTime, W,  0},
    {u"has_switch",       u"支持阀控",       {}, F::Integer,  WN, 1},
    {u"switch_status",    u"阀门状态",       {}, F::Integer,  WN, 2},
    {u"caliber",          u"水表口径",       {}, F::Integer,  WN, 0},
    {u"rate",             u"水表倍率",       {}, F::Integer,  WN, 0},
    {u"change_times",     u"换表次数",       {}, F::Integer,  WN, 0},
    {u"install_position", u"安装位置",       {}, F::Text,     W,  0},
    {u"memo",             u"备注信息",       {}, F::Text,     WL, 0},
    {u"node_updatetime",  u"最后更新时间",   {}, F::DateTime, W,  0},
    {u"addtime",          u"创建时间",       {}, F::DateTime, W,  0},
    {u"name2",            u"联系人二",       {}, F::Text,     W,  0},
    {u"cardnumber2",      u"身份证二",       {}, F::Text,     W,  0},
    {u"mobile2",          u"手机二",         {}, F::Text,     110, 0},
    {u"save_money",       u"剩余金额",       {}, F::Real,     WN, 0},
    {u"payment_type",     u"计费类型",       {}, F::Integer,  110, 4},
    {u"auto_updatetime",  u"上期结算时间",   {}, F::DateTime, W,  0},
    {u"curperiodmoney",   u"周期消费金额",   {}, F::Real,     WN, 0},
    {u"curperiodcharge",  u"最后充值金额",   {}, F::Real,     WN, 0},
    {u"wwpaccountid",     u"微信公众号id",   {}, F::Text,     W,  0},
    {u"lastreaddata",     u"水表读数",       {}, F::Real,     WN, 0},
    {u"flowlimitalarm",   u"报警流量",       {}, F::Integer,  WN, 0},
    {u"reserve1",         u"其他1",          {}, F::Integer,  110, 9},
    {u"basetable_id",     u"基表编号",       {}, F::Text,     W,  0},
    {u"persons",          u"统计人数",       {}, F::Integer,  WN, 0},
    {u"version",          u"版本",           {}, F::Text,     WN, 0},
    {u"serialno",         u"自定义编号",     {}, F::Text,     W,  0},
    {u"payments_id",      u"价格方案",       {}, F::Integer,  110, kPriceSchemeIdKind},
    {u"sumcharge",        u"充值总额",       {}, F::Real,     WN, 0},
};

// Meters of a hub or collector. The ton column has no litre title, so its header stays the same in
// both modes, but its reading flag still marks it for unit scaling.
constexpr ColumnDef kMeter[] = {
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     W,  0},
    {u"ton",              u"水表读数",     {}, F::Real,     110, 0, true},
    {u"waittime",         u"上报周期",     {}, F::Integer,  WN, 0},
    {u"battery",          u"电池电量",     {}, F::Integer,  WN, 0},
    {u"switch_status",    u"阀门状态",     {}, F::Integer,  WN, 2},
    {u"node_updatetime",  u"最后通讯时间", {}, F::DateTime, W,  0},
    {u"mac_addr",         u"物理地址",     {}, F::Text,     W,  0},
    {u"rssi",             u"信号强度",     {}, F::Integer,  WN, 0},
};

// Hub rows. The index column is the running number that isIndex() detects, and the short radio and
// cell fields set widths such as 60 and 80 inline instead of using W or WN.
constexpr ColumnDef kHub[] = {
    {u"index",           u"序列号",       {}, F::Integer,  70, 0},
    {u"id",              u"ID",           {}, F::Integer,  70, 0},
    {u"mac_addr",        u"物理地址",     {}, F::Text,     W,  0},
    {u"rssi",            u"信号强度",     {}, F::Integer,  WN, 0},
    {u"msg_count_max",   u"上传队列",     {}, F::Integer,  WN, 0},
    {u"uart_msg_count",  u"下传队列",     {}, F::Integer,  WN, 0},
    {u"voltage",         u"电池电压",     {}, F::Real,     WN, 0},
    {u"addtime",         u"创建时间",     {}, F::DateTime, W,  0},
    {u"node_updatetime", u"最后通讯时间", {}, F::DateTime, W,  0},
    {u"alias",           u"名称",         {}, F::Text,     W,  0},
    {u"install_pos",     u"安装位置",     {}, F::Text,     W,  0},
    {u"phonenumber",     u"卡号",         {}, F::Text,     W,  0},
    {u"charge_start",    u"开卡日期",     {}, F::Date,     110, 0},
    {u"charge_end",      u"结束日期",     {}, F::Date,     110, 0},
    {u"iccid",           u"ICCID",        {}, F::Text,     180, 0},
    {u"memo",            u"备注信息",     {}, F::Text,     WL, 0},
    {u"freq_rx",         u"接收频率",     {}, F::Integer,  WN, 0},
    {u"freq_tx",         u"发送频率",     {}, F::Integer,  WN, 0},
    {u"bw",              u"BW",           {}, F::Integer,  60, 0},
    {u"factor",          u"FACTOR",       {}, F::Integer,  60, 0},
    {u"preamble",        u"PREAMBLE",     {}, F::Integer,  80, 0},
    {u"mcc",             u"MCC",          {}, F::Integer,  60, 0},
    {u"mnc",             u"MNC",          {}, F::Integer,  60, 0},
    {u"lac",             u"LAC",          {}, F::Integer,  80, 0},
    {u"cell_id",         u"CELL",         {}, F::Integer,  80, 0},
};

// Day summary for one meter. tons carries the tons flag (already in tons, times 1000 in litre
// mode), while startton and endton carry the reading flag, so one row holds quantities marked for
// two different conversions.
constexpr ColumnDef kDay[] = {
    {u"index",         u"序列号",     {}, F::Integer, 70, 0},
    {u"meter_macaddr", u"水表地址码", {}, F::Text,    W,  0},
    {u"tons",          u"计费吨数",   u"计费升数", F::Real, WN, 0, false, true},
    {u"startton",      u"当天前读数", {}, F::Real,    120, 0, true},
    {u"endton",        u"当天新读数", {}, F::Real,    120, 0, true},
    {u"usedate",       u"抄数日期",   {}, F::Date,    110, 0},
    {u"name",          u"用户名称",   {}, F::Text,    W,  0},
    {u"charge_id",     u"缴费编号",   {}, F::Text,    W,  0},
};

// Per-upload log of one meter. freq_rx, freq_tx and alias share field names with the hub table but
// have other titles here, because titles belong to the table rather than to the field.
constexpr ColumnDef kReadingLog[] = {
    {u"index",           u"序列号",           {}, F::Integer,  70, 0},
    {u"ton",             u"水表读数",         {}, F::Real,     110, 0, true},
    {u"freq_rx",         u"频率收/压力",      {}, F::Integer,  WN, 0},
    {u"freq_tx",         u"频率发/电量/温度", {}, F::Integer,  120, 0},
    {u"switch_status",   u"阀门状态",         {}, F::Integer,  WN, 2},
    {u"battery",         u"电池状态",         {}, F::Integer,  WN, 0},
    {u"rssi",            u"信号",             {}, F::Integer,  WN, 0},
    {u"pin_status",      u"PIN状态",          {}, F::Integer,  WN, 0},
    {u"node_updatetime", u"更新时间",         {}, F::DateTime, W,  0},
    {u"alias",           u"服务器",           {}, F::Text,     W,  0},
};

// Meter change log. Unlike the other tables, its index column uses the default width W instead of
// 70, and its instruction, time and reason columns take 300 pixels each.
constexpr ColumnDef kMeterChange[] = {
    {u"index",            u"序列号",     {}, F::Integer,  W,   0},
    {u"charge_id",        u"缴费编号",   {}, F::Text,     W,   0},
    {u"name",             u"用户名称",   {}, F::Text,     W,   0},
    {u"watermeter_logic", u"当前地址码", {}, F::Text,     W,   0},
    {u"ctrlinfo",         u"操作指令",   {}, F::Text,     300, 0},
    {u"ctrltime",         u"更新时间",   {}, F::DateTime, 300, 0},
    {u"ctrluser",         u"操作员",     {}, F::Text,     W,   0},
    {u"memo",             u"更换原因",   {}, F::Text,     300, 0},
};

// Areas. read_freq shows kind 5 texts, while isvalid and is_check show kind 1 texts. The id column
// comes after these, so its tag is 5.
constexpr ColumnDef kArea[] = {
    {u"name",      u"小区名称", {}, F::Text,     W,  0},
    {u"address",   u"小区地址", {}, F::Text,     WL, 0},
    {u"read_freq", u"抄表频率", {}, F::Integer,  WN, 5},
    {u"region",    u"抄表区域", {}, F::Text,     WN, 0},
    {u"isvalid",   u"是否有效", {}, F::Integer,  WN, 1},
    {u"id",        u"索引",     {}, F::Integer,  70, 0},
    {u"is_check",  u"是否验收", {}, F::Integer,  WN, 1},
    {u"checktime", u"验收日期", {}, F::DateTime, W,  0},
    {u"checkman",  u"验收人",   {}, F::Text,     WN, 0},
};

// Blocks carry the same validity and check fields as areas, with the same kinds, but have no id
// column.
constexpr ColumnDef kBlock[] = {
    {u"name",      u"楼栋名称", {}, F::Text,     W,  0},
    {u"isvalid",   u"是否有效", {}, F::Integer,  WN, 1},
    {u"is_check",  u"是否验收", {}, F::Integer,  WN, 1},
    {u"checktime", u"验收日期", {}, F::DateTime, W,  0},
    {u"checkman",  u"验收人",   {}, F::Text,     WN, 0},
};
// Top-up records. id is a plain Integer placed next to the running index, so indexOf("index")
// returns 0 and indexOf("id") returns 1; paystyle is shown through kind 8.
constexpr ColumnDef kPaymentLog[] = {
    {u"index",           u"序列号",   {}, F::Integer,  70, 0},
    {u"id",              u"流水号",   {}, F::Integer,  WN, 0},
    {u"name",            u"用户名称", {}, F::Text,     W,  0},
    {u"change_money",    u"购水金额", {}, F::Real,     WN, 0},
    {u"paystyle",        u"付款方式", {}, F::Integer,  WN, 8},
    {u"save_money",      u"购前金额", {}, F::Real,     WN, 0},
    {u"change_ton",      u"购水量",   {}, F::Real,     WN, 0},
    {u"change_datetime", u"充值时间", {}, F::DateTime, W,  0},
    {u"charge_id",       u"缴费编号", {}, F::Text,     W,  0},
    {u"mobile",          u"手机号",   {}, F::Text,     110, 0},
    {u"address",         u"住址",     {}, F::Text,     WL, 0},
    {u"nickname",        u"缴费区域", {}, F::Text,     W,  0},
    {u"trade_no",        u"交易码",   {}, F::Text,     W,  0},
    {u"memo",            u"原因",     {}, F::Text,     W,  0},
    {u"username",        u"操作员",   {}, F::Text,     WN, 0},
};

// Reading exceptions use explicit pixel widths instead of W, WN and WL. lastreaddata, reserve1 and
// realreaddata are typed Integer and carry no reading flag.
constexpr ColumnDef kManualExcept[] = {
    {u"name",             u"用户名称",     {}, F::Text,     150, 0},
    {u"charge_id",        u"缴费编号",     {}, F::Text,     150, 0},
    {u"lastreaddata",     u"水表读数",     {}, F::Integer,  100, 0},
    {u"lasttime",         u"最后更新时间", {}, F::DateTime, 250, 0},
    {u"realdate",         u"待核抄数日期", {}, F::Date,     150, 0},
    {u"reserve1",         u"待核抄数",     {}, F::Integer,  100, 0},
    {u"reason",           u"原因",         {}, F::Text,     250, 0},
    {u"ctrluser",         u"录入员",       {}, F::Text,     120, 0},
    {u"realreaddata",     u"实际读数",     {}, F::Integer,  100, 0},
    {u"isdealed",         u"已处理",       {}, F::Integer,  100, 1},
    {u"dealdate",         u"处理日期",     {}, F::Date,     150, 0},
    {u"dealuser",         u"处理者",       {}, F::Text,     120, 0},
    {u"dealcontent",      u"处理内容",     {}, F::Text,     250, 0},
    {u"writedealuser",    u"处理录入员",   {}, F::Text,     150, 0},
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     150, 0},
    {u"address",          u"用户地址",     {}, F::Text,     150, 0},
    {u"mobile",           u"手机",         {}, F::Text,     150, 0},
    {u"writetime",        u"录入时间",     {}, F::Date,     150, 0},
    {u"install_position", u"安装位置",     {}, F::Text,     150, 0},
    {u"meter_reader_no",  u"抄表序号",     {}, F::Text,     150, 0},
};

// Records.
constexpr ColumnDef kNoData[] = {
    {u"name",             u"用户名称",     {}, F::Text,     W,   0},
    {u"node_updatetime",  u"最后更新时间", {}, F::DateTime, W,   0},
    {u"charge_id",        u"缴费编号",     {}, F::Text,     W,   0},
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     W,   0},
    {u"address",          u"用户地址",     {}, F::Text,     WL,  0},
    {u"building_name",    u"小区名称",     {}, F::Text,     W,   0},
    {u"house_name",       u"楼栋名称",     {}, F::Text,     W,   0},
    {u"mobile",           u"手机",         {}, F::Text,     110, 0},
    {u"install_position", u"安装位置",     {}, F::Text,     W,   0},
    {u"meter_reader_no",  u"抄表序号",     {}, F::Text,     WN,  0},
};

// Balance notices. notify_type and notify_state have contentindex 0, so isCoded() is false for
// them and they are not looked up as code texts.
constexpr ColumnDef kNotice[] = {
    {u"name",             u"用户名称",   {}, F::Text,     W,   0},
    {u"edittime",         u"日期",       {}, F::DateTime, W,   0},
    {u"charge_id",        u"缴费编号",   {}, F::Text,     W,   0},
    {u"watermeter_logic", u"水表地址码", {}, F::Text,     W,   0},
    {u"notify_type",      u"通知类型",   {}, F::Integer,  WN,  0},
    {u"curperiodmoney",   u"剩余金额",   {}, F::Real,     WN,  0},
    {u"an_money",         u"通知金额",   {}, F::Real,     WN,  0},
    {u"overdraft_money",  u"停水金额",   {}, F::Real,     WN,  0},
    {u"save_money",       u"上期余额",   {}, F::Real,     WN,  0},
    {u"notify_state",     u"通知状态",   {}, F::Integer,  WN,  0},
};

// Hand-entered readings. tons here has neither a flag nor a litre title, so titleFor returns the
// same title in both modes.
constexpr ColumnDef kManualReading[] = {
    {u"name",             u"用户名称",   {}, F::Text, W,   0},
    {u"charge_id",        u"缴费编号",   {}, F::Text, W,   0},
    {u"watermeter_logic", u"水表地址码", {}, F::Text, W,   0},
    {u"mobile",           u"手机",       {}, F::Text, 110, 0},
    {u"tons",             u"用水吨数",   {}, F::Real, 110, 0},
};

// Meters over their daily limit. daysumlimit is typed Integer, and tons is a Real with no flags
// set.
constexpr ColumnDef kDaySumLimit[] = {
    {u"charge_id",        u"缴费编号",         {}, F::Text,    W,   0},
    {u"watermeter_logic", u"水表地址码",       {}, F::Text,    W,   0},
    {u"install_position", u"安装位置",         {}, F::Text,    W,   0},
    {u"name",             u"用户名称",         {}, F::Text,    W,   0},
    {u"daysumlimit",      u"日平均流量限制",   {}, F::Integer, 120, 0},
    {u"tons",             u"用水吨数",         {}, F::Real,    110, 0},
};

// Returned meters. buildtime is titled differently here than in the customer table, and
// orig_buildtime carries the customer table's buildtime title, so the same field name takes a
// different header per table.
constexpr ColumnDef kReturnedMeter[] = {
    {u"name",             u"用户名称",   {}, F::Text,     W,   0},
    {u"charge_id",        u"缴费编号",   {}, F::Text,     W,   0},
    {u"watermeter_logic", u"水表地址码", {}, F::Text,     W,   0},
    {u"buildtime",        u"退表时间",   {}, F::DateTime, W,   0},
    {u"ctrluser",         u"操作员",     {}, F::Text,     WN,  0},
    {u"workno",           u"工作号",     {}, F::Text,     W,   0},
    {u"orig_buildtime",   u"立户时间",   {}, F::DateTime, W,   0},
    {u"address",          u"用户地址",   {}, F::Text,     WL,  0},
    {u"mobile",           u"手机",       {}, F::Text,     110, 0},
    {u"cardnumber",       u"身份证号码", {}, F::Text,     W,   0},
    {u"install_position", u"安装位置",   {}, F::Text,     W,   0},
    {u"meter_reader_no",  u"抄表序号",   {}, F::Text,     WN,  0},
    {u"basetable_id",     u"基表编号",   {}, F::Text,     W,   0},
    {u"serialno",         u"自定义编号", {}, F::Text,     W,   0},
    {u"rate",             u"水表倍率",   {}, F::Integer,  WN,  0},
    {u"caliber",          u"水表口径",   {}, F::Integer,  WN,  0},
    {u"last_ton",         u"上次抄表数", {}, F::Real,     110, 0},
    {u"save_money",       u"剩余金额",   {}, F::Real,     WN,  0},
    {u"sumcharge",        u"充值总额",   {}, F::Real,     WN,  0},
    {u"memo",             u"备注信息",   {}, F::Text,     WL,  0},
};

// Abnormal meters found by a search. Every width is explicit, and switch_status shows kind 2 texts
// as it does in the meter tables.
constexpr ColumnDef kAbnormalMeter[] = {
    {u"name",             u"用户名称",     {}, F::Text,     150, 0},
    {u"node_updatetime",  u"最后更新时间", {}, F::DateTime, 250, 0},
    {u"charge_id",        u"缴费编号",     {}, F::Text,     150, 0},
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     150, 0},
    {u"address",          u"用户地址",     {}, F::Text,     150, 0},
    {u"install_position", u"安装位置",     {}, F::Text,     150, 0},
    {u"meter_reader_no",  u"抄表序号",     {}, F::Text,     150, 0},
    {u"tons",             u"计水吨数",     {}, F::Real,     150, 0},
    {u"switch_status",    u"阀门状态",     {}, F::Integer,  150, 2},
};
// The warehouse: the company's meters, each row's data the customer id (0 unused).
constexpr ColumnDef kWarehouse[] = {
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     150, 0},
    {u"charge_id",        u"缴费编号",     {}, F::Text,     150, 0},
    {u"ton",              u"读数(吨)",     {}, F::Integer,  120, 0},
    {u"node_updatetime",  u"最后上传时间", {}, F::DateTime, 180, 0},
};

// Usage statistics. "Whole" figures are Integer columns that show the value as
// the server gives it; sums in tons take litre titles (and values) in litre mode.
constexpr ColumnDef kDayTotal[] = {
    {u"index",   u"序列号",   {},          F::Integer,  70, 0},
    {u"tons",    u"计费吨数", u"计费升数", F::Integer,  W,  0, false, true},
    {u"counts",  u"用户数",   {},          F::Integer,  W,  0},
    {u"usedate", u"抄数日期", {},          F::DateTime, W,  0},
};

// Unlike the day and area statistics, tons here has neither a litre title nor the tons flag, so it
// keeps its ton title in litre mode.
constexpr ColumnDef kStatsMeter[] = {
    {u"index",            u"序列号",     {}, F::Integer, 70, 0},
    {u"tons",             u"计费吨数",   {}, F::Integer, W,  0},
    {u"name",             u"用户名称",   {}, F::Text,    W,  0},
    {u"watermeter_logic", u"水表地址码", {}, F::Text,    W,  0},
    {u"charge_id",        u"缴费编号",   {}, F::Text,    W,  0},
};

// Use per area or block. Only tons responds to the unit mode, through its litre title and its tons
// flag.
constexpr ColumnDef kStatsArea[] = {
    {u"index",  u"序列号",   {},          F::Integer, 70, 0},
    {u"tons",   u"计费吨数", u"计费升数", F::Integer, W,  0, false, true},
    {u"counts", u"用户数",   {},          F::Integer, W,  0},
    {u"name",   u"区域名称", {},          F::Text,    W,  0},
};

// minton, maxton and tons have litre titles but neither the reading flag nor the tons flag.
// titleFor therefore switches their headers, while the flags leave their values unmarked for
// conversion.
constexpr ColumnDef kCustomerMonth[] = {
    {u"name",             u"用户名称",   {},          F::Text,    W,   0},
    {u"charge_id",        u"缴费编号",   {},          F::Text,    W,   0},
    {u"watermeter_logic", u"水表地址码", {},          F::Text,    W,   0},
    {u"minton",           u"月初吨数",   u"月初升数", F::Integer, W,   0},
    {u"maxton",           u"月末吨数",   u"月末升数", F::Integer, 100, 0},
    {u"tons",             u"用水吨数",   u"用水升数", F::Integer, 100, 0},
    {u"yearmonth",        u"月份",       {},          F::Text,    W,   0},
};

// Every column is typed Text, including the two counts and the percentage.
constexpr ColumnDef kReportingShare[] = {
    {u"name",         u"名称",     {}, F::Text, 350, 0},
    {u"totalpersons", u"统计户数", {}, F::Text, W,   0},
    {u"validpersons", u"上传户数", {}, F::Text, W,   0},
    {u"validpercent", u"百分比",   {}, F::Text, W,   0},
};

// Interval use inspection. Every column takes width W, and ton is a Real without the reading flag.
constexpr ColumnDef kIntervalUse[] = {
    {u"charge_id",        u"缴费编号",     {}, F::Text,     W, 0},
    {u"name",             u"用户名称",     {}, F::Text,     W, 0},
    {u"node_updatetime",  u"最后更新时间", {}, F::DateTime, W, 0},
    {u"watermeter_logic", u"水表地址码",   {}, F::Text,     W, 0},
    {u"address",          u"用户地址",     {}, F::Text,     W, 0},
    {u"install_position", u"安装位置",     {}, F::Text,     W, 0},
    {u"meter_reader_no",  u"抄表序号",     {}, F::Text,     W, 0},
    {u"ton",              u"计水吨数",     {}, F::Real,     W, 0},
    {u"switch_status",    u"阀门状态",     {}, F::Integer,  W, 2},
};

// Purchase totals per area. The money and tons columns are typed Integer here, while the top-up
// log types change_money and change_ton as Real.
constexpr ColumnDef kPurchaseTotal[] = {
    {u"areaname",      u"名称",     {}, F::Text,    W,   0},
    {u"charge_moneys", u"购水金额", {}, F::Integer, W,   0},
    {u"change_tons",   u"购水吨数", {}, F::Integer, 100, 0},
    {u"counts",        u"购水人次", {}, F::Integer, 100, 0},
};
// clang-format on

const ColumnTable kCustomerTable{u"customer", kCustomer};
// Each ColumnTable pairs a name with a span over its array, and the span takes its length from the
// array. Adding or removing a row therefore changes size(), highest() and every later tag, with no
// count to update here.
const ColumnTable kMeterTable{u"meter", kMeter};
const ColumnTable kHubTable{u"hub", kHub};
const ColumnTable kDayTable{u"day", kDay};
const ColumnTable kReadingLogTable{u"readinglog", kReadingLog};
const ColumnTable kMeterChangeTable{u"meterchange", kMeterChange};
const ColumnTable kAreaTable{u"area", kArea};
const ColumnTable kBlockTable{u"block", kBlock};
const ColumnTable kPaymentLogTable{u"paymentlog", kPaymentLog};
const ColumnTable kManualExceptTable{u"manualexcept", kManualExcept};
const ColumnTable kNoDataTable{u"nodata", kNoData};
const ColumnTable kNoticeTable{u"notice", kNotice};
const ColumnTable kManualReadingTable{u"manualreading", kManualReading};
const ColumnTable kDaySumLimitTable{u"daysumlimit", kDaySumLimit};
const ColumnTable kReturnedMeterTable{u"returnedmeter", kReturnedMeter};
const ColumnTable kAbnormalMeterTable{u"abnormalmeter", kAbnormalMeter};
const ColumnTable kWarehouseTable{u"warehouse", kWarehouse};
const ColumnTable kDayTotalTable{u"daytotal", kDayTotal};
const ColumnTable kStatsMeterTable{u"statsmeter", kStatsMeter};
const ColumnTable kStatsAreaTable{u"statsarea", kStatsArea};
const ColumnTable kCustomerMonthTable{u"customermonth", kCustomerMonth};
const ColumnTable kReportingShareTable{u"reportingshare", kReportingShare};
const ColumnTable kPurchaseTotalTable{u"purchasetotal", kPurchaseTotal};
const ColumnTable kIntervalUseTable{u"intervaluse", kIntervalUse};

} // namespace

// Scans in table order and returns the first match, so if a field appears twice the earlier entry
// wins. Both sides are trimmed and compared case-insensitively; for example, " TON " finds the
// customer table's ton at index 5.
int ColumnTable::indexOf(QStringView field) const
{
    // Trimmed once before the loop, because the argument is the same for every row.
    const QStringView f = field.trimmed();
    for (int i = 0; i < size(); ++i)
        if (at(i).fieldname.trimmed().compare(f, Qt::CaseInsensitive) == 0) return i;
    // Returned when no row matches, including for a table with no rows. at() indexes the span
    // without a range test, so callers must check for -1 before using the result.
    return -1;
}

// Builds the identity list 0 … size()-1, which is the default layout in table order. For the hub
// table that is 0 to 24; a table with no rows gives an empty vector.
std::vector<int> ColumnTable::allTags() const
{
    // Sized up front and then filled slot by slot, so no reallocation happens during the loop.
    std::vector<int> tags(static_cast<size_t>(size()));
    for (int i = 0; i < size(); ++i) tags[size_t(i)] = i;
    return tags;
}

// Looks up the kind through codeKind and then clamps the value. A value from 0 to size-1 picks its
// own text, and any other value picks the fallback position. For example, kind 8 with value 2
// returns the third pay style text, and with value 42 the fourth.
QStringView codetextView(int kind, qint64 value)
{
    const CodeKind* k = codeKind(kind);
    // Unknown kinds, such as 0 or the id kinds 101 to 103, return an empty view.
    if (!k) return {};
    const qint64 n = qint64(k->texts.size());
    // The comparison is done in qint64 before the conversion to size_t. Negative and oversized
    // values therefore take the fallback instead of wrapping to a huge index.
    const size_t i = size_t(value >= 0 && value < n ? value : k->fallback);
    // The view refers to a constexpr literal, so it stays valid after the call returns.
    return k->texts[i];
}

// Turns the view into an owned QString; an unknown kind gives an empty string.
QString getcodetext(int kind, qint64 value) { return codetextView(kind, value).toString(); }

// Reverses codetextView. The trimmed text is matched exactly, case included, against the kind's
// texts, and the first match's position is the value. Because out-of-range values display the
// fallback text, reading that text back yields the fallback position: kind 3 with value 9 shows
// the second text, which comes back as 1.
int getcodevalue(int kind, QStringView text)
{
    const CodeKind* k = codeKind(kind);
    // -1 is returned both for an unknown kind and for an unmatched text, so callers cannot tell
    // the two cases apart.
    if (!k) return -1;
    const QStringView t = text.trimmed();
    for (size_t i = 0; i < k->texts.size(); ++i)
        if (k->texts[i] == t) return int(i);
    return -1;
}

// Returns the texts in value order, so a combo box row index equals the code value. An unknown
// kind yields an empty list.
QStringList codetexts(int kind)
{
    QStringList out;
    if (const CodeKind* k = codeKind(kind))
        for (QStringView t : k->texts) out << t.toString();
    return out;
}

// Each accessor returns a reference to a table with static storage, valid for the whole program,
// so all callers share the same object.
const ColumnTable& customerColumns() { return kCustomerTable; }
const ColumnTable& meterColumns() { return kMeterTable; }
const ColumnTable& hubColumns() { return kHubTable; }
const ColumnTable& dayColumns() { return kDayTable; }
const ColumnTable& readingLogColumns() { return kReadingLogTable; }
const ColumnTable& meterChangeColumns() { return kMeterChangeTable; }
const ColumnTable& areaColumns() { return kAreaTable; }
const ColumnTable& blockColumns() { return kBlockTable; }
const ColumnTable& paymentLogColumns() { return kPaymentLogTable; }
const ColumnTable& manualExceptColumns() { return kManualExceptTable; }
const ColumnTable& noDataColumns() { return kNoDataTable; }
const ColumnTable& noticeColumns() { return kNoticeTable; }
const ColumnTable& manualReadingColumns() { return kManualReadingTable; }
const ColumnTable& daySumLimitColumns() { return kDaySumLimitTable; }
const ColumnTable& returnedMeterColumns() { return kReturnedMeterTable; }
const ColumnTable& abnormalMeterColumns() { return kAbnormalMeterTable; }
const ColumnTable& warehouseColumns() { return kWarehouseTable; }
const ColumnTable& dayTotalColumns() { return kDayTotalTable; }
const ColumnTable& statsMeterColumns() { return kStatsMeterTable; }
const ColumnTable& statsAreaColumns() { return kStatsAreaTable; }
const ColumnTable& customerMonthColumns() { return kCustomerMonthTable; }
const ColumnTable& reportingShareColumns() { return kReportingShareTable; }
const ColumnTable& purchaseTotalColumns() { return kPurchaseTotalTable; }
const ColumnTable& intervalUseColumns() { return kIntervalUseTable; }

// Builds a new vector on each call, holding pointers to the same 24 tables the accessors return,
// in the same order. The pointers stay valid for the program's lifetime.
std::vector<const ColumnTable*> allColumnTables()
{
    return {&kCustomerTable, &kMeterTable, &kHubTable, &kDayTable, &kReadingLogTable,
            &kMeterChangeTable, &kAreaTable, &kBlockTable, &kPaymentLogTable, &kManualExceptTable,
            &kNoDataTable, &kNoticeTable, &kManualReadingTable, &kDaySumLimitTable, &kReturnedMeterTable,
            &kAbnormalMeterTable, &kWarehouseTable,
            // usage statistics
            &kDayTotalTable, &kStatsMeterTable, &kStatsAreaTable, &kCustomerMonthTable, &kReportingShareTable,
            &kPurchaseTotalTable, &kIntervalUseTable};
}

} // namespace shell
