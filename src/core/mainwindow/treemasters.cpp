// The hub tree and the master-meter page.
#include "db/resultset.h"
#include "db/sql.h"
#include "mainwindow/trees.h"
#include "shell/dmtwo.h"
#include "shell/session.h"
#include "shell/notifier.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace mainwindow {

// --------------------------------------------------------------------- hub tree

QString hubLabel(qint64 id, const QString& alias, const QString& macAddr, qint64 counts)
{
    // The alias wins over the MAC address when it is not empty: id 7, alias "", MAC "M", 3
    // customers gives "7 M[3]".
    return QString::number(id) + u' ' + (alias.isEmpty() ? macAddr : alias) + u'[' + QString::number(counts)
           + u']';
}

NodeIcons hubIcons(int isOnline, qint64 isCheck)
{
    // A checked hub moves the first icon up by 3: offline and unchecked gives {0, 2}, online and
    // checked gives {4, 2}.
    return {isOnline + (isCheck > 0 ? 3 : 0), 2};
}

namespace {

// The hub query of the tree, for every hub or for one (`hubId` > 0).
QString hubTreeSql(qint64 hubId)
{
    QString where;
    // The hub id goes in as a bound value, and a hubId of 0 or below leaves the query unfiltered.
    if (hubId > 0) where = sql::format(u" where jizhongqi_view.id = ?", {hubId});
    return u"select jizhongqi_view.id,jizhongqi_view.alias,jizhongqi_view.mac_addr,jizhongqi_view.is_online,"
           u"jizhongqi_view.is_check,jizhongqi_count.counts from jizhongqi_view left join jizhongqi_count on "
           u"jizhongqi_count.jizhongqi_id = jizhongqi_view.jizhongqi_id"_s
           + where + u" order by jizhongqi_view.alias, jizhongqi_view.mac_addr"_s;
}

HubNode hubNodeOf(const db::ResultSet& rs, int row)
{
    HubNode h;
    h.id = rs.toInt64(row, rs.columnIndex(u"id"));
    h.label = hubLabel(h.id, rs.text(row, rs.columnIndex(u"alias")), rs.text(row, rs.columnIndex(u"mac_addr")),
                       rs.toInt64(row, rs.columnIndex(u"counts")));
    // Any non-zero is_online is cut down to 1 here, so hubIcons only ever gets 0 or 1 as its base.
    h.icons = hubIcons(rs.toInt(row, rs.columnIndex(u"is_online")) != 0 ? 1 : 0,
                       rs.toInt64(row, rs.columnIndex(u"is_check")));
    return h;
}

} // namespace

HubTreeData loadHubTree(TDM_TWO& dm)
{
    HubTreeData data;
    Query q;
    data.result = dm.openRecord(q, hubTreeSql(0));
    // An empty or failed hub query returns no hubs, and openRecord's result tells the caller which
    // of the two it was.
    if (data.result <= 0) return data;

    const db::ResultSet& rs = q.result();
    QHash<qint64, int> index;
    data.hubs.reserve(size_t(rs.rowCount()));
    for (int i = 0; i < rs.rowCount(); ++i) {
        HubNode h = hubNodeOf(rs, i);
        // Maps each hub id to its position in `hubs`, so each collector row finds its hub without
        // a search; if an id repeats, the later hub takes its collectors.
        index.insert(h.id, int(data.hubs.size()));
        data.hubs.push_back(std::move(h));
    }

    // All collectors at once, not one query per hub: a company with a thousand
    // hubs would otherwise wait for a thousand round trips.
    Query c;
    if (dm.openRecord(c, u"select collector_id,jizhongqi_id,alias from collector_customer "
                         u"order by jizhongqi_id,collector_id"_s)
        > 0) {
        const db::ResultSet& cs = c.result();
        const int kId = cs.columnIndex(u"collector_id"), kHub = cs.columnIndex(u"jizhongqi_id");
        const int kAlias = cs.columnIndex(u"alias");
        for (int i = 0; i < cs.rowCount(); ++i) {
            const auto it = index.constFind(cs.toInt64(i, kHub));
            // Collectors of a hub that is not in the tree are skipped.
            if (it == index.cend()) continue;
            data.hubs[size_t(*it)].collectors.push_back({cs.toInt64(i, kId), cs.text(i, kAlias)});
        }
    }
    // A failed collector query still returns the hubs, only without collectors; data.result keeps
    // the hub query's result.
    return data;
}

std::optional<HubNode> loadHubNode(TDM_TWO& dm, qint64 hubId)
{
    if (hubId <= 0) return std::nullopt;
    Query q;
    // No hub found, or a failed query, gives no value; otherwise the first row becomes the node.
    if (dm.openRecord(q, hubTreeSql(hubId)) <= 0) return std::nullopt;
    HubNode h = hubNodeOf(q.result(), 0);
    Query c;
    if (dm.openRecord(c, sql::format(u"select collector_id,alias from collector_customer where jizhongqi_id = ? "
                                     u"order by collector_id",
                                     {hubId}))
        < 0)
        return std::nullopt;
    const db::ResultSet& cs = c.result();
    for (int i = 0; i < cs.rowCount(); ++i)
        h.collectors.push_back({cs.toInt64(i, cs.columnIndex(u"collector_id")), cs.text(i, cs.columnIndex(u"alias"))});
    return h;
}

HubPopupState hubPopupState(int level)
{
    HubPopupState s;
    // Level 0 is the root, 1 a hub, 2 a collector: items of a collector only on a collector,
    // adding a collector on a hub or a collector, hub items only on a hub.
    s.collectorItems = level == 2;
    s.collectorAdd = level > 0;
    s.hubItems = level == 1;
    return s;
}

// --------------------------------------------------------------------- master meters

