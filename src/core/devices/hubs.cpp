/*
 * Database side of the concentrator (hub), collector and sub-meter screens. It validates and saves
 * their forms, deletes and unlinks them, and queues device commands as rows in tarn.command. Most
 * functions take the TDM_TWO connection and a Notifier, tell the operator the outcome through
 * showmsg and return whether it worked; ask() confirms destructive steps first. Pad and sub-meter
 * commands for a meter use the relation row with the newest node_updatetime, then the strongest
 * rssi. SubMeterList keeps a collector or meter address plus a wrapping sequence byte that tags
 * each command it queues. Typed sub-meter lines are stored in an INI file in the program
 * directory.
 */
#include "devices/hubs.h"

#include "db/sql.h"
#include "db/transaction.h"
#include "shell/dmtwo.h"
#include "shell/fieldlength.h"
#include "shell/inifile.h"
#include "shell/settings.h"
#include "shell/notifier.h"
#include "shell/schema.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSet>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

const QString kConnectionFailed = u"数据连接失败！"_s;
const QString kNoHub = u"请选择集中器!"_s;
const QString kBadLength = u"地址不能为空！或长度不对!"_s;

// Accepts exactly eight hex digits, case-insensitive, so the result always fits in 32 bits. For
// example, "0000abcd" gives 43981.
std::optional<quint64> parseHex8(const QString& text)
{
    static const QRegularExpression re(u"^[0-9A-Fa-f]{8}$"_s);
    if (!re.match(text).hasMatch()) return std::nullopt;
    // The regular expression has already limited the text to eight hex digits, so this conversion
    // cannot overflow.
    return text.toULongLong(nullptr, 16);
}

QString dateTimeText(const QDateTime& t) { return t.toString(u"yyyy-MM-dd HH:mm:ss"_s); }

bool committed(db::Transaction& tx) { return tx.commit() == db::Transaction::CommitResult::Committed; }

} // namespace

// Writes the address as zero-padded, upper-case hex at least eight digits wide. For example, 43981
// gives "0000ABCD", the inverse of parseHex8.
QString collectorHex(quint64 address) { return u"%1"_s.arg(address, 8, 16, QLatin1Char('0')).toUpper(); }

// ---- concentrators

bool checkHubAddress(TDM_TWO& dm, Notifier& n, HubForm& f)
{
    const QString a = f.address.trimmed();
    // Only the trimmed length is checked here; the characters themselves are not.
    if (a.size() != 15) {
        n.showmsg(kBadLength);
        return false;
    }
    Query q;
    // A concentrator another company holds is not free either.
    const int r = dm.openRecord(q, sql::format(u"select id,mac_addr,node_updatetime from tarn.jizhongqi_info "
                                               u"where mac_addr = ? and company_id in (0, get_company_id()) and id not in "
                                               u"(select jizhongqi_id from jizhongqi_customer) limit 1",
                                               {a}));
    // A negative count is a query failure.
    if (r < 0) {
        n.showmsg(kConnectionFailed);
        return false;
    }
    // Zero rows means the address is unknown, is held by another company, or is already listed in
    // jizhongqi_customer.
    if (r == 0) {
        n.showmsg(u"地址 %1 的设备已经被添加或不存在！"_s.arg(a));
        return false;
    }
    // The id found here is what saveHub passes to the procedure in add mode.
    f.id = int(q.intValue(u"id"));
    f.updateTime = q.value(u"node_updatetime");
    return true;
}

bool loadHub(TDM_TWO& dm, int id, HubForm& f)
{
    Query q;
    // A count of zero or less covers both a missing row and a failed query, and in either case the
    // form is left unchanged.
    if (dm.openRecord(q, sql::format(u"select * from jizhongqi_view where id = ?", {id})) <= 0) return false;
    f.id = id;
    f.address = q.value(u"mac_addr");
    f.updateTime = q.value(u"node_updatetime");
    f.alias = q.value(u"alias");
    f.installPos = q.value(u"install_pos");
    // left(10) keeps the date part of a date-time value.
    f.installDate = QDate::fromString(q.value(u"install_date").left(10), Qt::ISODate);
    f.phone = q.value(u"phonenumber");
    // Text that does not match the format gives an invalid QDateTime, and dateTimeText later
    // renders it as an empty string.
    f.chargeStart = QDateTime::fromString(q.value(u"charge_start"), u"yyyy-MM-dd HH:mm:ss"_s);
    f.chargeEnd = QDateTime::fromString(q.value(u"charge_end"), u"yyyy-MM-dd HH:mm:ss"_s);
    f.memo = q.value(u"memo");
    f.iccid = q.value(u"iccid");
    f.checked = q.intValue(u"is_check") == 1;
    f.checkman = q.value(u"checkman");
    f.checktime = q.value(u"checktime");
    return true;
}

