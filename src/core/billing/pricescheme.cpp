/*
 * Edits price groups, their pricing schemes and each scheme's sub-items, and supplies the column
 * tables and SQL that the lists are built from. Group saves, deletions and sub-item saves run in a
 * db::Transaction and commit through db::resolveCommit, with a probe query that decides a commit
 * whose answer was lost; deletions and sub-item saves lock the parent row first and check
 * dependants or rates under that lock. Schemes are parsed from list cells into a SchemeForm,
 * checked by validateScheme, and saved through the UPDATE_PRICEMODE procedure with a fresh work
 * number. The saving and deleting functions report refusals and failures through the Notifier and
 * return false.
 */
#include "billing/pricescheme.h"

#include "billing/money.h"
#include "db/sql.h"
#include "db/transaction.h"
#include "shell/dmtwo.h"
#include "shell/fieldlength.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace billing {

namespace {

using F = shell::FieldType;

// The last field of the startstyle entry is kStartStyleKind, the key under which priceGroupLookups
// gives that column's value texts.
constexpr shell::ColumnDef kGroupCols[] = {
    {u"name", u"名称", {}, F::Text, 150, 0},
    {u"in_using", u"默认计费", {}, F::Integer, 80, 1},
    {u"settle_period", u"结算周期", {}, F::Integer, 80, 7},
    {u"daysumlimit", u"日平均流量限制", {}, F::Integer, 110, 0},
    {u"memo", u"备注", {}, F::Text, 150, 0},
    {u"startstyle", u"启用方式", {}, F::Integer, 80, kStartStyleKind},
    {u"startton", u"启用吨数", {}, F::Integer, 80, 0},
    {u"startdate", u"启用日期", {}, F::Date, 100, 0},
    {u"balancedate", u"结算日期", {}, F::Date, 100, 0},
    {u"editdate", u"修改时间", {}, F::Date, 100, 0},
    {u"username", u"操作者", {}, F::Text, 100, 0},
};

// Money columns show the DECIMAL exactly as stored (cells are never reformatted).
constexpr shell::ColumnDef kSchemeCols[] = {
    {u"valid_step", u"阶段数", {}, F::Integer, 70, 0},
    {u"an_money", u"通知金额(元)", {}, F::Real, 90, 0},
    {u"overdraft_money", u"停表金额(元)", {}, F::Real, 90, 0},
    {u"startdate", u"启用日期", {}, F::Date, 100, 0},
    {u"enddate", u"停用日期", {}, F::Date, 100, 0},
    {u"other_money", u"其他金额(元)", {}, F::Real, 90, 0},
    {u"editdate", u"修改时间", {}, F::DateTime, 140, 0},
    {u"ton_step1", u"阶段一(吨)", {}, F::Integer, 80, 0},
    {u"rate_step1", u"价格一(分/吨)", {}, F::Integer, 90, 0},
    {u"ton_step2", u"阶段二(吨)", {}, F::Integer, 80, 0},
    {u"rate_step2", u"价格二(分/吨)", {}, F::Integer, 90, 0},
    {u"ton_step3", u"阶段三(吨)", {}, F::Integer, 80, 0},
    {u"rate_step3", u"价格三(分/吨)", {}, F::Integer, 90, 0},
    {u"ton_step4", u"阶段四(吨)", {}, F::Integer, 80, 0},
    {u"rate_step4", u"价格四(分/吨)", {}, F::Integer, 90, 0},
    {u"ton_step5", u"阶段五(吨)", {}, F::Integer, 80, 0},
    {u"rate_step5", u"价格五(分/吨)", {}, F::Integer, 90, 0},
    {u"reserve3", u"最小金额(元)", {}, F::Real, 90, 0},
};
// schemeFormFromCells indexes cells by the SchemeColumn constants, so these entries must keep that
// order, and each ton column must be followed directly by its rate column, because the rates are
// read at SchemeTon1 + 2k + 1.
static_assert(std::size(kSchemeCols) == SchemeColumnCount);

const shell::ColumnTable kGroupTable{u"pricegroup", kGroupCols};
const shell::ColumnTable kSchemeTable{u"pricescheme", kSchemeCols};

// Step suffixes for the per-step names: "ton_step" + "1" + "1" gives the procedure argument
// ton_step11, and "step" + "1" + "price" gives the sub-item column step1price.
const QString kStepNames[] = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};

