/*
 * Reads, writes and lists except_log records, and keeps operator-chosen texts in the workstation's
 * base.cfg. loadExceptInfo fills an ExceptInfo from the customer view in entry mode, or from the
 * record joined to its customer in the other modes. saveExcept checks permission, then
 * info.canSave, then the input, and builds one insert or update whose where clause touches only
 * open records. deleteExcept likewise removes only open records. The list, refresh and record
 * statements all join except_log to customer. The remembering helpers store each text as a key
 * with an empty value.
 */
#include "records/exceptlog.h"

#include "db/sql.h"
#include "shell/session.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/notifier.h"
#include "shell/settings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace records {

namespace {

// Ends with "where", so every user appends its own condition.
const QString kRecordSelect =
    u"select except_log.*,customer.watermeter_logic,customer.name,customer.mobile, customer.charge_id,"
    u" customer.address, customer.install_position, customer.meter_reader_no from except_log inner join customer"
    u" on (except_log.customer_id = customer.id) where"_s;

QDate dateOf(const QString& dbText)
{
    // Reads the first ten characters as an ISO date. Text that is not a date gives an invalid
    // QDate.
    return QDate::fromString(dbText.left(10), Qt::ISODate);
}

// A typed reading: digits only; anything else is written as -1.
qint64 readingValue(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // A negative or unparsable entry becomes -1: "-5" and "12a" give -1, while "007" gives 7.
    return ok && v >= 0 ? v : -1;
}

// A number the database gave as text, or NULL.
sql::Value numberOrNull(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Empty or unparsable text is stored as SQL NULL rather than 0.
    return ok ? sql::Value(v) : sql::Value();
}

sql::Value textOrNull(const QString& text)
{
    // An empty text becomes SQL NULL, not an empty string.
    return text.isEmpty() ? sql::Value() : sql::Value(text);
}

qsizetype characters(const QString& text)
{
    // Counts code points, so a character outside the basic plane counts once, where QString::size
    // would count two UTF-16 units.
    return text.toUcs4().size();
}

QString baseCfg(const QString& programDir)
{
    // base.cfg lives in the program directory passed in.
    return QDir(programDir).filePath(kBaseCfg);
}

} // namespace

ExceptInfo loadExceptInfo(TDM_TWO& dm, ExceptMode mode, qint64 id)
{
    ExceptInfo info;
    Query q;
    // In entry mode the id is a customer id, looked up in the session's customer view. In the
    // other modes it is a record id.
    if (mode == ExceptMode::Entry) {
        // When no row is read, found stays false, so canSave refuses any later save.
        if (dm.openRecord(q, u"select * from "_s + session::customerView(dm) + sql::format(u" where id = ?", {id})) <= 0)
            return info;
        info.customerId = id;
        info.lastReading = q.value(u"lastreaddata");
        info.lastTime = q.value(u"node_updatetime");
    } else {
        if (dm.openRecord(q, exceptRecordSql(id)) <= 0) return info;
        info.recordId = id;
        info.customerId = q.intValue(u"customer_id");
        info.lastReading = q.value(u"lastreaddata");
        info.lastTime = q.value(u"lasttime");
        info.reserve1 = q.value(u"reserve1");
        info.realDate = dateOf(q.value(u"realdate"));
        info.reason = q.value(u"reason");
        info.ctrlUser = q.value(u"ctrluser");
        // Any isdealed above 0 counts as dealt.
        info.dealt = q.intValue(u"isdealed") > 0;
        info.dealDate = dateOf(q.value(u"dealdate"));
        info.realReading = q.value(u"realreaddata");
        info.dealUser = q.value(u"dealuser");
        info.dealContent = q.value(u"dealcontent");
        info.writeDealUser = q.value(u"writedealuser");
    }
    // These fields come from the customer view in entry mode, and from the record joined to its
    // customer otherwise.
    info.found = true;
    info.name = q.value(u"name");
    info.address = q.value(u"address");
    info.mobile = q.value(u"mobile");
    info.cardNumber = q.value(u"cardnumber");
    info.chargeId = q.value(u"charge_id");
    info.meterLogic = q.value(u"watermeter_logic");
    info.meterMac = q.value(u"watermeter_mac");
    return info;
}