bool saveHub(TDM_TWO& dm, Notifier& n, int state, HubForm& f)
{
    // In add mode the address check fills f.id. In edit mode f.id must already hold the id loaded
    // by loadHub.
    if (state == kHubAdd && !checkHubAddress(dm, n, f)) return false;
    if (f.id <= 0) {
        n.showmsg(kNoHub);
        return false;
    }
    // The limits are checked on the same trimmed values that are saved.
    if (!shell::checkFieldLengths(n, {{u"别名"_s, f.alias.trimmed(), 64},
                                      {u"安装位置"_s, f.installPos.trimmed(), 128},
                                      {u"卡号"_s, f.phone.trimmed(), 32},
                                      {u"备注消息"_s, f.memo.trimmed(), 255}}))
        return false;
    const int r = dm.callproc(u"IMPORT_JZQCUSTOMERINFO_1"_s,
                              {{u"workno1"_s, schema::workno(u"JZIM"_s, QDateTime::currentDateTime(), true)},
                               {u"jizhongqi_id1"_s, f.id},
                               {u"alias1"_s, f.alias.trimmed()},
                               {u"install_pos1"_s, f.installPos.trimmed()},
                               {u"install_date1"_s, f.installDate.toString(Qt::ISODate)},
                               {u"phonenumber1"_s, f.phone.trimmed()},
                               {u"charge_start1"_s, dateTimeText(f.chargeStart)},
                               {u"charge_end1"_s, dateTimeText(f.chargeEnd)},
                               {u"memo1"_s, f.memo.trimmed()}},
                              0);
    // Any procedure result below 1 counts as a failed save.
    if (r < 1) {
        n.showmsg(u"保存失败！"_s);
        return false;
    }
    n.showmsg(u"保存成功！"_s);
    return true;
}

bool deleteHub(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText)
{
    if (hubId <= 0) {
        n.showmsg(kNoHub);
        return false;
    }
    if (!n.ask(u"确定要删除集中器:%1 ?"_s.arg(nodeText))) return false;
    // The release only follows a delete that happened, in the same
    // transaction: a hub is never left released but still listed, nor
    // listed by nobody but still held.
    db::Transaction tx(dm);
    // Exactly one listing row must go. With zero, the hub was not listed; in that case, and with
    // more than one, nothing is released and the whole operation fails.
    const qint64 removed = tx.exec(sql::format(u"delete from jizhongqi_customer where jizhongqi_id = ?", {hubId}));
    if (removed == 1)
        tx.exec(sql::format(u"update tarn.jizhongqi_info set company_id = 0 where id = ? and company_id = get_company_id()",
                            {hubId}));
    if (removed != 1 || !tx.ok() || !committed(tx)) {
        n.showmsg(u"删除集中器失败！"_s);
        return false;
    }
    return true;
}

bool clearHubRelations(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText, bool monthOld)
{
    if (hubId <= 0) {
        n.showmsg(kNoHub);
        return false;
    }
    if (!n.ask(monthOld ? u"确定要清除集中器%1 与水表月前的关联?"_s.arg(nodeText)
                        : u"确定要清除集中器%1 与水表的关联?"_s.arg(nodeText)))
        return false;
    // In month-old mode, only relations not refreshed within the last month are removed.
    const QString age = monthOld ? u"and node_updatetime < subdate(now(),interval 1 month) "_s : QString();
    // Rows with watermeter_mac -1 are kept. The exists clause limits the delete to a hub listed in
    // jizhongqi_customer; any other hub deletes nothing, and the message then reports 0.
    const int r = dm.executesql(
        u"delete from tarn.jizhongqi_watermeter where watermeter_mac != -1 "_s + age +
        sql::format(u"and jizhongqi_id = ? and exists (select 1 from jizhongqi_customer where jizhongqi_id = ?)",
                    {hubId, hubId}));
    if (r < 0) {
        n.showmsg(u"清除关系失败！"_s);
        return false;
    }
    // r is the number of deleted rows and may be 0.
    n.showmsg(u"已清除 %1 条关系。"_s.arg(r));
    return true;
}