// Only a whole decimal number is accepted, with blanks around it ignored. Empty text, "12.5" or
// "1e3" give no value, so callers substitute "0" where a blank field means zero.
std::optional<qint64> strictInt(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString notAnInteger(const QString& text) { return u"“"_s + text + u"”不是有效的整数！"_s; }

// An empty, NULL or unreadable cell gives an invalid QDate, which callers test with isValid.
QDate dateOfCell(const QString& cell)
{
    // List cells hold "yyyy-MM-dd", possibly followed by a time.
    return QDate::fromString(cell.trimmed().left(10), u"yyyy-MM-dd"_s);
}

QString dbError() { return u"网络或数据库错误！"_s; }

// Commits a deletion of `rows` rows; a commit whose answer was lost counts
// as done when `stillThere` finds no row any more. Tells the operator when
// it failed.
bool deleteCommitted(TDM_TWO& dm, Notifier& n, db::Transaction& tx, qint64 rows, const QString& stillThere)
{
    // When no row was deleted (already gone, or the statement failed), the transaction is not
    // committed and the deletion is reported as failed.
    if (rows <= 0) {
        n.showmsg(u"删除失败！"_s);
        return false;
    }
    // The probe answers 1 when the row is gone and 0 when it is still there. When it cannot tell,
    // it passes the negative openRecord result through.
    const auto committed = db::resolveCommit(tx.commit(), [&] {
        Query q;
        const int found = dm.openRecord(q, stillThere);
        return found < 0 ? found : int(found == 0);
    });
    if (committed == db::Transaction::CommitResult::Committed) return true;
    n.showmsg(committed == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown)
                                                                  : u"删除失败！"_s);
    return false;
}

} // namespace

const shell::ColumnTable& priceGroupColumns() { return kGroupTable; }

// For startstyle, 0 shows as the start reading and 1 as the start date.
QHash<int, QHash<qint64, QString>> priceGroupLookups()
{
    return {{kStartStyleKind, {{0, u"起始读数"_s}, {1, u"起始日期"_s}}}};
}
const shell::ColumnTable& priceSchemeColumns() { return kSchemeTable; }

QString priceGroupsSql() { return u"select * from paymentgroups order by id"_s; }
QString priceSchemesSql(int groupId)
{
    // The ? is bound by sql::format, and schemes come back in id order.
    return sql::format(u"select * from payments where groupid = ? order by id", {groupId});
}
QString subItemsSql(int schemeId)
{
    // Items come back ordered by subindex, the list position saveSubItems writes, so a load
    // returns them in their saved order.
    return sql::format(u"select * from paymentsdetail where payments_id = ? order by subindex", {schemeId});
}

// ---------------------------------------------------------------- groups

std::optional<PriceGroup> loadPriceGroup(TDM_TWO& dm, int groupId)
{
    Query q;
    // Exactly one row is required; a missing group or a failed query gives no value.
    if (dm.openRecord(q, sql::format(u"select * from paymentgroups where id = ?", {groupId})) != 1) return std::nullopt;
    PriceGroup g;
    g.id = groupId;
    g.name = q.value(u"name");
    // Only in_using == 1 marks the default group; any other value reads as not default.
    g.isDefault = q.intValue(u"in_using") == 1;
    g.settlePeriod = int(q.intValue(u"settle_period"));
    g.daySumLimit = q.value(u"daysumlimit");
    g.memo = q.value(u"memo");
    g.startStyle = int(q.intValue(u"startstyle"));
    g.startTon = q.value(u"startton");
    // A NULL or unreadable date stays invalid, and savePriceGroup writes an invalid date back as
    // NULL.
    g.startDate = dateOfCell(q.value(u"startdate"));
    g.balanceDate = dateOfCell(q.value(u"balancedate"));
    return g;
}

