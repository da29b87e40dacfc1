/*
 * Holds the rules and SQL behind the area and block editors, the address manager's lists and
 * icons, and deletion. Saves check names and lengths before touching the database. A new row is
 * added inside a db::Transaction so its id can be read back on the same connection; an existing
 * row is updated with one statement. The icon and list helpers share areaMarksOf, so a block's
 * icon reflects its area's marks. Deletion checks for customers outside a transaction, asks the
 * operator, then checks again with locking reads inside the deleting transaction.
 */
#include "admin/areas.h"

#include "db/sql.h"
#include "db/transaction.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/convert.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// Code kind of the reading rhythm.
constexpr int kReadFreqKind = 5;

QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// An integer cell of a source row; `def` for NULL or no number.
qint64 cellInt(const shell::RowSource& rows, int row, QStringView field, qint64 def = 0)
{
    // A missing column, a NULL, or text that is not an integer after trimming gives def; e.g. " 3
    // " gives 3 and "x" gives def.
    const int c = rows.columnIndex(field);
    if (c < 0 || rows.isNull(row, c)) return def;
    bool ok = false;
    const qint64 v = rows.text(row, c).trimmed().toLongLong(&ok);
    return ok ? v : def;
}

// Whether a statement found a row; kFailed/kUnreachable count as "cannot tell".
enum class Found { No, Yes, Failed };
Found exists(TDM_TWO& dm, const QString& sqlText)
{
    Query q;
    const int n = dm.openRecord(q, sqlText);
    if (n < 0) return Found::Failed;
    return n > 0 ? Found::Yes : Found::No;
}

// Commits when `ready` (the statements before went through), else rolls
// back; tells the operator when the save failed or its outcome is unknown.
bool committed(Notifier& n, db::Transaction& tx, bool ready)
{
    // With ready false no commit is tried: the transaction is rolled back and the save-failed text
    // is shown. A failed commit shows the same text; only an unknown outcome shows
    // Str::OutcomeUnknown.
    const auto r = ready ? tx.commit() : db::Transaction::CommitResult::Failed;
    if (r == db::Transaction::CommitResult::Committed) return true;
    if (!ready) tx.rollback();
    n.showmsg(r == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown) : text(kSaveFailed));
    return false;
}

} // namespace

QString tooLongText(const QString& what, int max)
{
    return u"%1不能超过%2个字！"_s.arg(what).arg(max);
}

QString firstTooLong(std::initializer_list<shell::FieldText> fields)
{
    // Fields are checked in list order, so only the first overlong one is reported, measured by
    // shell::dbChars against its maxChars.
    for (const shell::FieldText& f : fields)
        if (shell::dbChars(f.text) > f.maxChars) return tooLongText(f.label, f.maxChars);
    return {};
}

QStringList readFreqTexts()
{
    return shell::codetexts(kReadFreqKind);
}

// ---------------------------------------------------------------- areas

std::optional<AreaForm> loadArea(TDM_TWO& dm, qint64 id)
{
    Query q;
    if (dm.openRecord(q, sql::format(u"select * from building where id = ?", {id})) <= 0) return std::nullopt;
    AreaForm f;
    f.id = q.intValue(u"id");
    f.name = q.value(u"name");
    f.address = q.value(u"address");
    f.region = q.value(u"region");
    const qint64 freq = q.intValue(u"read_freq", 0);
    // A stored rhythm outside the list's indexes, negative or past the last item, falls back to
    // item 0.
    f.readFreq = freq >= 0 && freq < readFreqTexts().size() ? int(freq) : 0;
    f.valid = q.intValue(u"isvalid", 0) > 0;
    return f;
}