bool saveExcept(TDM_TWO& dm, Notifier& notifier, ExceptMode mode, const ExceptInfo& info, const ExceptInput& in)
{
    const bool dealing = isDealMode(mode);
    // The same failure text serves the canSave check and the statement failure, chosen by whether
    // the mode deals.
    const QString failed = dealing ? kDealFailed : kSaveFailed;
    // Permission is checked before anything else, so an operator without it never sees input
    // messages.
    if (!dm.getauths(kExceptPermission)) {
        notifier.showmsg(kNoRight);
        return false;
    }
    // Refuses when nothing was loaded or the record was already dealt with when it was read.
    if (!info.canSave()) {
        notifier.showmsg(failed);
        return false;
    }
    QString statement;
    if (!dealing) {
        // The reason is trimmed before the empty and length checks and is stored trimmed.
        const QString reason = in.reason.trimmed();
        if (reason.isEmpty()) {
            notifier.showmsg(kReasonEmpty);
            return false;
        }
        if (characters(reason) > kExceptTextMax) {
            notifier.showmsg(kReasonTooLong);
            return false;
        }
        const sql::Value reading = readingValue(in.reading);
        const sql::Value date = isoDate(in.readingDate);
        if (mode == ExceptMode::Entry) {
            // Read from the customer row as the record is written: a customer
            // removed meanwhile gets no record.
            statement = sql::format(
                u"insert into except_log(customer_id,lastreaddata,lasttime,reserve1,realdate,reason,ctrluser,mac_addr)"
                u" select id,?,?,?,?,?,?,watermeter_mac from customer where id = ?",
                {numberOrNull(info.lastReading), textOrNull(info.lastTime), reading, date, reason, dm.globalusername,
                 info.customerId});
        } else {
            // Guarded by isdealed = 0: a record dealt with meanwhile matches no row, and the save
            // reports failure.
            statement = sql::format(u"update except_log set reserve1 = ?,realdate = ?,reason = ?,ctrluser = ?,"
                                    u"mac_addr = ? where id = ? and isdealed = 0",
                                    {reading, date, reason, dm.globalusername, numberOrNull(info.meterMac),
                                     info.recordId});
        }
    } else {
        // Only the length is checked. The dealing content may be empty and is stored untrimmed.
        if (characters(in.dealContent) > kExceptTextMax) {
            notifier.showmsg(kContentTooLong);
            return false;
        }
        // The shared set part marks the record dealt. An unparsable real reading is written as -1.
        const QString set = sql::format(
            u"update except_log set isdealed = 1,dealdate = ?,realreaddata=?,dealuser = ?,dealcontent = ?,"
            u"writedealuser = ?",
            {isoDate(in.dealDate), readingValue(in.realReading), in.dealUser, in.dealContent, dm.globalusername});
        // Only open records: a record dealt with stays as it was dealt with.
        if (mode == ExceptMode::Deal)
            statement = set + sql::format(u" where id = ? and isdealed = 0", {info.recordId});
        else
            statement = set + sql::format(u" where id in (select t1.id from (select id from except_log where"
                                          u" customer_id in (SELECT customer_id FROM except_log where id = ?)) as t1)"
                                          u" and isdealed = 0",
                                          {info.recordId});
    }
    // Zero affected rows counts as failure. A guarded statement that matched nothing therefore
    // shows the failure message, and nothing was written.
    if (dm.executesql(statement) <= 0) {
        notifier.showmsg(failed);
        return false;
    }
    return true;
}