bool savePriceGroup(TDM_TWO& dm, Notifier& n, const PriceGroup& g, bool wasDefault)
{
    if (g.name.trimmed().isEmpty()) {
        n.showmsg(u"名称不能为空！"_s);
        return false;
    }
    // The limits are checked on the values as they will be written: the trimmed name (64) and the
    // untrimmed memo (255).
    if (!shell::checkFieldLengths(n, {{u"方案名称"_s, g.name.trimmed(), 64}, {u"备注"_s, g.memo, 255}}))
        return false;
    // A blank limit or start ton is stored as 0. Any other text that is not an integer refuses the
    // save, naming that text.
    const auto limit = strictInt(g.daySumLimit.isEmpty() ? u"0"_s : g.daySumLimit);
    if (!limit) {
        n.showmsg(notAnInteger(g.daySumLimit));
        return false;
    }
    const auto startTon = strictInt(g.startTon.isEmpty() ? u"0"_s : g.startTon);
    if (!startTon) {
        n.showmsg(notAnInteger(g.startTon));
        return false;
    }
    // An invalid date becomes an empty string here, and the statements below bind it as SQL NULL.
    const QString start = g.startDate.isValid() ? g.startDate.toString(Qt::ISODate) : QString();
    const QString balance = g.balanceDate.isValid() ? g.balanceDate.toString(Qt::ISODate) : QString();

    db::Transaction tx(dm);
    // At most one default group: the flag moves to this one in the same
    // transaction, so a failed save never leaves the company without one.
    if (g.isDefault && (g.id == 0 || !wasDefault))
        tx.exec(u"update paymentgroups set in_using = 0 where id > 0 and in_using = 1"_s);
    // An id above 0 updates that row, and 0 inserts a new group. Both write the logged-in
    // operator's name and today's date as the edit date.
    if (g.id > 0) {
        tx.exec(sql::format(u"update paymentgroups set name = ?,editdate = curdate(),in_using = ?,username = ?,"
                            u"settle_period = ?,daysumlimit = ?,memo = ?,startstyle = ?,startton = ?,"
                            u"startdate = ?,balancedate = ? where id = ?",
                            {g.name.trimmed(), g.isDefault ? 1 : 0, dm.globalusername, g.settlePeriod, *limit,
                             g.memo, g.startStyle, *startTon, start.isEmpty() ? sql::Value() : sql::Value(start),
                             balance.isEmpty() ? sql::Value() : sql::Value(balance), g.id}));
    } else {
        tx.exec(sql::format(u"insert into paymentgroups(name,editdate,in_using,username,settle_period,daysumlimit,"
                            u"memo,startstyle,startton,startdate,balancedate) "
                            u"values(?,curdate(),?,?,?,?,?,?,?,?,?)",
                            {g.name.trimmed(), g.isDefault ? 1 : 0, dm.globalusername, g.settlePeriod, *limit,
                             g.memo, g.startStyle, *startTon, start.isEmpty() ? sql::Value() : sql::Value(start),
                             balance.isEmpty() ? sql::Value() : sql::Value(balance)}));
    }
    // A lost connection at the commit: the group as written is there or not.
    const auto committed = db::resolveCommit(tx.commit(), [&] {
        Query q;
        // The probe matches the fields as written, with memo compared by the null-safe <=>. For an
        // existing group, (? = 0 or id = ?) also pins the id; for a new group (id 0), any row with
        // these values counts. The row count (1 or 0), or a negative error, is the probe's answer.
        return dm.openRecord(q, sql::format(u"select id from paymentgroups where name = ? and memo <=> ? and "
                                            u"settle_period = ? and daysumlimit = ? and startstyle = ? and "
                                            u"startton = ? and (? = 0 or id = ?) limit 1",
                                            {g.name.trimmed(), g.memo, g.settlePeriod, *limit, g.startStyle,
                                             *startTon, g.id, g.id}));
    });
    if (committed != db::Transaction::CommitResult::Committed) {
        n.showmsg(committed == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown)
                                                                      : u"保存失败！"_s);
        return false;
    }
    return true;
}

