/*
 * Backs the meter exchange window. exchangeAddress trims typed addresses, and checkExchange tests
 * them against customer rows. checkReadings and checkMoneyInput turn dialog text into values.
 * exchangeMeters, exchangeMetersWithMoney and resetMeterMoney each send one procedure call through
 * callMoneyProc with a new work number. finish turns the call's outcome into the operator's
 * message. The reason pick list is read from and appended to the [exmeterreason] section of
 * base.cfg in the program directory.
 */
#include "billing/meterexchange.h"

#include "db/sql.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/rowconverter.h"
#include "shell/schema.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/strings.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

using namespace Qt::StringLiterals;

namespace billing {

namespace {

using F = shell::FieldType;

// clang-format off
constexpr shell::ColumnDef kExchange[] = {
    {u"name",             u"用户名称",     {},              F::Text,     150, 0},
    {u"charge_id",        u"缴费编号",     {},              F::Text,     150, 0},
    {u"watermeter_logic", u"水表地址码",   {},              F::Text,     150, 0},
    {u"meter_reader_no",  u"抄表序号",     {},              F::Text,     90,  0},
    {u"ton",              u"水表读数(吨)", u"水表读数(升)", F::Real,     110, 0, true},
    {u"sumcharge",        u"充值金额(元)", {},              F::Real,     110, 0},
    {u"save_money",       u"剩余",         {},              F::Real,     90,  0},
    {u"lastreaddata",     u"水表读数",     {},              F::Real,     90,  0},
    {u"building_id",      u"小区编号",     {},              F::Integer,  90,  0},
    {u"house_id",         u"楼栋编号",     {},              F::Integer,  90,  0},
    {u"buildtime",        u"立户时间",     {},              F::DateTime, 150, 0},
    {u"inserttime",       u"安装时间",     {},              F::DateTime, 150, 0},
    {u"checktime",        u"验收时间",     {},              F::DateTime, 150, 0},
    {u"caliber",          u"水表口径",     {},              F::Integer,  90,  0},
    {u"install_position", u"安装位置",     {},              F::Text,     150, 0},
};
// clang-format on
const shell::ColumnTable kExchangeTable{u"exchange", kExchange};

// Shared by exchangeReasons and addExchangeReason, so appended reasons appear in the list that is
// read back.
constexpr QStringView kReasonSection = u"exmeterreason";

const QString kReplaceRefused = u"替换表不存在或都已经分配"_s;
const QString kSwapRefused = u"对调表不存在!"_s;

// The two fields' first check, as the operator sees it.
QString emptyFieldMessage(ExchangeOp op)
{
    return op == ExchangeOp::Swap ? u"请输入对调表的【水表编号】！"_s : u"请输入需要新表的【水表编号】！"_s;
}

QString reasonError(const ReasonChoice& r)
{
    // Goes through ReasonChoice::reason(), so a custom text made only of spaces is refused. A
    // chosen entry is trimmed for this check only.
    return r.reason().trimmed().isEmpty() ? u"请填写原因！"_s : QString();
}

QString nowWorkno(const QString& prefix)
{
    // Callers pass ECWM for exchanges and RTMN for money resets.
    return schema::workno(prefix);
}

ExchangeResult finish(MoneyCall call, QString workno, const QString& done, const QString& failed)
{
    ExchangeResult r;
    r.call = std::move(call);
    r.workno = std::move(workno);
    // An unknown outcome is tested first, so the operator is never told done or failed when the
    // result is not known.
    if (r.call.unknown())
        r.message = Str::text(Str::OutcomeUnknown);
    else
        r.message = r.call.done() ? done : failed;
    return r;
}

} // namespace

const shell::ColumnTable& exchangeColumns()
{
    return kExchangeTable;
}

QString exchangeAddress(const QString& typed)
{
    const QString t = typed.trimmed();
    // hexToAddr serves only as a test; the trimmed text is what is returned, not a converted
    // value.
    return schema::hexToAddr(t) ? t : QString();
}

int loadExchangeRows(TDM_TWO& dm, const QString& first, const QString& second, shell::ColumnTableModel& model)
{
    // Columns are set before the early return, so even an empty lookup leaves the model with the
    // table's columns and the session's litre or ton title.
    model.setColumns(kExchangeTable, kExchangeTable.allTags(), session::litreMode(dm.guints));
    const QString a = exchangeAddress(first), b = exchangeAddress(second);
    if (a.isEmpty() && b.isEmpty()) return 0;
    Query q;
    // The "= ? desc" ordering puts the first address's row on top, then sorts by id. An empty
    // address is bound as a value that matches no meter, so one field may be blank.
    const int n = dm.openRecord(
        q, sql::format(u"select * from "_s + session::customerView(dm) +
                           u" where watermeter_logic in (?, ?) order by watermeter_logic = ? desc, id"_s,
                       {a, b, a}));
    // Zero rows or a failure code comes back without filling the model.
    if (n <= 0) return n;
    shell::FillOptions fill;
    fill.dataField = u"id"_s;
    return model.fillFrom(shell::ResultSetRows(q.result()), fill);
}

QString customerAddress(TDM_TWO& dm, qint64 customerId)
{
    if (customerId <= 0) return {};
    Query q;
    if (dm.openRecord(q, sql::format(u"select watermeter_logic from customer where id = ?", {customerId})) <=
        0)
        return {};
    return q.value(u"watermeter_logic");
}

QString checkExchange(TDM_TWO& dm, ExchangeOp op, const QString& first, const QString& second,
                      qint64 customerId)
{
    // The blank test comes first, so the operator is asked to fill the field rather than being
    // refused. ResetMoney also needs both fields non-blank here, although its query uses only
    // customerId.
    if (first.trimmed().isEmpty() || second.trimmed().isEmpty()) return emptyFieldMessage(op);
    const QString a = exchangeAddress(first), b = exchangeAddress(second);
    Query q;
    int n = 0;
    switch (op) {
    case ExchangeOp::Swap:
        if (a.isEmpty() || b.isEmpty()) return kSwapRefused;
        // The count must be exactly 2. Any other count, including a blank charge_id on either
        // meter, is refused.
        n = dm.openRecord(q, sql::format(u"select id from customer where watermeter_logic in (?, ?)"
                                         u" and charge_id is not null and charge_id <> ''",
                                         {a, b}));
        if (n < 0) return Str::text(Str::DbError);
        return n == 2 ? QString() : kSwapRefused;
    case ExchangeOp::Replace:
    case ExchangeOp::ReplaceMoney:
        if (a.isEmpty() || b.isEmpty()) return kReplaceRefused;
        // The first address must match through the bound branch and the second through the free
        // branch, and the two together must give 2 rows.
        n = dm.openRecord(
            q, sql::format(u"select id from customer where (watermeter_logic = ? and charge_id is not null"
                           u" and charge_id <> '') or (watermeter_logic = ? and (charge_id is null"
                           u" or charge_id = ''))",
                           {a, b}));
        if (n < 0) return Str::text(Str::DbError);
        return n == 2 ? QString() : kReplaceRefused;
    case ExchangeOp::ResetMoney:
        n = dm.openRecord(q, sql::format(u"select id from customer where id = ? and charge_id is not null"
                                         u" and charge_id <> ''",
                                         {customerId}));
        if (n < 0) return Str::text(Str::DbError);
        return n == 1 ? QString() : u"无此表！"_s;
    }
    return {};
}

std::optional<qint64> parseReading(const QString& text)
{
    const QString t = text.trimmed();
    // At most 15 ASCII digits keeps the value well inside qint64 and leaves no room for a sign, a
    // decimal point or a thousands separator.
    if (t.isEmpty() || t.size() > 15) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    return t.toLongLong();
}

QString checkReadings(const ReadingsInput& in, Readings* out)
{
    if (QString e = reasonError(in.reason); !e.isEmpty()) return e;
    const auto o = parseReading(in.oldReading), n = parseReading(in.newReading);
    if (!o || !n) return u"请填正确的新表旧表基表数！"_s;
    // out may be null, in which case the input is only validated.
    if (out) *out = Readings{in.reason.reason(), *o, *n};
    return {};
}

QString checkMoneyInput(const MoneyInput& in, MoneyValues* out)
{
    if (QString e = reasonError(in.reason); !e.isEmpty()) return e;
    const std::optional<Money> m = Money::parse(in.money);
    // A leading '+' is refused explicitly even if Money::parse accepts it. Zero passes, and only
    // negative amounts are refused.
    if (!m || m->isNegative() || in.money.trimmed().startsWith(u'+')) return u"请填正确的新表金额"_s;
    if (out) {
        out->reason = in.reason.reason();
        out->money = *m;
        // Tons that are not a valid reading become 0 rather than a refusal.
        out->tons = parseReading(in.tons).value_or(0);
    }
    return {};
}

QStringList exchangeReasons(const QString& programDir)
{
    return readcfgsection(programDir, kReasonSection.toString());
}

bool addExchangeReason(const QString& programDir, const QString& reason)
{
    const QString text = reason.trimmed();
    if (text.isEmpty()) return false;
    IniFile ini(QDir(programDir).filePath(u"base.cfg"_s));
    const QString section = kReasonSection.toString();
    // Starts from the key count and steps past keys already used. Example: keys 0, 1 and 3 give a
    // count of 3; key 3 is taken, so the reason is written under 4.
    int key = int(ini.keys(section).size());
    while (ini.hasKey(section, QString::number(key)))
        ++key;
    ini.setValue(section, QString::number(key), text);
    // The return value reports only whether the file was saved.
    return ini.save();
}

int moneyOutOfRange(TDM_TWO& dm, const QString& address, qint64 customerId, Money money)
{
    // The amount is bound as a decimal string so that no floating-point rounding reaches SQL. The
    // result is openRecord's row count, so a value above 0 means out of range.
    const sql::Value m = sql::Value::decimal(money.toString());
    Query q;
    // A positive customerId selects the account by id, and the address is then ignored.
    if (customerId > 0)
        return dm.openRecord(q, sql::format(u"select id from customer where id = ? and (save_money < ?"
                                            u" or (sumcharge - exchangeinits) < ?)",
                                            {customerId, m, m}));
    return dm.openRecord(q,
                         sql::format(u"select id from customer where watermeter_logic = ? and (save_money < ?"
                                     u" or (sumcharge - exchangeinits) < ?)",
                                     {exchangeAddress(address), m, m}));
}

ExchangeResult exchangeMeters(TDM_TWO& dm, ExchangeOp op, const QString& first, const QString& second,
                              const Readings& readings)
{
    const bool swap = op == ExchangeOp::Swap;
    const QString a = exchangeAddress(first), b = exchangeAddress(second);
    const QString workno = nowWorkno(u"ECWM"_s);
    const QString info = (swap ? u"对调水表: ["_s : u"替换水表: ["_s) + a + u"===>"_s + b + u"]"_s;
    // Style 3 is sent for a swap and 2 for a replace. initdata1 carries the new reading and
    // reserve1 the old one.
    MoneyCall call =
        callMoneyProc(dm, u"exchange_meter"_s,
                      {{u"workno1"_s, workno},
                       {u"logic1"_s, a},
                       {u"logic2"_s, b},
                       {u"change_memo1"_s, readings.reason},
                       {u"change_info1"_s, info},
                       {u"ctrluser1"_s, dm.globalusername},
                       {u"style1"_s, swap ? 3 : 2},
                       {u"switchdate1"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                       {u"initdata1"_s, readings.newReading},
                       {u"reserve1"_s, readings.oldReading}});
    return swap ? finish(std::move(call), workno, u"对调完成！"_s, u"对调失败！"_s)
                : finish(std::move(call), workno, u"换表完成！"_s, u"换表失败！"_s);
}

ExchangeResult exchangeMetersWithMoney(TDM_TWO& dm, const QString& first, const QString& second,
                                       const MoneyValues& values)
{
    const QString a = exchangeAddress(first), b = exchangeAddress(second);
    const QString workno = nowWorkno(u"ECWM"_s);
    // Here initdata1 carries the money in fen and reserve1 the tons. resetMeterMoney sends the
    // money as a decimal yuan string instead.
    MoneyCall call =
        callMoneyProc(dm, u"exchange_meter_money"_s,
                      {{u"workno1"_s, workno},
                       {u"logic1"_s, a},
                       {u"logic2"_s, b},
                       {u"change_memo1"_s, values.reason},
                       {u"change_info1"_s, u"替换水表: ["_s + a + u"===>"_s + b + u"]"_s},
                       {u"ctrluser1"_s, dm.globalusername},
                       {u"style1"_s, 2},
                       {u"switchdate1"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                       {u"initdata1"_s, values.money.fen()},
                       {u"reserve1"_s, values.tons}});
    return finish(std::move(call), workno, u"换表完成！"_s, u"换表失败！"_s);
}

ExchangeResult resetMeterMoney(TDM_TWO& dm, qint64 customerId, const QString& address,
                               const MoneyValues& values)
{
    const QString workno = nowWorkno(u"RTMN"_s);
    // The address appears only in the change text; the account is chosen by customerId.
    MoneyCall call = callMoneyProc(dm, u"return_meter_money"_s,
                                   {{u"workno1"_s, workno},
                                    {u"change_info1"_s, u"修改金额: ["_s + address.trimmed() + u"]"_s},
                                    {u"ctrluser1"_s, dm.globalusername},
                                    {u"customerid1"_s, customerId},
                                    {u"initmoney1"_s, sql::Value::decimal(values.money.toString())},
                                    {u"initdata1"_s, values.tons},
                                    {u"change_memo1"_s, values.reason}});
    return finish(std::move(call), workno, u"修改完成！"_s, u"修改失败！"_s);
}

} // namespace billing
