/*
 * Carries the meter window's actions to meters and the database. LwM2M meters get the parameter
 * frame rewritten with their own address, and the send is logged in customer_log. Other families
 * get the typed frame through the channel unchanged. Cat.1 commands are queued in tarn.mqttcommand
 * in one transaction that first supersedes waiting rows. The rest adjusts a reading offset, looks
 * up an IMSI and streams all IMSIs into a CSV file that replaces its target only on full success.
 */
#include "devices/nbtools.h"

#include "db/connection.h"
#include "db/sql.h"
#include "db/transaction.h"
#include "devices/nbframe.h"
#include "exchange/csv.h"
#include "shell/dmtwo.h"

#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace devices {

// ===================================================================== parameter frame

bool sendMeterConfig(TDM_TWO& dm, NbChannel& nb, int customerId, const QString& frameHex)
{
    const NbDevice dev = nb.ResolveNbDevice(customerId);
    // Called even when no send can happen, so the channel reports why; false is returned either
    // way.
    if (dev.identifier.isEmpty() || !nb.config().directSend) {
        // The channel tells why (no device, sending switched off).
        nb.SendFrameDirect(dev.identifier, frameHex);
        return false;
    }
    const NbFamily family = nbFamilyOf(dev.identifier);
    // Other families get the channel's result and no customer_log row.
    if (family != NbFamily::Lwm2m) return nb.SendFrameDirect(dev.identifier, frameHex);

    // The operator platform addresses the meter by the frame alone: it must
    // carry this meter's address, whatever the window's address box held.
    const QString frame = RewriteFrameAddress(frameHex, dev.meterAddress);
    const bool ok = !frame.isEmpty() && nb.PostLwm2mCommand(frame);
    // Logged whatever the outcome; the memo holds the frame posted, or the typed text when the
    // rewrite gave nothing.
    dm.executesql(sql::format(
        u"insert into `customer_log`(customer_id, ctrlinfo, memo, ctrluser,oldmac_addr,ctrltime,ctrltype)"
        u"select id,?,?,?,watermeter_mac,now(),? from `customer_info` where id = ?",
        {ok ? u"设置NB参数"_s : u"设置NB参数 发送失败"_s, frame.isEmpty() ? frameHex : frame,
         dm.globalusername, kCtrlTypeParamFrame, customerId}));
    return ok;
}

QString meterConfigMessage(const QString& caption, bool sent)
{
    return caption + (sent ? u"设置完成"_s : u"设置失败"_s);
}

int closingParameter(int choice)
{
    switch (choice) {
    case 1:
        return 150;
    case 2:
        return 105;
    default:
        return 165;
    }
}

// ===================================================================== Cat.1 queue

Cat1Outcome sendCat1Command(TDM_TWO& dm, int customerId, int cmd, int value)
{
    // The module's address as the queue stores it; its low four bits go
    // into the frame, so they must be this meter's.
    Query q;
    const int n = dm.openRecord(
        q, sql::format(u"select conv(iccid,16,10) as meter from tarn.jizhongqi_info where iccid in "
                       u"(select watermeter_logic from customer where id = ?) limit 1",
                       {customerId}));
    if (n < 0) return Cat1Outcome::DatabaseError;
    if (n == 0) return Cat1Outcome::NoModule;
    // The query converts the hexadecimal iccid to decimal, so it parses as an unsigned decimal
    // number.
    const quint64 address = q.value(u"meter").toULongLong();
    // Flag and extra are 0, so a valve command takes the plain one-byte form; any empty frame is
    // reported as BadValue.
    const QByteArray frame = BuildCommandFrame(address, cmd, value, 0, 0);
    if (frame.isEmpty()) return Cat1Outcome::BadValue;
    const QString hex = FrameToHex(frame);

    db::Transaction tx(dm);
    // Only rows still waiting are superseded: a delivered or failed row
    // keeps the outcome the server wrote.
    tx.exec(sql::format(u"update tarn.mqttcommand set cmd_status = ? where watermeter_mac = "
                        u"(select watermeter_mac from customer where id = ?) and cmd = ? and cmd_status = 0",
                        {kQueueSuperseded, customerId, cmd}));
    // Only the valve form also stores the module's id in jizhongqi_id.
    const QString insert =
        cmd == CmdValve
            ? sql::format(
                  u"insert into tarn.mqttcommand(device_id,watermeter_mac,cmdstr,cmd_type,cmd,value1,"
                  u"jizhongqi_id) select mac_addr,conv(iccid,16,10),?,?,?,?,id from tarn.jizhongqi_info "
                  u"where iccid in (select watermeter_logic from customer where id = ?)",
                  {hex, kCat1CmdType, cmd, value, customerId})
            : sql::format(
                  u"insert into tarn.mqttcommand(device_id,watermeter_mac,cmdstr,cmd_type,cmd,value1) "
                  u"select mac_addr,conv(iccid,16,10),?,?,?,? from tarn.jizhongqi_info "
                  u"where iccid in (select watermeter_logic from customer where id = ?)",
                  {hex, kCat1CmdType, cmd, value, customerId});
    // The server that drains the queue has always been given the command twice.
    tx.exec(insert);
    // Zero rows from the second insert means no module row matched any more, so everything is
    // rolled back as NoModule.
    const qint64 second = tx.exec(insert);
    if (!tx.ok()) return Cat1Outcome::DatabaseError;
    if (second < 1) {
        tx.rollback();
        return Cat1Outcome::NoModule;
    }
    // Unknown means the commit's outcome could not be learned, so the caller is told to check
    // whether the rows were written.
    switch (tx.commit()) {
    case db::Transaction::CommitResult::Committed:
        return Cat1Outcome::Sent;
    case db::Transaction::CommitResult::Failed:
        return Cat1Outcome::DatabaseError;
    case db::Transaction::CommitResult::Unknown:
        break;
    }
    return Cat1Outcome::Unknown;
}