bool deletePriceGroup(TDM_TWO& dm, Notifier& n, int groupId)
{
    // An id of 0 or less means no group is selected.
    if (groupId <= 0) {
        n.showmsg(u"请选择删除组!"_s);
        return false;
    }
    // If the operator declines, the function returns false without a message.
    if (!n.ask(u"如果已经使用不要删除，确定要删除选择组吗？"_s)) return false;
    db::Transaction tx(dm);
    db::ResultSet rs;
    // The group row is locked first: a customer being bound to it waits.
    tx.open(rs, sql::format(u"select id from paymentgroups where id = ? for update", {groupId}));
    // The row count is taken here because the next open reuses rs and replaces its rows.
    const int found = rs.rowCount();
    // Settlements and sub-items hang on the schemes, which must go first.
    tx.open(rs, sql::format(u"select (select count(*) from customer where payments_id = ?) as customers,"
                            u"(select count(*) from payments where groupid = ?) as schemes",
                            {groupId, groupId}));
    // This one check after both queries covers a failure of either.
    if (!tx.ok()) {
        n.showmsg(dbError());
        return false;
    }
    // No locked row means the group was deleted elsewhere after it was listed.
    if (found == 0) {
        n.showmsg(u"该方案组已不存在！"_s);
        return false;
    }
    // Column 0 of the single row is the bound customers and column 1 the group's schemes, as in
    // the select above.
    const qint64 customers = rs.toInt64(0, 0), schemes = rs.toInt64(0, 1);
    if (customers > 0) {
        n.showmsg(u"该方案组正被 %1 个用户使用，不能删除！"_s.arg(customers));
        return false;
    }
    if (schemes > 0) {
        n.showmsg(u"该方案组下还有 %1 个计价方案，请先删除方案！"_s.arg(schemes));
        return false;
    }
    const qint64 rows = tx.exec(sql::format(u"delete from paymentgroups where id = ?", {groupId}));
    if (!deleteCommitted(dm, n, tx, rows,
                         sql::format(u"select id from paymentgroups where id = ?", {groupId})))
        return false;
    n.showmsg(u"删除完成!"_s);
    return true;
}

// ---------------------------------------------------------------- schemes