bool acceptHub(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText)
{
    if (hubId <= 0) {
        n.showmsg(kNoHub);
        return false;
    }
    if (!n.ask(u"确定已验收集中器"_s + nodeText)) return false;
    const int r = dm.executesql(sql::format(u"update jizhongqi_customer set is_check = 1,checktime = curdate(),checkman = ? "
                                            u"where jizhongqi_id = ?",
                                            {dm.globalusername, hubId}));
    // Fewer than one updated row, including the case of a hub not in jizhongqi_customer, is
    // reported as a failure.
    if (r < 1) {
        n.showmsg(u"验收失败！"_s);
        return false;
    }
    return true;
}

bool readThroughHub(TDM_TWO& dm, Notifier& n, int hubId, std::optional<quint64> meter)
{
    if (hubId <= 0 || !meter) {
        n.showmsg(u"未选择设备"_s);
        return false;
    }
    // The insert selects from jizhongqi_customer, so nothing is queued for a hub that is not
    // listed there. This queues cmd 16 with type 187, as jzqSend does for Read.
    const int r = dm.executesql(sql::format(u"insert into tarn.command(cmd,username,cmd_status,jizhongqi_id,addtime,"
                                            u"cmd_type,watermeter_mac) select 16,?,0,jizhongqi_id,now(),187,? "
                                            u"from jizhongqi_customer where jizhongqi_id = ?",
                                            {dm.globalusername, *meter, hubId}));
    n.showmsg(r > 0 ? u"设置成功"_s : u"设置失败"_s);
    return r > 0;
}

// ---- collectors

bool checkCollectorAddress(TDM_TWO& dm, Notifier& n, CollectorForm& f)
{
    const QString a = f.address.trimmed();
    // Exactly eight characters must be given; parseHex8 then checks that they are hex.
    if (a.size() != 8) {
        n.showmsg(kBadLength);
        return false;
    }
    const std::optional<quint64> mac = parseHex8(a);
    if (!mac) {
        n.showmsg(u"%1 是非正常地址！"_s.arg(a));
        return false;
    }
    Query q;
    // Only a device row of type 89 that is unowned (company 0) or already this company's passes.
    const int r = dm.openRecord(q, sql::format(u"select node_updatetime from tarn.watermeter_info where mac_addr = ? "
                                               u"and devicetype = 89 and (company_id = 0 or company_id = get_company_id())",
                                               {*mac}));
    if (r < 0) {
        n.showmsg(kConnectionFailed);
        return false;
    }
    if (r == 0) {
        n.showmsg(u"地址 %1 的采集器已经被其他公司添加或不存在！"_s.arg(a));
        return false;
    }
    f.updateTime = q.value(u"node_updatetime");
    return true;
}

bool loadCollector(TDM_TWO& dm, quint64 address, CollectorForm& f)
{
    Query q;
    if (dm.openRecord(q, sql::format(u"select a.*,b.node_updatetime from collector_customer as a inner join "
                                     u"tarn.watermeter_info as b on (a.collector_id = b.mac_addr) where b.mac_addr = ?",
                                     {address})) <= 0)
        return false;
    f.address = collectorHex(address);
    f.updateTime = q.value(u"node_updatetime");
    f.alias = q.value(u"alias");
    f.installPos = q.value(u"install_pos");
    f.installDate = QDate::fromString(q.value(u"install_date").left(10), Qt::ISODate);
    f.memo = q.value(u"memo");
    return true;
}