QString masterMeterLabel(qint64 id, const QString& name, const QString& mac)
{
    // Id 5, name "N", MAC "M" gives "5 N[M]".
    return QString::number(id) + u' ' + name + u'[' + mac + u']';
}

int loadMasterMeters(TDM_TWO& dm, std::vector<MasterMeter>& out)
{
    // Emptied first, so a failed or empty query leaves no stale meters; the return value is
    // openRecord's.
    out.clear();
    Query q;
    const int n =
        dm.openRecord(q, u"select id,watermeter_mac,name,address from customer where metertype = 1 order by id"_s);
    if (n <= 0) return n;
    const db::ResultSet& rs = q.result();
    const int cId = rs.columnIndex(u"id"), cMac = rs.columnIndex(u"watermeter_mac");
    const int cName = rs.columnIndex(u"name");
    out.reserve(size_t(rs.rowCount()));
    for (int i = 0; i < rs.rowCount(); ++i) {
        const qint64 id = rs.toInt64(i, cId);
        out.push_back({id, masterMeterLabel(id, rs.text(i, cName), rs.text(i, cMac))});
    }
    return n;
}

QString subMetersSql(const TDM_TWO& dm, qint64 masterId)
{
    // The master id is bound, and the view name comes from the session.
    return u"select * from "_s + session::customerView(dm)
           + sql::format(u" where id in (select sonmeter_id from meter_relate where summeter_id = ?)", {masterId});
}

int relateSubMeter(TDM_TWO& dm, qint64 masterId, qint64 subId)
{
    // If the insert collides with an existing key, the existing row's operator and time are
    // updated instead, so relating a meter again succeeds.
    return dm.executesql(
        sql::format(u"insert into meter_relate(summeter_id,sonmeter_id,operator) value(?,?,?) "
                    u"on duplicate key update operatortime = now(),operator = ?",
                    {masterId, subId, dm.globalusername, dm.globalusername}));
}

int removeSubMeter(TDM_TWO& dm, qint64 subId)
{
    // Removes the sub meter from every master it is related to, not only from the master shown.
    return dm.executesql(sql::format(u"delete from meter_relate where summeter_id > 0 and sonmeter_id = ?", {subId}));
}

int clearMasterRelations(TDM_TWO& dm, qint64 masterId)
{
    if (masterId > 0)
        return dm.executesql(
            sql::format(u"delete from meter_relate where summeter_id = ? and sonmeter_id > 0", {masterId}));
    // A master id of 0 or below clears every master's relations.
    return dm.executesql(u"delete from meter_relate where summeter_id > 0 and sonmeter_id > 0"_s);
}

// --------------------------------------------------------------------- page commands

namespace {
QString text(const char16_t* s)
{
    // Turns the page's char16_t message constants into QString.
    return QString::fromUtf16(s);
}
} // namespace

bool MasterMeterCommands::addSelected(std::optional<qint64> master, std::optional<qint64> row)
{
    if (!master || *master <= 0) {
        m_notifier.showmsg(text(kNoMasterSelected));
        return false;
    }
    if (!row) {
        m_notifier.showmsg(Str::text(Str::NoRowSelected));
        return false;
    }
    // Any result of 0 or above counts as done, even when no row was changed.
    const bool ok = relateSubMeter(m_dm, *master, *row) >= 0;
    m_notifier.showmsg(text(ok ? kAddDone : kAddFailed));
    return ok;
}

int MasterMeterCommands::addChecked(std::optional<qint64> master, const QList<qint64>& rows)
{
    if (!master || *master <= 0) {
        m_notifier.showmsg(text(kNoMasterSelected));
        return 0;
    }
    if (rows.isEmpty()) {
        m_notifier.showmsg(Str::text(Str::NoCustomerChosen));
        return 0;
    }
    int done = 0;
    for (qint64 id : rows) {
        if (relateSubMeter(m_dm, *master, id) < 0) {
            m_notifier.showmsg(text(kAddFailed));
            // Stops at the first failure and returns how many were related before it, so the
            // caller knows which rows are done.
            return done;
        }
        ++done;
    }
    m_notifier.showmsg(text(kAddDone));
    return done;
}

bool MasterMeterCommands::delSelected(std::optional<qint64> row)
{
    if (!row) {
        m_notifier.showmsg(Str::text(Str::NoRowSelected));
        return false;
    }
    if (!m_notifier.ask(text(kClearQuestion))) return false;
    const bool ok = removeSubMeter(m_dm, *row) >= 0;
    m_notifier.showmsg(text(ok ? kClearDone : kClearFailed));
    return ok;
}

QList<qint64> MasterMeterCommands::delChecked(const QList<qint64>& rows)
{
    QList<qint64> done;
    if (rows.isEmpty()) {
        m_notifier.showmsg(Str::text(Str::NoCustomerChosen));
        return done;
    }
    if (!m_notifier.ask(text(kClearQuestion))) return done;
    // Works from the last row back, so `done` lists the removed ids in the reverse order of
    // `rows`.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (removeSubMeter(m_dm, rows[i]) < 0) {
            m_notifier.showmsg(text(kClearFailed));
            return done;
        }
        done << rows[i];
    }
    m_notifier.showmsg(text(kClearDone));
    return done;
}

bool MasterMeterCommands::clearAll(std::optional<qint64> master)
{
    // Only a negative master is refused here; a master of 0 passes, and clearMasterRelations then
    // clears every relation.
    if (!master || *master < 0) {
        m_notifier.showmsg(text(kNoMasterSelected));
        return false;
    }
    if (!m_notifier.ask(text(kClearQuestion))) return false;
    const bool ok = clearMasterRelations(m_dm, *master) >= 0;
    m_notifier.showmsg(text(ok ? kClearDone : kClearFailed));
    return ok;
}

} // namespace mainwindow