QString validateScheme(const SchemeForm& f)
{
    // The step count must be an integer from 1 to 5; every later check depends on it.
    const auto steps = strictInt(f.steps);
    if (!steps) return notAnInteger(f.steps);
    const qint64 n = *steps;
    if (n < 1 || n > 5) return u"阶段数超出范围"_s;
    auto price = [&](int k) { return strictInt(f.rates[size_t(k)]); };
    auto tons = [&](int k) { return strictInt(f.tons[size_t(k)]); };
    const QString priceMsg = u"阶段%1价格不正确"_s, tonsMsg = u"阶段%1水量不正确"_s;

    const auto p1 = price(0);
    if (!p1) return notAnInteger(f.rates[0]);
    // With one step, its price must be 1 to 99999 and its tons are never read. With more steps,
    // price 1 may be 0 and tons 1 must be at least 0.
    if (n == 1) {
        if (*p1 <= 0 || *p1 >= 100000) return priceMsg.arg(1);
    } else {
        if (*p1 < 0 || *p1 > 99999) return priceMsg.arg(1);
        const auto t1 = tons(0);
        if (!t1) return notAnInteger(f.tons[0]);
        if (*t1 < 0) return tonsMsg.arg(1);
    }
    // For steps 2 to n, each price must be 0 to 99999, and the tons of every step but the last
    // must exceed the previous step's tons. Example with n = 3 and tons "10", "20", "": at k = 1,
    // 20 > 10 passes; at k = 2, the last step, the blank tons are not read.
    for (int k = 1; k < n; ++k) {
        const auto p = price(k);
        if (!p) return notAnInteger(f.rates[size_t(k)]);
        if (*p < 0 || *p > 99999) return priceMsg.arg(k + 1);
        if (k + 1 < n) {
            const auto t = tons(k), prev = tons(k - 1);
            if (!t) return notAnInteger(f.tons[size_t(k)]);
            if (!prev) return notAnInteger(f.tons[size_t(k - 1)]);
            if (*t <= *prev) return tonsMsg.arg(k + 1);
        }
    }
    // The amounts go to the database as exact yuan; thresholds may be a debt.
    struct Amount { const QString* text; const char16_t* label; bool mayBeNegative; bool mayBeEmpty; };
    // The notify and stop thresholds may be negative but not blank (blank fails Money::parse). The
    // other and minimum amounts may be blank but not negative.
    const Amount amounts[] = {
        {&f.notifyMoney, u"最小通知金额", true, false},
        {&f.stopMoney, u"最小停水金额", true, false},
        {&f.otherMoney, u"其他费用", false, true},
        {&f.minimumMoney, u"周期最低费用", false, true},
    };
    for (const Amount& a : amounts) {
        const QString t = a.text->trimmed();
        if (t.isEmpty() && a.mayBeEmpty) continue;
        const auto m = Money::parse(t);
        if (!m || (m->isNegative() && !a.mayBeNegative))
            return QString::fromUtf16(a.label) + u"不正确（金额，最多两位小数）"_s;
    }
    // Both dates must be valid, and a start on the same day as the end is allowed.
    if (!f.start.isValid() || !f.end.isValid() || f.start > f.end) return u"启用日期不能晚于停用日期"_s;
    // An empty message means the form can be saved.
    return {};
}

bool schemeNeedsPeriodQuestion(const SchemeForm& f)
{
    // True only for an integer step count of 2 or more; blank or unreadable text gives false.
    const auto n = strictInt(f.steps);
    return n && *n >= 2;
}

SchemeDates proposeSchemeDates(SchemeMode mode, const QString& templateStart, const QString& templateEnd,
                               const QDate& today)
{
    SchemeDates d;
    // A new scheme starts the day after the template's end, or today when that end is unreadable.
    // It ends the day before six years later: a start on the first of a month ends on the last day
    // of the month 71 months on.
    if (mode == SchemeMode::New) {
        const QDate end = dateOfCell(templateEnd);
        d.start = end.isValid() ? end.addDays(1) : today;
        d.end = d.start.addMonths(72).addDays(-1);
        return d;
    }
    // Other modes keep the template's dates; if either is unreadable, both are replaced with a
    // six-year period from today.
    d.start = dateOfCell(templateStart);
    d.end = dateOfCell(templateEnd);
    if (!d.start.isValid() || !d.end.isValid()) {
        d.start = today;
        d.end = today.addMonths(72).addDays(-1);
    }
    return d;
}

SchemeForm schemeFormFromCells(const QStringList& cells)
{
    SchemeForm f;
    // A missing cell reads as empty text, which validateScheme rejects wherever a value is
    // required.
    auto cell = [&](int i) { return i < cells.size() ? cells[i].trimmed() : QString(); };
    f.steps = cell(SchemeSteps);
    f.notifyMoney = cell(SchemeNotify);
    f.stopMoney = cell(SchemeStop);
    f.otherMoney = cell(SchemeOther);
    f.minimumMoney = cell(SchemeMinimum);
    for (int k = 0; k < 5; ++k) {
        f.tons[size_t(k)] = cell(SchemeTon1 + 2 * k);
        f.rates[size_t(k)] = cell(SchemeTon1 + 2 * k + 1);
    }
    f.start = dateOfCell(cell(SchemeStart));
    f.end = dateOfCell(cell(SchemeEnd));
    return f;
}