bool saveCollector(TDM_TWO& dm, Notifier& n, bool add, int hubId, CollectorForm& f)
{
    if (add && !checkCollectorAddress(dm, n, f)) return false;
    // The address is parsed in edit mode too, because it is the key of the update.
    const std::optional<quint64> mac = parseHex8(f.address.trimmed());
    if (!mac) {
        n.showmsg(kBadLength);
        return false;
    }
    if (!shell::checkFieldLengths(n, {{u"别名"_s, f.alias.trimmed(), 64},
                                      {u"安装位置"_s, f.installPos.trimmed(), 128},
                                      {u"备注"_s, f.memo.trimmed(), 255}}))
        return false;
    if (!add) {
        const int r = dm.executesql(sql::format(u"update collector_customer set alias = ?,install_pos = ?,install_date = ?,"
                                                u"memo = ? where collector_id = ?",
                                                {f.alias.trimmed(), f.installPos.trimmed(),
                                                 f.installDate.toString(Qt::ISODate), f.memo.trimmed(), *mac}));
        // Anything other than exactly one changed row counts as a failed save.
        if (r != 1) {
            n.showmsg(u"保存失败！"_s);
            return false;
        }
        n.showmsg(u"保存成功！"_s);
        return true;
    }
    // The row and the claim of the device together: a second company's
    // check then finds the collector taken.
    db::Transaction tx(dm);
    // The claim succeeds only for a collector that is unowned or already this company's. A second
    // company racing for the same device then matches no row.
    const qint64 claimed = tx.exec(sql::format(u"update tarn.watermeter_info set company_id = get_company_id() "
                                               u"where mac_addr = ? and devicetype = 89 and company_id in (0, get_company_id())",
                                               {*mac}));
    qint64 inserted = -1;
    if (claimed == 1)
        inserted = tx.exec(sql::format(u"insert into collector_customer(collector_id,jizhongqi_id,alias,install_pos,"
                                       u"install_date,memo) select ?,jizhongqi_id,?,?,?,? from jizhongqi_customer "
                                       u"where jizhongqi_id = ?",
                                       {*mac, f.alias.trimmed(), f.installPos.trimmed(),
                                        QDateTime(f.installDate, QTime(0, 0)).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                                        f.memo.trimmed(), hubId}));
    // The rollback also covers a commit that did not report Committed.
    if (claimed != 1 || inserted < 1 || !committed(tx)) {
        tx.rollback();
        n.showmsg(u"保存失败！,可能已经添加到其他集中器！"_s);
        return false;
    }
    n.showmsg(u"保存成功！"_s);
    return true;
}

bool deleteCollector(TDM_TWO& dm, Notifier& n, quint64 address)
{
    // The claim on the device stays: the collector remains in the company's stock.
    const int r = dm.executesql(sql::format(u"delete from collector_customer where collector_id = ?", {address}));
    if (r < 1) {
        n.showmsg(u"删除采集器失败！"_s);
        return false;
    }
    return true;
}

// ---- parameter pad

std::optional<PadCommand> padCommand(Notifier& n, int mode, const PadInput& in)
{
    PadCommand c;
    c.mode = mode;
    c.param = in.param;
    // Hub mode has no interval setting, so an Interval choice is sent as a frequency change.
    if (mode == kPadHubMode && c.param == PadParam::Interval) c.param = PadParam::Frequency;
    // Device fields: one byte for BW and FACTOR, two bytes for the rest.
    auto field = [&n](const QString& text, const QString& caption, int max, int* out) {
        bool ok = false;
        const QString t = text.trimmed();
        // One to nine digits rule out signs, blanks and overflow in toInt. For example, "70000"
        // against a max of 65535 is rejected with the range message.
        static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
        const int v = t.toInt(&ok);
        if (!digits.match(t).hasMatch() || !ok || v < 0 || v > max) {
            n.showmsg(u"“%1”必须是 0 到 %2 之间的整数！"_s.arg(caption).arg(max));
            return false;
        }
        *out = v;
        return true;
    };
    switch (c.param) {
    case PadParam::Interval:
        c.cmd = 64;
        if (!field(in.interval, u"发送间隔时间"_s, 65535, &c.interval)) return std::nullopt;
        break;
    case PadParam::Speed:
        c.cmd = 32;
        if (!field(in.bw, u"BW"_s, 255, &c.bw) || !field(in.factor, u"FACTOR"_s, 255, &c.factor) ||
            !field(in.preamble, u"PREAMBLE"_s, 65535, &c.preamble))
            return std::nullopt;
        break;
    case PadParam::Frequency:
        c.cmd = 4;
        if (!field(in.rx, u"接收频率"_s, 65535, &c.rx) || !field(in.tx, u"发送频率"_s, 65535, &c.tx)) return std::nullopt;
        break;
    }
    // 254 is sent only in hub mode with the module box set; every other case sends 0.
    c.changeSwitch = mode == kPadHubMode && in.module ? 254 : 0;
    return c;
}