qint64 saveArea(TDM_TWO& dm, Notifier& n, const AreaForm& f)
{
    if (f.name.trimmed().isEmpty()) {
        n.showmsg(text(kNameEmpty));
        return 0;
    }
    const QString tooLong = firstTooLong({{u"小区名称"_s, f.name, kNameMax},
                                          {u"小区地址"_s, f.address, kAddressMax},
                                          {u"抄表区号"_s, f.region, kRegionMax}});
    if (!tooLong.isEmpty()) {
        n.showmsg(tooLong);
        return 0;
    }
    const bool adding = f.id < 0;
    Query q;
    // Editing excludes the area's own id, so saving it unchanged does not count its own name as
    // taken.
    const QString countSql =
        adding ? sql::format(u"select count(*) as counts from building where name = ?", {f.name})
               : sql::format(u"select count(*) as counts from building where name = ? and id <> ?", {f.name, f.id});
    // No row or a failed statement refuses the save, because the duplicate check could not be
    // made.
    if (dm.openRecord(q, countSql) <= 0) {
        n.showmsg(text(kSaveFailed));
        return 0;
    }
    if (q.intValue(u"counts") > 0) {
        n.showmsg(text(kNameTaken));
        return 0;
    }
    // The index is clamped the same way as on load, so an out-of-range choice is stored as 0.
    const int freq = f.readFreq >= 0 && f.readFreq < readFreqTexts().size() ? f.readFreq : 0;
    if (adding) {
        db::Transaction tx(dm);
        // The insert and last_insert_id run on the transaction's connection. MySQL keeps
        // last_insert_id per connection, so reading it on another connection would not give this
        // insert's id.
        tx.exec(sql::format(u"insert into building(name,address,region,read_freq,isvalid) values(?,?,?,?,?)",
                            {f.name, f.address, f.region, freq, f.valid ? 1 : 0}));
        db::ResultSet rs;
        const int rows = tx.open(rs, u"select last_insert_id()"_s);
        // The commit proceeds only when the id query returned a row; otherwise committed rolls
        // back and 0 is returned.
        if (!committed(n, tx, rows > 0)) return 0;
        return rs.toInt64(0, 0, 0);
    }
    const int rows = dm.executesql(sql::format(u"update building set name = ?,address = ?,region = ?,read_freq = ?,"
                                               u"isvalid = ? where id = ?",
                                               {f.name, f.address, f.region, freq, f.valid ? 1 : 0, f.id}));
    // Only a negative result counts as a failure, so zero changed rows still returns f.id.
    if (rows < 0) {
        n.showmsg(text(kSaveFailed));
        return 0;
    }
    return f.id;
}

// ---------------------------------------------------------------- blocks

std::optional<BlockForm> loadBlock(TDM_TWO& dm, qint64 id)
{
    Query q;
    if (dm.openRecord(q, sql::format(u"select * from house where id = ?", {id})) <= 0) return std::nullopt;
    BlockForm f;
    f.id = q.intValue(u"id");
    f.buildingId = q.intValue(u"building_id");
    f.name = q.value(u"name");
    f.valid = q.intValue(u"isvalid", 0) > 0;
    return f;
}

qint64 saveBlock(TDM_TWO& dm, Notifier& n, const BlockForm& f)
{
    if (f.name.trimmed().isEmpty()) {
        n.showmsg(text(kNameEmpty));
        return 0;
    }
    if (f.name.size() > kNameMax) {
        n.showmsg(tooLongText(u"楼栋名称"_s, kNameMax));
        return 0;
    }
    if (f.buildingId <= 0) {
        n.showmsg(text(kChooseArea));
        return 0;
    }
    const bool adding = f.id < 0;
    // The name only has to be free within the same area; another area may use it.
    const Found taken = exists(
        dm, adding ? sql::format(u"select id from house where name = ? and building_id = ?", {f.name, f.buildingId})
                   : sql::format(u"select id from house where name = ? and building_id = ? and id <> ?",
                                 {f.name, f.buildingId, f.id}));
    if (taken == Found::Failed) {
        n.showmsg(text(kSaveFailed));
        return 0;
    }
    if (taken == Found::Yes) {
        n.showmsg(text(kNameTaken));
        return 0;
    }
    if (adding) {
        db::Transaction tx(dm);
        const qint64 rows = tx.exec(sql::format(u"insert into house(building_id,name,isvalid) values(?,?,?)",
                                                {f.buildingId, f.name, f.valid ? 1 : 0}));
        db::ResultSet rs;
        // The && short-circuits: the id is queried only when the insert reported exactly one row,
        // and either failure rolls back through committed.
        if (!committed(n, tx, rows == 1 && tx.open(rs, u"select last_insert_id()"_s) > 0)) return 0;
        return rs.toInt64(0, 0, 0);
    }
    const int rows =
        dm.executesql(sql::format(u"update house set name = ?,isvalid = ? where id = ?", {f.name, f.valid ? 1 : 0, f.id}));
    // Unlike the area update, anything but exactly one changed row, zero included, is reported as
    // a failed save.
    if (rows != 1) {
        n.showmsg(text(kSaveFailed));
        return 0;
    }
    return f.id;
}