bool deleteExcept(TDM_TWO& dm, Notifier& notifier, qint64 recordId)
{
    if (!dm.getauths(kExceptPermission)) {
        notifier.showmsg(kNoRight);
        return false;
    }
    // Declining the question returns false without a message.
    if (!notifier.ask(kDeleteQuestion)) return false;
    // Only open records are deleted. A dealt or missing record affects no row and shows
    // kDeleteFailed.
    if (dm.executesql(sql::format(u"delete from except_log where isdealed = 0 and id = ?", {recordId})) <= 0) {
        notifier.showmsg(kDeleteFailed);
        return false;
    }
    return true;
}

QString exceptListSql(const std::optional<DayPeriod>& writtenIn, ExceptFilter filter)
{
    QString s = kRecordSelect;
    // With no period, "id > 0" keeps the where clause complete.
    s += writtenIn ? dateTimeRange(u"except_log.writetime", *writtenIn) : u" except_log.id > 0"_s;
    switch (filter) {
    case ExceptFilter::Open:
        s += u" and isdealed = 0"_s;
        break;
    case ExceptFilter::Dealt:
        s += u" and isdealed > 0"_s;
        break;
    case ExceptFilter::All:
        break;
    }
    return s;
}

QString exceptRecordSql(qint64 recordId)
{
    // Unlike kRecordSelect, this also selects cardnumber and watermeter_mac, which loadExceptInfo
    // reads.
    return u"select except_log.*,customer.watermeter_logic,customer.name,customer.mobile,customer.cardnumber,"
           u" customer.charge_id, customer.address, customer.install_position, customer.meter_reader_no,"
           u"customer.watermeter_mac from except_log inner join customer on (except_log.customer_id = customer.id)"
           u" where except_log.id = "_s +
           QString::number(recordId);
}

bool refreshExceptRow(TDM_TWO& dm, shell::ColumnTableModel& model, int row, qint64 recordId)
{
    Query q;
    // Uses the list's own select, so the refreshed row has the same fields as the rows loaded into
    // the list.
    if (dm.openRecord(q, kRecordSelect + u" except_log.id = "_s + QString::number(recordId)) <= 0) return false;
    shell::FillOptions fill;
    fill.dataField = u"id"_s;
    return model.refreshRow(row, shell::ResultSetRows(q.result()), 0, fill);
}

QString copyColumnText(const shell::ColumnTableModel& model, QStringView field, const std::vector<int>& rows,
                       bool lineEnds)
{
    const shell::ColumnTable* table = model.table();
    // Finds the field's table entry, then the model column showing that tag. No table or a hidden
    // column gives -1 and an empty result.
    const int column = table ? model.columnOfTag(table->indexOf(field)) : -1;
    if (column < 0) return {};
    QString out;
    auto add = [&](int row) {
        out += model.text(row, column);
        if (lineEnds) out += u"\r\n"_s;
    };
    // With no rows given, every row is copied. Otherwise the given rows are copied in the order
    // given, duplicates repeated and out-of-range indices skipped.
    if (rows.empty())
        for (int row = 0; row < model.rowCount(); ++row) add(row);
    for (int row : rows)
        if (row >= 0 && row < model.rowCount()) add(row);
    return out;
}

QStringList rememberedTexts(const QString& programDir, const QString& section)
{
    // The key names of the section, read from the program directory's base.cfg.
    return IniFile(baseCfg(programDir)).keys(section);
}

bool canRemember(const QString& text)
{
    // Text with surrounding blanks is refused rather than trimmed.
    if (text.isEmpty() || text != text.trimmed()) return false;
    if (text.contains(u'=') || text.contains(u'\n') || text.contains(u'\r')) return false;
    const QChar first = text.front();
    // A key starting with "[", ";" or "#" would be read back as a section header or a comment.
    return first != u'[' && first != u';' && first != u'#';
}

bool rememberText(const QString& programDir, const QString& section, const QString& text)
{
    if (!canRemember(text)) return false;
    IniFile ini(baseCfg(programDir));
    // Stored as a key with an empty value.
    ini.setValue(section, text, QString());
    // False when the file cannot be written.
    return ini.save();
}

} // namespace records