namespace {

// The statement of a pad command; `target` is the customer or concentrator id.
QString padSql(const QString& op, const PadCommand& c, const sql::Value& target)
{
    // In meter mode the target is a customer id. The statement queues one row through the newest,
    // then strongest, relation of that customer's meter.
    if (c.mode == kPadMeterMode) {
        QString cols, vals;
        switch (c.param) {
        case PadParam::Interval:
            cols = u"wait_time"_s;
            vals = sql::format(u"?", {c.interval});
            break;
        case PadParam::Speed:
            cols = u"change_bw,change_factor,change_preamble"_s;
            vals = sql::format(u"?,?,?", {c.bw, c.factor, c.preamble});
            break;
        case PadParam::Frequency:
            cols = u"change_freq_rx,change_freq_tx"_s;
            vals = sql::format(u"?,?", {c.rx, c.tx});
            break;
        }
        return u"insert into tarn.command(cmd,username,"_s + cols +
               u",cmd_status,jizhongqi_id,addtime,cmd_type,watermeter_mac) select "_s +
               sql::format(u"?,?,", {c.cmd, op}) + vals +
               u",0,jizhongqi_id,now(),187,watermeter_mac from tarn.jizhongqi_watermeter where watermeter_mac in "
               u"(select watermeter_mac from customer where id = "_s +
               target.toSql() + u") order by node_updatetime desc,rssi desc limit 1"_s;
    }
    // Hub mode reaches here only with Speed or Frequency, because padCommand has already remapped
    // Interval.
    QString cols, vals;
    if (c.param == PadParam::Speed) {
        cols = u"change_bw,change_factor,change_preamble"_s;
        vals = sql::format(u"?,?,?", {c.bw, c.factor, c.preamble});
    } else {
        cols = u"change_freq_rx,change_freq_tx"_s;
        vals = sql::format(u"?,?", {c.rx, c.tx});
    }
    // Only a concentrator of this company.
    return u"insert into tarn.command(cmd,change_switch,username,"_s + cols +
           u",cmd_status,addtime,cmd_type,watermeter_mac,jizhongqi_id) select "_s +
           sql::format(u"?,?,?,", {c.cmd, c.changeSwitch, op}) + vals +
           sql::format(u",0,now(),170,?,jizhongqi_id from jizhongqi_customer where jizhongqi_id = ",
                       {static_cast<unsigned long long>(kHubSelfAddr)}) +
           target.toSql();
}

} // namespace

QString padStatementText(TDM_TWO& dm, const PadCommand& c)
{
    // A verbatim "?" in place of the id gives the statement text for display, without a real
    // target.
    return padSql(dm.globalusername, c, sql::Value::verbatim(u"?"_s));
}

int runPad(TDM_TWO& dm, const PadCommand& c, int targetId)
{
    // Returns the number of rows inserted: 0 when the meter has no relation, negative on failure.
    return dm.executesql(padSql(dm.globalusername, c, sql::Value(targetId)));
}

QString runMeterPad(TDM_TWO& dm, const PadCommand& c, const QList<PadTarget>& targets, bool multi,
                    const std::function<void(int)>& progress)
{
    if (targets.isEmpty()) return u"未选择用户"_s;
    QStringList failed;
    for (int i = 0; i < targets.size(); ++i) {
        // No concentrator heard the meter: nothing was queued, a failure.
        if (runPad(dm, c, targets[i].id) < 1) failed << targets[i].caption;
        if (progress) progress(i + 1);
    }
    QString s = u"修改参数"_s + (multi ? u"所有选择的用户"_s : targets.first().caption);
    if (!failed.isEmpty()) {
        // At most five captions are listed, followed by " 等" when there are more. For example, 7
        // failures give "7 个未发送", five names and " 等".
        s += u"：%1 个未发送（没有集中器关系或写入失败）："_s.arg(failed.size()) + failed.mid(0, 5).join(u"，"_s);
        if (failed.size() > 5) s += u" 等"_s;
    }
    return s;
}

// ---- per-customer concentrator window

JzqSelectLists loadJzqSelect(TDM_TWO& dm, int customerId)
{
    JzqSelectLists out;
    Query q;
    const int n = dm.openRecord(q, jzqRelationsSql(customerId));
    // The record starts on the first row, and q.next() advances after each of the n rows.
    for (int i = 0; i < n; ++i, q.next()) {
        JzqRelation r;
        for (const char16_t* f : {u"watermeter_logic", u"jizhongqi_id", u"rssi", u"node_updatetime", u"alias",
                                  u"install_pos"})
            r.cells << q.value(QStringView(f));
        r.meterMac = q.value(u"watermeter_mac").toULongLong();
        out.relations.append(std::move(r));
    }
    const int m = dm.openRecord(q, jzqCommandsSql(customerId));
    for (int i = 0; i < m; ++i, q.next()) {
        // jzqCommandsSql left-joins the commands, so a meter with no commands yields a single row
        // with a null id.
        if (q.isNull(u"id")) continue; // the meter has no command: the join's empty row
        QStringList cells;
        for (const char16_t* f : {u"jizhongqi_id", u"cmd", u"addtime", u"sendtime", u"processtime", u"cmd_status",
                                  u"username"})
            cells << q.value(QStringView(f));
        out.commands.append(std::move(cells));
    }
    return out;
}