// ---------------------------------------------------------------- lists

QString areaListSql()
{
    return u"select * from building"_s;
}

QString blockListSql(qint64 areaId)
{
    return sql::format(u"select * from house where building_id = ?", {areaId});
}

int areaIcon(bool accepted, bool valid)
{
    // Accepted outranks valid: an accepted but invalid area still gets 0.
    return accepted ? 0 : valid ? 1 : 2;
}

int blockIcon(bool accepted, bool valid, bool areaAccepted, bool areaValid)
{
    // The area's marks count as the block's own. For example, a valid, unaccepted block under an
    // accepted area gets 3, and an invalid block under a valid area gets 4.
    if (accepted || areaAccepted) return 3;
    return valid || areaValid ? 4 : 5;
}

AreaMarks areaMarksOf(const shell::RowSource& rows, int row)
{
    // is_check NULL counts as not accepted.
    return {cellInt(rows, row, u"is_check") != 0, cellInt(rows, row, u"isvalid") > 0};
}

AreaMarks areaMarksOf(const shell::ColumnTableModel& areas, int row)
{
    auto code = [&](QStringView field) {
        // A cell without a code (kNoCode) reads as 0, so it counts as neither accepted nor valid.
        const qint64 v = areas.codeValue(row, areas.columnOfField(field));
        return v == shell::kNoCode ? 0 : v;
    };
    return {code(u"is_check") != 0, code(u"isvalid") > 0};
}

shell::FillOptions areaFill()
{
    shell::FillOptions o;
    o.dataField = u"id"_s;
    o.iconOf = [](const shell::RowSource& rows, int row) {
        const AreaMarks m = areaMarksOf(rows, row);
        return areaIcon(m.accepted, m.valid);
    };
    return o;
}

shell::FillOptions blockFill(bool areaAccepted, bool areaValid)
{
    shell::FillOptions o;
    o.dataField = u"id"_s;
    // The area's marks are captured by value, so the lambda keeps the marks it was built with.
    o.iconOf = [areaAccepted, areaValid](const shell::RowSource& rows, int row) {
        const AreaMarks m = areaMarksOf(rows, row);
        return blockIcon(m.accepted, m.valid, areaAccepted, areaValid);
    };
    return o;
}

namespace {

int loadRows(TDM_TWO& dm, const QString& sqlText, QList<NamedRow>& out)
{
    out.clear();
    Query q;
    const int n = dm.openRecord(q, sqlText);
    // The marks come from row r of the raw result set, while id and name are read after moveTo(r).
    // A zero or negative count leaves out empty and is returned as is.
    for (int r = 0; n > 0 && r < n; ++r) {
        const shell::ResultSetRows rows(q.result());
        const AreaMarks m = areaMarksOf(rows, r);
        q.moveTo(r);
        out.append({q.intValue(u"id"), q.value(u"name"), m.valid, m.accepted});
    }
    return n;
}

} // namespace

int loadAreaRows(TDM_TWO& dm, QList<NamedRow>& out)
{
    return loadRows(dm, areaListSql(), out);
}

int loadBlockRows(TDM_TWO& dm, qint64 areaId, QList<NamedRow>& out)
{
    return loadRows(dm, blockListSql(areaId), out);
}

// ---------------------------------------------------------------- deleting