QList<int> overlappingSchemes(TDM_TWO& dm, int schemeId, int groupId, const SchemeForm& f, bool* ok)
{
    QList<int> ids;
    Query q;
    // Two periods overlap when the other scheme starts no later than this end and ends no earlier
    // than this start, both days inclusive. date() drops any stored time part. A schemeId of 0
    // excludes no row.
    const int rc = dm.openRecord(q, sql::format(u"select id from payments where groupid = ? and id <> ? and "
                                                u"date(startdate) <= ? and date(enddate) >= ? order by id",
                                                {groupId, schemeId, f.end.toString(Qt::ISODate),
                                                 f.start.toString(Qt::ISODate)}));
    // A failed query sets *ok to false and returns an empty list.
    if (ok) *ok = rc >= 0;
    for (; rc > 0 && !q.eof(); q.next()) ids.append(int(q.intValue(u"id")));
    return ids;
}

bool saveScheme(TDM_TWO& dm, Notifier& n, SchemeMode mode, int schemeId, int groupId, const QString& groupName,
                const SchemeForm& f)
{
    // A new scheme passes 0, so every scheme of the group is compared.
    const int self = mode == SchemeMode::New ? 0 : schemeId;
    if (const QList<int> others = overlappingSchemes(dm, self, groupId, f); !others.isEmpty()) {
        QStringList names;
        for (int id : others) names << QString::number(id);
        // The overlapping ids are joined with '、'. The operator may still save; the question only
        // warns.
        if (!n.ask(u"启用日期至停用日期与本组的方案 %1 重叠，重叠的日子按最新的方案计价。确定要保存吗？"_s.arg(
                names.join(u'、'))))
            return false;
    }
    // A blank amount is sent as 0.00 and text that Money::parse refuses as a null value. Each
    // amount goes as decimal text from Money::toString, never through a floating point number.
    auto money = [](const QString& t) {
        const auto m = Money::parse(t.trimmed().isEmpty() ? u"0"_s : t);
        return m ? sql::Value::decimal(m->toString()) : sql::Value();
    };
    // The PMED work number is made once for this request. operate1 is 0 to create a scheme, or the
    // id of the scheme being edited; in_using1 and settle_period1 are sent with the same fixed
    // values on every save.
    ProcArgs args{
        {u"workno1"_s, schema::workno(u"PMED"_s)},
        {u"operate1"_s, mode == SchemeMode::New ? 0 : schemeId},
        {u"name1"_s, groupName},
        {u"an_money1"_s, money(f.notifyMoney)},
        {u"overdraft_money1"_s, money(f.stopMoney)},
        {u"in_using1"_s, false},
        {u"settle_period1"_s, -1},
        {u"username1"_s, dm.globalusername},
        {u"valid_step1"_s, strictInt(f.steps).value_or(0)},
        {u"groupid1"_s, groupId},
        {u"startdate1"_s, f.start.toString(Qt::ISODate)},
        {u"enddate1"_s, f.end.toString(Qt::ISODate)},
        {u"reserve11"_s, money(f.otherMoney)},
        {u"reserve31"_s, money(f.minimumMoney)},
    };
    // Blank or unreadable tons and rates are sent as 0, such as the unread tons of the last step.
    for (int k = 0; k < 5; ++k) {
        args.append({u"ton_step"_s + kStepNames[k] + u'1', strictInt(f.tons[size_t(k)]).value_or(0)});
        args.append({u"rate_step"_s + kStepNames[k] + u'1', strictInt(f.rates[size_t(k)]).value_or(0)});
    }
    // A result of 1 or more means saved, 0 means the edited scheme no longer exists, and any other
    // value is a failure.
    const int r = dm.callproc(u"UPDATE_PRICEMODE"_s, args);
    if (r >= 1) {
        n.showmsg(u"保存成功！"_s);
        return true;
    }
    if (r == 0) n.showmsg(u"保存失败！该方案已不存在。"_s);
    else n.showmsg(u"保存失败！"_s);
    return false;
}