std::optional<quint64> customerMeterMac(TDM_TWO& dm, int customerId)
{
    Query q;
    if (dm.openRecord(q, sql::format(u"select watermeter_mac from customer where id = ?", {customerId})) <= 0)
        return std::nullopt;
    // The stored mac is decimal text, converted here to a number.
    return q.value(u"watermeter_mac").toULongLong();
}

QString jzqRelationsSql(int customerId)
{
    // conv turns the decimal mac into hex for the display column. The raw decimal value is
    // selected last, for meterMac.
    return sql::format(u"select conv(a.watermeter_mac,10,16) as watermeter_logic,a.jizhongqi_id,a.rssi,a.node_updatetime,"
                       u"b.alias,b.install_pos,a.watermeter_mac from tarn.jizhongqi_watermeter as a left join "
                       u"jizhongqi_customer as b on (a.jizhongqi_id = b.jizhongqi_id) where a.watermeter_mac = "
                       u"(select watermeter_mac from customer where id = ?)",
                       {customerId});
}

QString jzqCommandsSql(int customerId)
{
    // This returns at most the ten newest commands for the customer's meter.
    return sql::format(u"select b.* from customer as a left join tarn.command as b on (a.watermeter_mac = b.watermeter_mac) "
                       u"where a.id = ? order by b.id desc limit 10",
                       {customerId});
}

bool jzqSend(TDM_TWO& dm, JzqCommand c, int hubId, quint64 meter, qint64 reading)
{
    int cmd = 16;
    QString extraCol;
    sql::Value extra;
    switch (c) {
    case JzqCommand::Read: break;
    case JzqCommand::ValveOpen:
        // An open is change_switch 2 and a close is change_switch 0, both with cmd 8. InitReading
        // is cmd 2 with the reading in change_ton. Read stays cmd 16 with no extra column.
        cmd = 8, extraCol = u"change_switch,"_s, extra = 2;
        break;
    case JzqCommand::ValveClose:
        cmd = 8, extraCol = u"change_switch,"_s, extra = 0;
        break;
    case JzqCommand::InitReading:
        cmd = 2, extraCol = u"change_ton,"_s, extra = reading;
        break;
    }
    // Only a meter of this company.
    QString text = u"insert into tarn.command(cmd,username,cmd_status,"_s + extraCol +
                   u"jizhongqi_id,addtime,cmd_type,watermeter_mac) select "_s +
                   sql::format(u"?,?,0,", {cmd, dm.globalusername});
    // The extra value is added only when a column was named, so the value list matches the column
    // list.
    if (!extraCol.isEmpty()) text += extra.toSql() + u","_s;
    // The row is inserted only if a customer has this meter. hubId is used as given, without
    // checking jizhongqi_customer.
    text += sql::format(u"?,now(),187,watermeter_mac from customer where watermeter_mac = ? limit 1", {hubId, meter});
    return dm.executesql(text) > 0;
}

int jzqDelete(TDM_TWO& dm, JzqDelete d, quint64 meter, int hubId)
{
    // The guard is appended to each of the three deletes, so nothing is removed for a meter that
    // no customer has.
    const QString guard = u" and exists (select 1 from customer where watermeter_mac = "_s +
                          sql::Value(static_cast<unsigned long long>(meter)).toSql() + u")"_s;
    switch (d) {
    case JzqDelete::One:
        return dm.executesql(sql::format(u"delete from tarn.jizhongqi_watermeter where watermeter_mac = ? and jizhongqi_id = ?",
                                         {meter, hubId}) +
                             guard);
    case JzqDelete::WeekOld:
        return dm.executesql(sql::format(u"delete from tarn.jizhongqi_watermeter where node_updatetime < "
                                         u"subdate(now(),interval 1 week) and watermeter_mac = ?",
                                         {meter}) +
                             guard);
    // All falls through to the unconditional delete of every relation the meter has.
    case JzqDelete::All: break;
    }
    return dm.executesql(sql::format(u"delete from tarn.jizhongqi_watermeter where watermeter_mac = ?", {meter}) + guard);
}