namespace {

// The statements that find a customer using an area or a block. A customer
// filed under one of the area's blocks belongs to the area even when its own
// area id says otherwise: deleting the block would leave it pointing nowhere.
QStringList areaUseSql(qint64 areaId)
{
    // The second statement catches customers under one of the area's blocks, whatever their own
    // building_id says; house_id > 0 skips customers without a block.
    return {sql::format(u"select id from customer where building_id = ? limit 1", {areaId}),
            sql::format(u"select c.id from customer c inner join house h on (h.id = c.house_id) "
                        u"where c.house_id > 0 and h.building_id = ? limit 1",
                        {areaId})};
}

QStringList blockUseSql(qint64 blockId)
{
    return {sql::format(u"select id from customer where house_id = ? limit 1", {blockId})};
}

Found anyRow(TDM_TWO& dm, const QStringList& statements)
{
    // Stops at the first statement that finds a row or fails, so a later No never hides a failure.
    for (const QString& s : statements) {
        const Found f = exists(dm, s);
        if (f != Found::No) return f;
    }
    return Found::No;
}

// The same inside the deleting transaction, as locking reads: they also
// keep a customer from being filed there until the transaction ends.
Found anyRow(db::Transaction& tx, const QStringList& statements)
{
    for (const QString& s : statements) {
        db::ResultSet rs;
        // Each statement ends with limit 1, so the clause follows it as MySQL's syntax requires.
        const int n = tx.open(rs, s + u" for update"_s);
        if (n < 0) return Found::Failed;
        if (n > 0) return Found::Yes;
    }
    return Found::No;
}

// Checks, asks, then runs `deletes` in one transaction after checking again.
// The rows the last statement deleted, or -1 when nothing was deleted (the
// operator was told why, unless they declined).
qint64 deleteUnused(TDM_TWO& dm, Notifier& n, const QStringList& useSql, const char16_t* inUse,
                    const char16_t* question, const QStringList& deletes)
{
    // The first check avoids asking when the answer is already known. The second, inside the
    // transaction, catches a customer filed between the question and the delete.
    Found used = anyRow(dm, useSql);
    if (used == Found::No) {
        if (!n.ask(text(question))) return -1;
        db::Transaction tx(dm);
        used = anyRow(tx, useSql);
        if (used == Found::No) {
            qint64 rows = 0;
            // Only the last statement's row count is kept, so for an area it is the count from the
            // building delete, not from the blocks.
            for (const QString& d : deletes) rows = tx.exec(d);
            if (tx.ok() && tx.commit() == db::Transaction::CommitResult::Committed) return rows;
            // A failed statement or commit falls through to the delete-failed message.
            used = Found::Failed;
        }
    }
    // Found::Yes from either check gives the in-use text; Failed gives the delete-failed text.
    n.showmsg(text(used == Found::Yes ? inUse : kDeleteFailed));
    return -1;
}

} // namespace

bool deleteArea(TDM_TWO& dm, Notifier& n, qint64 areaId)
{
    if (areaId <= 0) {
        n.showmsg(text(kNoAreaToDelete));
        return false;
    }
    // Blocks are deleted before their area in the same transaction; house rows with an id of 0 or
    // less are left alone.
    return deleteUnused(dm, n, areaUseSql(areaId), kAreaInUse, kAskDeleteArea,
                        {sql::format(u"delete from house where id > 0 and building_id = ?", {areaId}),
                         sql::format(u"delete from building where id = ?", {areaId})}) > 0;
}

bool deleteBlock(TDM_TWO& dm, Notifier& n, qint64 areaId, qint64 blockId)
{
    if (blockId <= 0) {
        n.showmsg(text(kChooseBlock));
        return false;
    }
    if (areaId <= 0) {
        n.showmsg(text(kChooseArea));
        return false;
    }
    return deleteUnused(dm, n, blockUseSql(blockId), kBlockInUse, kAskDeleteBlock,
                        {sql::format(u"delete from house where id = ?", {blockId})}) > 0;
}

QString exportFileName(const QString& programDir, bool blocks, const QDate& day)
{
    // For example, programDir /opt/t with blocks true gives /opt/t/files/HOUSE followed by the day
    // as yyyyMMdd, with no extension.
    return QDir(programDir).filePath(u"files/"_s + (blocks ? u"HOUSE"_s : u"BUILD"_s) + day.toString(u"yyyyMMdd"_s));
}

} // namespace admin
