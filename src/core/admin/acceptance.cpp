/*
 * Turns the acceptance dialog's input into calls of the BUILDING_CHECK and CUSTOMER_CHECK
 * procedures, and their results into operator messages. acceptNode makes one call through the
 * session and reads the counts from its result sets. walkCustomers holds one pooled connection and
 * calls CUSTOMER_CHECK once per row. Both share checktimeOf, so a missing date reaches the
 * procedures as NULL.
 */
#include "admin/acceptance.h"

#include "db/proccall.h"
#include "shell/dmtwo.h"
#include "shell/schema.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// CUSTOMER_CHECK: accepted, but the reset asked for was not possible.
constexpr int kAcceptedNotReset = 2;

QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// The moment as the procedures take it; NULL (refused there) without a day.
sql::Value checktimeOf(const AcceptInput& in)
{
    return in.date.isValid() ? sql::Value(isoDateTime(in.date, in.time)) : sql::Value();
}

} // namespace

QString isoDateTime(const QDate& date, const QTime& time)
{
    // Fixed formats through the C locale: the display locale never reaches SQL.
    const QLocale c = QLocale::c();
    // An invalid time is written as 00:00:00, so a valid date on its own still gives a full
    // moment.
    return c.toString(date, u"yyyy-MM-dd"_s) + u' ' + c.toString(time.isValid() ? time : QTime(0, 0), u"HH:mm:ss"_s);
}

NodeAcceptResult acceptNode(TDM_TWO& dm, qint64 buildingId, qint64 houseId, const AcceptInput& in)
{
    NodeAcceptResult r;
    std::vector<db::ResultSet> sets;
    // A positive houseId sends building_id1 0 with the block's id; otherwise the area id goes with
    // house_id1 0, so the procedure receives the block or the area, never both.
    r.code = dm.callproc(u"BUILDING_CHECK"_s,
                         {{u"actor1"_s, dm.globaluserid},
                          {u"building_id1"_s, houseId > 0 ? 0 : buildingId},
                          {u"house_id1"_s, houseId > 0 ? houseId : 0},
                          {u"checkman1"_s, in.checkman.trimmed()},
                          {u"checktime1"_s, checktimeOf(in)},
                          {u"recalc1"_s, in.recalc ? 1 : 0}},
                         {}, &sets);
    if (r.code > 0) {
        // The counts come from row 0 of each result set that has both columns and at least one
        // row. When several sets qualify the last one wins; sets without them are skipped, and the
        // counts stay 0.
        for (const db::ResultSet& rs : sets) {
            const int accepted = rs.columnIndex(u"accepted");
            const int notReset = rs.columnIndex(u"not_reset");
            if (accepted < 0 || notReset < 0 || rs.rowCount() < 1) continue;
            r.accepted = rs.toInt64(0, accepted);
            r.notReset = rs.toInt64(0, notReset);
        }
    }
    return r;
}

QString nodeAcceptMessage(const NodeAcceptResult& r)
{
    // Nothing is said for a failed or no-op call, or when no accepted customer missed its reset.
    // For example, accepted 12 with notReset 3 names both numbers.
    if (!r.done() || r.notReset <= 0) return {};
    return u"已验收%1户，其中%2户没有水表读数，未以当前数做初始数"_s.arg(r.accepted).arg(r.notReset);
}

WalkResult walkCustomers(TDM_TWO& dm, const QList<CustomerRow>& rows, bool accept, bool multi,
                         const AcceptInput& in, const std::atomic_bool* cancel,
                         const std::function<void(int, int)>& progress)
{
    WalkResult r;
    r.accept = accept;
    r.multi = multi;
    const int total = int(rows.size());
    const QString checkman = in.checkman.trimmed();
    const sql::Value checktime = checktimeOf(in);
    dm.touchActivity();
    // One connection for the whole walk: a row costs its call, nothing more.
    db::PooledConnection c = dm.getconnection();
    for (int i = 0; i < total; ++i) {
        if (cancel && cancel->load()) {
            r.cancelled = true;
            break;
        }
        const CustomerRow& row = rows[i];
        // This value stands when the pool gave no connection or the call failed. A database error
        // is logged, and an unreachable server also discards the connection.
        int code = schema::kProcCallFailed;
        if (c) {
            const db::ProcCall call = db::procCall(u"CUSTOMER_CHECK"_s, {{u"actor1"_s, dm.globaluserid},
                                                                         {u"customer_id1"_s, row.id},
                                                                         {u"is_check1"_s, accept ? 1 : 0},
                                                                         {u"checkman1"_s, checkman},
                                                                         {u"checktime1"_s, checktime},
                                                                         {u"recalc1"_s, accept && in.recalc ? 1 : 0}});
            const db::ProcOutcome out = db::runProcCall(*c, call);
            if (out.status == db::Status::Ok) {
                code = out.result;
            } else {
                dm.mylog(2, u"CUSTOMER_CHECK: "_s + out.error);
                if (out.status == db::Status::Unreachable) c.discard();
            }
        }
        // 0: already accepted, or gone: nothing to do, as the plain statement had it.
        if (code < 0) {
            // The first negative code stops the walk: the rows after it are never called, and done
            // keeps the count before it, so done equals failedIndex.
            r.failedIndex = i;
            r.failedCode = code;
            r.failedCaption = row.caption;
            break;
        }
        // Code 2 still counts as done; only the missing reset is counted apart.
        if (code == kAcceptedNotReset) ++r.notReset;
        r.doneCaptions << row.caption;
        r.done = i + 1;
        if (progress) progress(r.done, total);
    }
    dm.touchActivity();
    return r;
}

QString walkMessage(const WalkResult& r)
{
    const QString ending = text(r.accept ? kAcceptDone : kWithdrawDone);
    QStringList lines;
    if (r.multi) {
        // The name line appears when a row was done or nothing failed, so an empty or cancelled
        // walk still reports the ending alone. Each name carries a trailing comma, e.g. "A,B,"
        // before the ending.
        if (r.done > 0 || r.failedIndex < 0) {
            QString names;
            for (const QString& c : r.doneCaptions) names += c + u',';
            lines << names + ending;
        }
    } else if (r.done > 0) {
        lines << r.doneCaptions.value(0) + ending;
    }
    if (r.failedIndex >= 0) {
        // A refused call adds the no-right line before the failure line that names the row.
        if (r.failedCode == schema::kProcNotAllowed) lines << text(kNoAcceptRight);
        lines << text(r.accept ? kAcceptFailed : kWithdrawFailed) + r.failedCaption;
    }
    if (r.notReset > 0) lines << u"其中%1户没有水表读数，未以当前数做初始数"_s.arg(r.notReset);
    return lines.join(u'\n');
}

} // namespace admin