bool clearCustomerRelations(TDM_TWO& dm, Notifier& n, const QList<ClearTarget>& targets, bool multi)
{
    if (targets.isEmpty()) {
        n.showmsg(u"未选择用户"_s);
        return false;
    }
    if (!n.ask(u"确定要清除选择用户所有集中器关系吗？"_s)) return false;
    QStringList done;
    for (const ClearTarget& t : targets) {
        // Only meters of type 2 or lower, with positive hub and meter numbers, lose their
        // relations.
        const int r = dm.executesql(sql::format(u"delete from tarn.jizhongqi_watermeter where watermeter_mac in "
                                                u"(select watermeter_mac from customer where id = ? and metertype <= 2) "
                                                u"and jizhongqi_id > 0 and watermeter_mac > 0",
                                                {t.id}));
        // The loop stops at the first failed delete. In multi mode the message lists the customers
        // already done, for example "A,B,清除集中器关系失败：C".
        if (r < 0) {
            n.showmsg((multi ? done.join(u","_s) + (done.isEmpty() ? QString() : u","_s) : QString()) +
                      u"清除集中器关系失败：%1"_s.arg(t.caption));
            return false;
        }
        // A delete that removed zero rows still counts as done.
        done << t.caption;
    }
    n.showmsg(multi ? done.join(u","_s) + u","_s + u"清除集中器关系完成!"_s
                    : targets.first().caption + u"清除集中器关系完成!"_s);
    return true;
}

// ---- sub-meter lists

SubMeterList::SubMeterList(bool collector, quint64 address, int hubId)
    : m_collector(collector), m_address(address), m_hubId(hubId)
{
}

int SubMeterList::writeCommand(TDM_TWO& dm, int sub, int position, const QString& url)
{
    // The sequence byte is packed above the position. For example, seq 3 and position 8 give
    // 3*256+8 = 776.
    const int wait = int(m_seq) * 256 + position;
    // An empty url passes a default sql::Value rather than an empty string.
    const sql::Value urlValue = url.isEmpty() ? sql::Value() : sql::Value(url);
    int r;
    // A collector's command goes to its stored hub. A meter's command goes through the relation
    // with the newest node_updatetime, then the strongest rssi.
    if (m_collector) {
        r = dm.executesql(sql::format(u"insert into tarn.command(cmd,username,cmd_status,jizhongqi_id,addtime,cmd_type,"
                                      u"watermeter_mac,change_switch,wait_time,server_url) values(16,?,0,?,now(),187,?,?,?,?)",
                                      {dm.globalusername, m_hubId, m_address, sub, wait, urlValue}));
    } else {
        r = dm.executesql(sql::format(u"insert into tarn.command(cmd,username,cmd_status,jizhongqi_id,addtime,cmd_type,"
                                      u"watermeter_mac,change_switch,wait_time,server_url) select 16,?,0,jizhongqi_id,now(),"
                                      u"187,watermeter_mac,?,?,? from tarn.jizhongqi_watermeter where watermeter_mac = ? "
                                      u"order by node_updatetime desc,rssi desc limit 1",
                                      {dm.globalusername, sub, wait, urlValue, m_address}));
    }
    // Used, then moved on: the first command carries 0; 255 wraps to 0.
    if (r > 0) m_seq = quint8(m_seq + 1);
    return r;
}

bool SubMeterList::readBack(TDM_TWO& dm, Notifier& n, bool updateFirst)
{
    // The sub-command is 167 when updateFirst is set and 168 otherwise, with position 0 and no
    // url.
    if (writeCommand(dm, updateFirst ? 167 : 168, 0, {}) < 1) {
        n.showmsg(u"download getalldata failure! "_s);
        return false;
    }
    n.showmsg(u"获取设置完成！"_s);
    return true;
}

bool SubMeterList::clear(TDM_TWO& dm, Notifier& n)
{
    // The clear command is queued before the local rows are deleted. If queuing fails, the stored
    // list is left as it was.
    if (writeCommand(dm, 166, 0, {}) < 1) {
        n.showmsg(u"clear cmd failure! "_s);
        return false;
    }
    if (dm.executesql(sql::format(u"delete from collector_watermeter where collector_id = ?", {m_address})) < 0) {
        n.showmsg(u"clear wm failure! "_s);
        return false;
    }
    n.showmsg(u"清除设置完成！"_s);
    return true;
}