QString cat1FailureText(Cat1Outcome o)
{
    switch (o) {
    case Cat1Outcome::Sent:
        return {};
    case Cat1Outcome::NoModule:
        return u"没有Cat.1模块"_s;
    case Cat1Outcome::BadValue:
        return u"读数不能为负数"_s;
    case Cat1Outcome::DatabaseError:
        return u"数据库错误"_s;
    case Cat1Outcome::Unknown:
        return u"连接中断，请查看命令是否已写入"_s;
    }
    return {};
}

// ===================================================================== offset

int parseOffsetValue(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // E.g. " 12 " gives 12, "1.5" gives 0.
    return ok ? v : 0;
}

bool editOffsetNb(TDM_TWO& dm, int customerId, int value)
{
    // The value moves from ton to tonoffset, keeping their sum; the parentheses keep a negative
    // value right, ton - (-5). Only rows with mac_addr above 2^32 or below -1 change; otherwise
    // false is returned.
    const int n = dm.executesql(sql::format(
        u"update tarn.watermeter_info set ton = ton - (?),tonoffset = tonoffset + (?) where mac_addr = "
        u"(select watermeter_mac from customer where id = ?) and (mac_addr > 4294967296 or mac_addr < -1)",
        {value, value, customerId}));
    return n >= 1;
}

// ===================================================================== IMSI

QString imsiLookupMessage(TDM_TWO& dm, int customerId)
{
    Query q;
    const int n =
        dm.openRecord(q, sql::format(u"select iccid2 from tarn.jizhongqi_info as a inner join customer "
                                     u"as b on (a.iccid = b.watermeter_logic)  where b.id = ?",
                                     {customerId}));
    if (n < 0) return u"查询错误!"_s;
    if (n == 0) return u"此设备没有上线!"_s;
    return u"此设备的IMSI:"_s + q.value(u"iccid2");
}

namespace {

struct ExportContext
{
    exchange::csv::Writer* writer;
    const std::atomic_bool* cancel;
    qint64 rows = 0;
    bool cancelled = false;
};

// Called per row; returning false stops the stream on cancellation or a writer error. NULL columns
// become empty fields.
bool writeImsiRow(void* ctx, char** row, unsigned long* lengths, unsigned columns)
{
    auto* c = static_cast<ExportContext*>(ctx);
    if (c->cancel && c->cancel->load()) {
        c->cancelled = true;
        return false;
    }
    QStringList fields;
    fields.reserve(int(columns));
    for (unsigned i = 0; i < columns; ++i)
        fields << (row[i] ? QString::fromUtf8(row[i], qsizetype(lengths[i])) : QString());
    c->writer->writeLine(fields);
    ++c->rows;
    return c->writer->ok();
}

} // namespace

ImsiExportResult exportImsi(TDM_TWO& dm, const QString& fileName, exchange::CsvEncoding encoding,
                            const std::atomic_bool* cancel)
{
    ImsiExportResult r;
    // QSaveFile writes to a temporary file, so every early return leaves an existing target
    // untouched; only commit replaces it.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        r.message = u"不能写入文件%1: %2"_s.arg(fileName, file.errorString());
        return r;
    }
    exchange::csv::Writer writer(&file, encoding);
    writer.writeLine(
        {u"用户名称"_s, u"缴费编号"_s, u"水表地址码"_s, u"用户地址"_s, u"小区ID"_s, u"楼栋ID"_s, u"ICCID"_s});
    db::PooledConnection conn = dm.getlongconnection();
    if (!conn) {
        r.message = u"数据库连接失败，文件没有保存"_s;
        return r;
    }
    ExportContext ctx{&writer, cancel};
    const db::Status st = conn->stream(
        u"select b.name,b.charge_id,b.watermeter_logic,b.address,b.building_id,b.house_id,a.iccid2 "
        u"from tarn.jizhongqi_info as a inner join customer as b on (a.iccid = b.watermeter_logic) "
        u"where a.iccid2 is not null and a.iccid2 <> '' order by b.id"_s,
        &ctx, &writeImsiRow);
    // Checked before the status, so cancellation is reported whatever status came back.
    if (ctx.cancelled) {
        conn.discard();
        r.message = u"已取消，文件没有保存"_s;
        return r;
    }
    // flush runs only after a successful query; the connection is discarded only when the query
    // failed.
    if (st != db::Status::Ok || !writer.flush()) {
        if (st != db::Status::Ok) {
            dm.logFailedStatement(u"IMSI export"_s, conn ? conn->lastError() : QString(), false);
            conn.discard();
        }
        r.message = st != db::Status::Ok ? u"查询错误，文件没有保存"_s
                                         : u"写入文件%1失败: %2"_s.arg(fileName, file.errorString());
        return r;
    }
    if (!file.commit()) {
        r.message = u"写入文件%1失败: %2"_s.arg(fileName, file.errorString());
        return r;
    }
    r.ok = true;
    r.rows = ctx.rows;
    r.message = u"保存数据到文件%1完成！"_s.arg(fileName);
    return r;
}

} // namespace devices
