/*
 * Builds the SQL text behind the main window's customer searches: locating one customer by a
 * chosen key, batch lookups from a pasted key list, lists of checked areas and blocks, condition
 * filters and id-keyed pages of the selection window. Columns come from fixed tables indexed by a
 * type number whose labels are in the matching name list, and user values pass through sql::quote,
 * sql::likeContains or sql::format. A location thread waits until a running load has ended before
 * it signals the customer to locate.
 */
#include "mainwindow/search.h"

#include "db/sql.h"
#include "mainwindow/lists.h"
#include "shell/dmtwo.h"
#include "shell/session.h"
#include "shell/listquery.h"

#include <QDir>
#include <QMutexLocker>
#include <QRegularExpression>

#include <QSet>

using namespace Qt::StringLiterals;

namespace mainwindow {

// ---------------------------------------------------------------- locate

QStringList locateTypeNames()
{
    return {u"缴费编号"_s, u"设备地址"_s, u"手机号码"_s, u"基表编号"_s};
}

QString locateColumn(int type)
{
    static const QString cols[] = {u"charge_id"_s, u"watermeter_logic"_s, u"mobile"_s, u"basetable_id"_s};
    // Positions follow locateTypeNames; a type outside 0..3 gives an empty column, which makes
    // locateSql return an empty statement.
    return type >= 0 && type < 4 ? cols[type] : QString();
}

QString locateSql(int type, const QString& value)
{
    const QString col = locateColumn(type);
    if (col.isEmpty()) return {};
    // Only the first matching row is taken, so a key shared by several customers locates just one
    // of them.
    return u"select id,building_id,house_id from customer where "_s + col + u" = "_s + sql::quote(value) +
           u" limit 1"_s;
}

LocateHit locateCustomer(TDM_TWO& dm, int type, const QString& value)
{
    LocateHit hit;
    const QString text = locateSql(type, value);
    if (text.isEmpty()) return hit;
    Query q;
    hit.result = dm.openRecord(q, text);
    // The ids are read only for a positive result; otherwise only the result code is set.
    if (hit.result > 0) {
        hit.id = q.intValue(u"id");
        hit.buildingId = q.intValue(u"building_id");
        hit.houseId = q.intValue(u"house_id");
    }
    return hit;
}

TLocationThread::TLocationThread(std::shared_ptr<LoadGate> gate, std::shared_ptr<QMutex> qryLock,
                                 qint64 customerId, QObject* parent)
    : QThread(parent), m_gate(std::move(gate)), m_lock(std::move(qryLock)), m_id(customerId)
{
    setObjectName(u"TLocationThread"_s);
}

TLocationThread::~TLocationThread()
{
    // The flag is set before waiting so run notices it at its next lock try or gate check instead
    // of waiting out a whole load.
    m_cancel = true;
    wait();
}

void TLocationThread::run()
{
    // The producer holds the lock for its whole reading; the gate opens once
    // the last page is in the list.
    while (!m_lock->tryLock(100))
        if (m_cancel) return;
    // Taking the lock only proves the producer has finished reading; it is released at once so the
    // next load is not held up.
    m_lock->unlock();
    // waitIdle returns false when the destructor cancels first, and then nothing is emitted.
    if (!m_gate->waitIdle(m_cancel)) return;
    if (!m_cancel) Q_EMIT readyToLocate(m_id);
}

// ---------------------------------------------------------------- batch query

QStringList batchTypeNames()
{
    return {u"缴费编号"_s, u"设备地址"_s, u"手机号码"_s, u"用户名称"_s, u"基表编号"_s, u"自定义编号"_s};
}

QString batchColumn(int type)
{
    static const QString cols[] = {u"charge_id"_s, u"watermeter_logic"_s, u"mobile"_s,
                                   u"name"_s,      u"basetable_id"_s,     u"serialno"_s};
    return type >= 0 && type < 6 ? cols[type] : QString();
}

QStringList parseBatchKeys(const QString& text)
{
    QString t = text.trimmed();
    // Line breaks and the full-width comma become ASCII commas and empty parts are dropped, so
    // "A，B", two line breaks, then "C," gives A, B and C; duplicates are kept.
    t.replace(u"\r\n"_s, u","_s);
    t.replace(u'\r', u',');
    t.replace(u'\n', u',');
    t.replace(u'，', u',');
    QStringList keys;
    for (const QString& part : t.split(u',')) {
        const QString k = part.trimmed();
        if (!k.isEmpty()) keys << k;
    }
    return keys;
}

namespace {

// "<column> in ('A','B')" for a batch's keys, every key escaped; empty when
// there is no key or the type is unknown.
QString batchKeyCondition(int type, const QStringList& keys)
{
    const QString col = batchColumn(type);
    if (col.isEmpty() || keys.isEmpty()) return {};
    QString list;
    for (const QString& k : keys) {
        if (!list.isEmpty()) list += u',';
        list += sql::quote(k);
    }
    return col + u" in ("_s + list + u")"_s;
}

} // namespace

QString batchKeySql(const QString& view, int type, const QStringList& keys)
{
    const QString cond = batchKeyCondition(type, keys);
    return cond.isEmpty() ? QString() : u"select * from "_s + view + u" where "_s + cond;
}

QString batchFoundKeysSql(const QString& view, int type, const QStringList& keys)
{
    const QString cond = batchKeyCondition(type, keys);
    return cond.isEmpty() ? QString() : u"select distinct "_s + batchColumn(type) + u" as k from "_s + view +
                                            u" where "_s + cond;
}

QStringList missingBatchKeys(const QStringList& keys, const QStringList& found)
{
    // Trailing spaces are cut and case is folded before comparing, so a found "abc" covers the key
    // "ABC "; each missing key is reported once, in input order.
    auto norm = [](const QString& k) {
        QString t = k;
        while (t.endsWith(u' ')) t.chop(1);
        return t.toCaseFolded();
    };
    QSet<QString> have;
    for (const QString& f : found) have.insert(norm(f));
    QStringList out;
    for (const QString& k : keys)
        if (!have.contains(norm(k)) && !out.contains(k)) out << k;
    return out;
}

QString missingKeysMessage(const QStringList& missing)
{
    if (missing.isEmpty()) return {};
    // At most 20 keys are named; with 25 missing, the first 20 are listed followed by the total
    // 25.
    constexpr qsizetype kNamed = 20;
    QString s = u"未找到："_s + missing.mid(0, kNamed).join(u"，"_s);
    if (missing.size() > kNamed) s += u" 等 %1 个"_s.arg(missing.size());
    return s;
}

// ---------------------------------------------------------------- checked areas

namespace {

QString idList(const QList<qint64>& ids)
{
    QString s = u"("_s;
    for (qint64 id : ids) s += QString::number(id) + u',';
    // The trailing -99 takes the last comma and keeps the list non-empty: {3, 5} gives "(3,5,-99)"
    // and an empty list "(-99)", so the statement stays valid.
    return s + u"-99)"_s;
}

} // namespace

QString checkedAreasSql(const QString& view, const QList<qint64>& areas, const QList<qint64>& blocks,
                        bool unassigned)
{
    // The area and block lists are one alternative: a listed block's free
    // meters (no payment number) stay out like an area's.
    return u"select * from "_s + view + u" where charge_id is not null and charge_id <> '' and (building_id in "_s +
           idList(areas) + u" or house_id in "_s + idList(blocks) +
           (unassigned ? u" or building_id <= 0)"_s : u")"_s);
}

// ---------------------------------------------------------------- conditions

bool QueryConditions::any() const
{
    return name || mobile || meterReaderNo || chargeId || cardNumber || meterLogic || address || installPosition ||
           basetableId || priceGroup || otherType || serialRange || buildRange || accepted || updatedSince;
}

QString conditionSql(const QueryConditions& c)
{
    QString s;
    auto like = [&s](const char16_t* col, const std::optional<QString>& v, bool trim) {
        if (!v) return;
        // Only the name is passed trimmed; every other value goes to likeContains as typed.
        s += u" and "_s + QString::fromUtf16(col) + u" like "_s + sql::likeContains(trim ? v->trimmed() : *v);
    };
    like(u"name", c.name, true);
    like(u"mobile", c.mobile, false);
    like(u"meter_reader_no", c.meterReaderNo, false);
    like(u"charge_id", c.chargeId, false);
    like(u"cardnumber", c.cardNumber, false);
    like(u"watermeter_logic", c.meterLogic, false);
    like(u"address", c.address, false);
    like(u"install_position", c.installPosition, false);
    like(u"basetable_id", c.basetableId, false);
    if (c.priceGroup) s += sql::format(u" and payments_id = ?", {*c.priceGroup});
    if (c.otherType) {
        // Type 1 matches reserve1 = 1; any other value matches zero, negative or null reserve1.
        if (*c.otherType == 1)
            s += u" and reserve1 = 1"_s;
        else
            s += u" and (reserve1 <= 0 or reserve1 is null)"_s;
    }
    if (c.serialRange)
        s += sql::format(u" and serialno between ? and ?", {c.serialRange->first, c.serialRange->second});
    if (c.buildRange) {
        // Whole days: from the first day's midnight up to, not including, the
        // midnight after the last day.
        const QString from = c.buildRange->first.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
        // A range from one day to the same day covers its midnight up to the next midnight.
        const QString to = c.buildRange->second.addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
        s += sql::format(u" and buildtime >= ? and buildtime < ?", {from, to});
    }
    // Not accepted also matches rows whose is_check is null.
    if (c.accepted) s += *c.accepted ? u" and is_check = 1"_s : u" and (is_check = 0 or is_check is null)"_s;
    if (c.updatedSince)
        s += sql::format(u" and node_updatetime >= ?", {c.updatedSince->toString(u"yyyy-MM-dd hh:mm:ss"_s)});
    return s;
}

QString queryInfoSql(const QString& view, const QueryConditions& c)
{
    // The fixed id > 0 term lets each condition be appended with a leading " and".
    return u"select * from "_s + view + u" where id > 0"_s + conditionSql(c);
}

// ---------------------------------------------------------------- selection window

QString selectPageSql(const QString& view, const QueryConditions& c, qint64 afterId, int pageSize)
{
    // Pages by key instead of offset: after a page ending at id 120, with page size 50, the next
    // page is the first 50 rows above id 120; a size of zero or less falls back to 50.
    return u"select * from "_s + view + u" where id > "_s + QString::number(afterId) + conditionSql(c) +
           u" order by id asc limit "_s + QString::number(pageSize > 0 ? pageSize : 50);
}

int loadSelectPage(TDM_TWO& dm, const QueryConditions& c, qint64 afterId, shell::ColumnTableModel& model)
{
    // Uses the session's customer view and read page size, with the fill built for the session's
    // litre mode.
    return shell::fillFromQuery(dm, selectPageSql(session::customerView(dm), c, afterId, readPageSize(dm)), model,
                                customerFill(session::litreMode(dm.guints)));
}

QString selectExportName(const QString& programDir, const QDate& today)
{
    // Names the file by the given day as yyyyMMdd under files in the program directory.
    return QDir(programDir).filePath(u"files/WMCM"_s + today.toString(u"yyyyMMdd"_s) + u".xls"_s);
}

} // namespace mainwindow