bool deleteScheme(TDM_TWO& dm, Notifier& n, int schemeId, int groupId)
{
    if (schemeId <= 0) {
        n.showmsg(u"请选择删除项!"_s);
        return false;
    }
    if (!n.ask(u"如果已经使用不要删除，确定要删除项吗？"_s)) return false;
    db::Transaction tx(dm);
    db::ResultSet rs;
    // The scheme is locked only if it belongs to groupId; a scheme moved to another group reads as
    // gone.
    tx.open(rs, sql::format(u"select id from payments where id = ? and groupid = ? for update", {schemeId, groupId}));
    const int found = rs.rowCount();
    // In force today for the group's customers (the default group also for
    // customers bound to "缺省").
    tx.open(rs, sql::format(
                    u"select (select count(*) from paymentsdetail where payments_id = ?) as items,"
                    u"(select count(*) from billing where paymentitem_id = ? or payments_id = ?) as settled,"
                    u"(select count(*) from customer where price_group(payments_id) = ?"
                    u" and charge_id <> '') as customers,"
                    u"(scheme_in_force(?, now()) = ?) as inforce",
                    {schemeId, schemeId, schemeId, groupId, groupId, schemeId}));
    if (!tx.ok()) {
        n.showmsg(dbError());
        return false;
    }
    if (found == 0) {
        n.showmsg(u"该方案已不存在！"_s);
        return false;
    }
    // The columns are 0 items, 1 settlement rows, 2 customers and 3 the in-force flag.
    if (rs.toInt64(0, 0) > 0) {
        n.showmsg(u"该方案有价格明细，请先删除明细！"_s);
        return false;
    }
    if (rs.toInt64(0, 1) > 0) {
        n.showmsg(u"该方案已用于结算记录，不能删除！"_s);
        return false;
    }
    // Customers block deletion only while this scheme is the one in force now. A scheme not in
    // force can be deleted even while the group has customers.
    if (rs.toInt64(0, 3) == 1 && rs.toInt64(0, 2) > 0) {
        n.showmsg(u"该方案正在对 %1 个用户生效，不能删除！"_s.arg(rs.toInt64(0, 2)));
        return false;
    }
    const qint64 rows = tx.exec(sql::format(u"delete from payments where id = ? and groupid = ?", {schemeId, groupId}));
    // The delete is limited to the group, and the lost-commit probe looks the scheme up by id
    // alone.
    if (!deleteCommitted(dm, n, tx, rows, sql::format(u"select id from payments where id = ?", {schemeId})))
        return false;
    n.showmsg(u"删除完成!"_s);
    return true;
}

// ---------------------------------------------------------------- sub-items

QString validateSubItems(const QList<SubItem>& items, const std::array<qint64, 5>& rates, int validSteps)
{
    // One running sum per step for all five steps, whatever validSteps is.
    std::array<qint64, 5> sums{};
    for (const SubItem& it : items) {
        // Every item's name and all five of its prices are checked, including steps beyond
        // validSteps.
        if (it.name.trimmed().isEmpty()) return u"名字不能为空"_s;
        for (int k = 0; k < 5; ++k) {
            const auto p = strictInt(it.prices[size_t(k)]);
            if (!p || *p < 0 || *p > 99999) return u"非法数字"_s;
            sums[size_t(k)] += *p;
        }
    }
    // An empty list passes without the sum check; saving it clears the scheme's items.
    if (items.isEmpty()) return {};
    // For each active step, the item prices must add up to the scheme's rate. Example: rate 350
    // with items 300 and 50 passes; items 300 and 40 give a message with 340 and 350.
    for (int k = 0; k < validSteps && k < 5; ++k) {
        if (sums[size_t(k)] != rates[size_t(k)])
            return u"阶段%1 和%2 总数 %3 对不上"_s.arg(k + 1).arg(sums[size_t(k)]).arg(rates[size_t(k)]);
    }
    return {};
}