bool SubMeterList::download(TDM_TWO& dm, Notifier& n, const QString& memo, int start, bool clearFirst)
{
    QStringList lines;
    // Each line holds one address. It is trimmed, full-width commas are removed, and blank lines
    // are dropped.
    for (const QString& l : memo.split(u'\n')) {
        QString t = l.trimmed();
        t.remove(u'，');
        if (!t.isEmpty()) lines << t;
    }
    // start plus the line count must stay below limit(). For example, start 10 with 5 lines needs
    // 15 < limit(). This range check comes before the empty check.
    if (start < 0 || lines.size() + start >= limit()) {
        n.showmsg(u"超出范围！"_s);
        return false;
    }
    // An empty list fails without any message.
    if (lines.isEmpty()) return false;
    QList<quint64> addrs;
    QSet<quint64> seen;
    for (const QString& l : lines) {
        const std::optional<quint64> a = parseHex8(l);
        if (!a) {
            n.showmsg(u"表地址长度不对！"_s);
            return false;
        }
        // A repeated address rejects the whole input before anything is sent.
        if (seen.contains(*a)) {
            n.showmsg(u"子表地址 %1 重复！"_s.arg(l.toUpper()));
            return false;
        }
        seen.insert(*a);
        addrs << *a;
    }
    QStringList decimals;
    for (quint64 a : addrs) decimals << sql::Value(static_cast<unsigned long long>(a)).toSql();
    Query q;
    const int r = dm.openRecord(q, u"select count(*) as counts from customer where watermeter_mac in ("_s +
                                       decimals.join(u","_s) + u")"_s);
    if (r < 0) {
        n.showmsg(u"数据连接失败！"_s);
        return false;
    }
    // The count must equal the number of addresses, so every address has to match a customer row.
    if (q.intValue(u"counts") != addrs.size()) {
        n.showmsg(u"不能添加非本公司水表！"_s);
        return false;
    }
    // Clearing runs only after every check has passed; a failed clear stops the download.
    if (clearFirst && !clear(dm, n)) return false;
    bool all = true;
    // Addresses go out in groups of four, each as one command whose url joins their eight-digit
    // hex. For example, six addresses from start 0 give position 0 with 32 characters, then
    // position 4 with 16.
    for (int k = 0; k * 4 < addrs.size(); ++k) {
        const int pos = start + 4 * k;
        QString url;
        const int end = int(std::min<qsizetype>(addrs.size(), (k + 1) * 4));
        for (int i = k * 4; i < end; ++i) url += collectorHex(addrs[i]);
        // A group whose command fails skips its local rows and the loop moves on, so the result is
        // false.
        if (writeCommand(dm, 164, pos, url) < 1) {
            n.showmsg(u"save cmd failure! "_s + QString::number(pos));
            all = false;
            continue;
        }
        for (int i = k * 4; i < end; ++i) {
            // wmindex is start+i. An existing index has its address replaced and add_date
            // refreshed.
            if (dm.executesql(sql::format(u"insert into collector_watermeter(collector_id,wmindex,wmmac_addr) values(?,?,?) "
                                          u"on duplicate key update wmmac_addr = values(wmmac_addr),add_date = now()",
                                          {m_address, start + i, addrs[i]})) < 1) {
                n.showmsg(u"save wm failure! "_s + QString::number(pos));
                all = false;
                break;
            }
        }
    }
    // The completion message is shown even after a failed group; the return value tells the two
    // apart.
    n.showmsg(u"下载设置完成！"_s);
    return all;
}

QList<QPair<int, QString>> SubMeterList::current(TDM_TWO& dm) const
{
    QList<QPair<int, QString>> out;
    Query q;
    const int r = dm.openRecord(q, sql::format(u"select wmindex,wmmac_addr from collector_watermeter where collector_id = ? "
                                               u"order by wmindex",
                                               {m_address}));
    for (int i = 0; i < r; ++i, q.next())
        out.append({int(q.intValue(u"wmindex")), collectorHex(q.value(u"wmmac_addr").toULongLong())});
    return out;
}

SubMeterInput loadSubMeterInput(const QString& programDir, const QString& section)
{
    SubMeterInput in;
    const IniFile ini(programDir + u"/"_s + kBaseCfg);
    // A negative stored start is clamped to 0.
    in.start = std::max(0, ini.intValue(section, u"postion"_s, 0));
    const QString content = section + u"_inputcontent"_s;
    // Lines come back in the order ini.keys() lists them.
    for (const QString& k : ini.keys(content)) in.lines << ini.value(content, k);
    return in;
}

bool saveSubMeterInput(const QString& programDir, const QString& section, const SubMeterInput& in)
{
    IniFile ini(programDir + u"/"_s + kBaseCfg);
    ini.setInt(section, u"postion"_s, in.start);
    const QString content = section + u"_inputcontent"_s;
    // The section is erased first so that lines from a longer earlier list do not survive. The
    // keys are rewritten as 0 to n-1.
    ini.eraseSection(content);
    for (int i = 0; i < in.lines.size(); ++i) ini.setValue(content, QString::number(i), in.lines[i]);
    return ini.save();
}

} // namespace devices