QList<SubItem> loadSubItems(TDM_TWO& dm, int schemeId, bool* ok)
{
    QList<SubItem> items;
    Query q;
    const int r = dm.openRecord(q, subItemsSql(schemeId));
    // A failed query sets *ok to false and returns no items.
    if (ok) *ok = r >= 0;
    for (; r > 0 && !q.eof(); q.next()) {
        SubItem it;
        it.name = q.value(u"subname");
        for (int k = 0; k < 5; ++k) it.prices[size_t(k)] = q.value(u"step"_s + kStepNames[k] + u"price"_s);
        items.append(it);
    }
    return items;
}

bool saveSubItems(TDM_TWO& dm, Notifier& n, int schemeId, const QList<SubItem>& items)
{
    // Name lengths are checked before any transaction is opened.
    for (const SubItem& it : items)
        if (!shell::checkFieldLengths(n, {{u"名称"_s, it.name.trimmed(), 64}})) return false;
    db::Transaction tx(dm);
    db::ResultSet rs;
    // The scheme is read under a lock so its rates cannot change between the
    // check and the write.
    if (tx.open(rs, sql::format(u"select valid_step,rate_step1,rate_step2,rate_step3,rate_step4,rate_step5 "
                                u"from payments where id = ? for update",
                                {schemeId})) != 1) {
        // Anything but exactly one row (the scheme is gone, or the read failed) refuses the save.
        n.showmsg(u"读数不正常!"_s);
        return false;
    }
    std::array<qint64, 5> rates{};
    // Column 0 is valid_step, and columns 1 to 5 are the five rates.
    for (int k = 0; k < 5; ++k) rates[size_t(k)] = rs.toInt64(0, k + 1);
    const QString why = validateSubItems(items, rates, int(rs.toInt64(0, 0)));
    if (!why.isEmpty()) {
        n.showmsg(why);
        return false;
    }
    // The existing items are replaced as a whole: first deleted, then inserted with subindex set
    // to list position. Once tx.ok() is false, no further inserts run.
    tx.exec(sql::format(u"delete from paymentsdetail where payments_id = ?", {schemeId}));
    for (int i = 0; i < items.size() && tx.ok(); ++i) {
        const SubItem& it = items[i];
        tx.exec(sql::format(u"insert into paymentsdetail(payments_id,subindex,subname,step1price,step2price,"
                            u"step3price,step4price,step5price) values(?,?,?,?,?,?,?,?)",
                            {schemeId, i, it.name.trimmed(), *strictInt(it.prices[0]), *strictInt(it.prices[1]),
                             *strictInt(it.prices[2]), *strictInt(it.prices[3]), *strictInt(it.prices[4])}));
    }
    // The trimmed names in list order, which the commit probe compares with what the database
    // holds.
    QStringList names;
    for (const SubItem& it : items)
        names << it.name.trimmed();
    const auto committed = db::resolveCommit(tx.commit(), [&] {
        // The items as written: their names in order (a separator no name holds).
        Query q;
        const int r =
            dm.openRecord(q, sql::format(u"select count(*) as n, ifnull(group_concat(subname order by "
                                         u"subindex separator '\x01'),'') as names from paymentsdetail "
                                         u"where payments_id = ?",
                                         {schemeId}));
        // A failed probe query passes its negative result on, so the outcome stays unknown.
        if (r < 0) return r;
        // 1 only when the count and the names in order equal what was written. For an empty list,
        // count 0 and '' match the join of no names.
        return int(r > 0 && q.intValue(u"n") == names.size() && q.value(u"names") == names.join(QChar(1)));
    });
    if (committed != db::Transaction::CommitResult::Committed) {
        n.showmsg(committed == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown)
                                                                      : u"保存失败！"_s);
        return false;
    }
    n.showmsg(u"保存成功"_s);
    return true;
}

} // namespace billing
