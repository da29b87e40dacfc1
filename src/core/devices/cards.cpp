/*
 * Loads customer rows through dm.openRecord, with every query built by sql::format. It turns a
 * customer's figures into a credit total and passes the result to the pure block builders of
 * cardblocks. Messages reach the operator through Notifier. The same code stores meter-state cards
 * read back, inside one db::Transaction, resolves a meter address to a customer, and lists and
 * saves serial-port settings on the session.
 */
#include "devices/cards.h"

#include "db/sql.h"
#include "db/transaction.h"
#include "devices/nbchannel.h"
#include "shell/decimal.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/seriallink.h"
#include "shell/settings.h"
#include "shell/strings.h"

#include <QDir>
#include <QSerialPortInfo>

using namespace Qt::StringLiterals;

namespace devices::cards {

QString badCustomerText() { return u"用户参数错误!"_s; }
QString portBusyText() { return u"命令不对或命令发送中!"_s; }
QString sentWaitingText() { return u"命令已发送,等待中"_s; }
QString connectQuestion() { return u"确认是否接好设备,插好卡"_s; }
QString doneText() { return u"操作成功"_s; }

namespace {

// Decimal text becomes whole units, with any fraction cut toward zero.
std::optional<qint64> wholeUnits(const QString& text)
{
    return shell::Decimal::parseScaled(text.trimmed(), 0, shell::Rounding::TowardZero);
}

// A0 becomes the most significant byte: 11 22 33 44 55 66 gives 0x112233445566, the form compared
// with watermeter_mac and mac_addr.
quint64 macOf(const CardAddress& a)
{
    quint64 v = 0;
    for (quint8 b : a) v = (v << 8) | b;
    return v;
}

} // namespace

std::optional<quint32> creditTotal(const QString& sumChargeTimesRate, const QString& monthStart,
                                   const QString& exchanged)
{
    // If any of the three texts fails to parse, there is no total.
    const auto bought = wholeUnits(sumChargeTimesRate);
    const auto start = wholeUnits(monthStart);
    const auto exch = wholeUnits(exchanged);
    if (!bought || !start || !exch) return std::nullopt;
    // For example, "120.8", "30" and "10" give 120 + 30 - 10 = 140. A negative result, or one over
    // 32 bits, is refused.
    const qint64 total = *bought + *start - *exch;
    if (total < 0 || total > qint64(0xFFFFFFFF)) return std::nullopt;
    return quint32(total);
}

std::optional<CardCustomer> loadCardCustomer(TDM_TWO& dm, int customerId)
{
    Query q;
    // The query multiplies sum_charge_tons by rate. A missing row and a failed read both return
    // none here, with nothing logged.
    if (dm.openRecord(q, sql::format(u"select b.SerialNo,a.charge_id,a.watermeter_logic,a.rate,b.ton,"
                                     u"a.exchange_meter_sum,a.month_start_ton,"
                                     u"a.sum_charge_tons*a.rate as sum_charge_tons from customer as a "
                                     u"inner join tarn.watermeter_info as b on (a.watermeter_mac = b.mac_addr) "
                                     u"where a.id = ?",
                                     {customerId})) <= 0)
        return std::nullopt;
    const auto total =
        creditTotal(q.value(u"sum_charge_tons"), q.value(u"month_start_ton"), q.value(u"exchange_meter_sum"));
    if (!total) {
        dm.mylog(2, u"卡表用户 %1 的购水总量无法写卡"_s.arg(customerId));
        return std::nullopt;
    }
    CardCustomer c;
    c.id = customerId;
    c.serialNo = q.value(u"SerialNo").trimmed();
    c.chargeId = q.value(u"charge_id");
    c.logic = q.value(u"watermeter_logic").trimmed();
    c.creditTotal = *total;
    return c;
}

std::optional<CardAddress> readRequestAddress(const TDM_TWO& dm)
{
    // Exactly 12 characters are required here, whereas cardAddress alone would accept longer text.
    const QString t = dm.gcardreadaddr.trimmed();
    if (t.size() != 12) return std::nullopt;
    return cardAddress(t);
}

QByteArray GetCmdString(TDM_TWO& dm, int customerId)
{
    // An id below 1 asks for the read-request block instead of a customer's user block. Every
    // refusal returns an empty array.
    if (customerId < 1) {
        const auto a = readRequestAddress(dm);
        if (!a) {
            dm.mylog(2, u"install.cfg [nfc] ReadRequestAddress 不是12位十六进制数"_s);
            return {};
        }
        return readRequestBlock(*a);
    }
    const auto c = loadCardCustomer(dm, customerId);
    if (!c) return {};
    const auto a = cardAddress(c->logic);
    if (!a) return {};
    return userBlock(*a, quint32(c->creditTotal));
}

QByteArray GetCmdStringAccount(TDM_TWO& dm, int opcmd, int customerId)
{
    // Unlike GetCmdString, there is no read-request path: every id goes to loadCardCustomer.
    const auto c = loadCardCustomer(dm, customerId);
    if (!c) return {};
    const auto a = cardAddress(c->logic);
    if (!a) return {};
    return accountBlock(*a, opcmd, quint32(c->creditTotal));
}

std::optional<QByteArray> BuildMoneyCardBlock(TDM_TWO& dm, Notifier& n, int customerId)
{
    Query q;
    // Without a customer row or a readable address, an empty block is returned with no message. A
    // refusal that has already been shown returns none, so a caller can tell the two cases apart.
    if (dm.openRecord(q, sql::format(u"select watermeter_logic from customer where id = ?", {customerId})) <= 0)
        return QByteArray();
    const auto a = cardAddress(q.value(u"watermeter_logic"));
    if (!a) return QByteArray();
    AccountFrameData d;
    // Only Sent goes on to build the block. Each other outcome shows its own message.
    switch (loadAccountFrameData(dm, customerId, kFrameAccountPrices, d)) {
    case NbOutcome::Sent:
        break;
    case NbOutcome::NothingToSend:
        n.showmsg(u"该用户没有充值记录或没有生效的计价方案，未写卡！"_s);
        return std::nullopt;
    case NbOutcome::DoesNotFit:
        n.showmsg(u"金额或计价方案的数值无效，未写卡！"_s);
        return std::nullopt;
    default:
        n.showmsg(Str::text(Str::DbError));
        return std::nullopt;
    }
    QString why;
    const auto block = moneyCardBlock(*a, d, &why);
    // why holds the field name that moneyCardBlock refused.
    if (!block) n.showmsg(u"“%1”的值超出卡片能存的范围，未写卡！"_s.arg(why));
    return block;
}

std::optional<NfcCustomer> loadNfcCustomer(TDM_TWO& dm, Notifier& n, int customerId)
{
    Query q;
    // The inner join with order by b.id desc limit 1 picks the newest payment. A customer with no
    // payments gives 0 rows. Of the row, only name, charge_id, the address and sum_charge_tons are
    // kept.
    const int rows = dm.openRecord(
        q, sql::format(u"select b.id as maxid,a.id,a.name,a.charge_id,a.watermeter_logic,a.rate,a.sumcharge,"
                       u"a.payments_id,a.sum_charge_tons,"
                       u"CAST((a.exchange_meter_sum / a.rate) AS DECIMAL (10 , 2 )) AS exchange_meter_sum,"
                       u"CAST((a.month_start_ton / a.rate) AS DECIMAL (10 , 2 )) AS month_start_ton "
                       u"from payment_log as b inner join customer as a on (b.customer_id = a.id) "
                       u"where a.id = ? order by b.id desc limit 1",
                       {customerId}));
    if (rows < 0) {
        n.showmsg(Str::text(Str::DbError));
        return std::nullopt;
    }
    if (rows == 0) {
        n.showmsg(u"该用户还没有充值记录，不能写普通卡！"_s);
        return std::nullopt;
    }
    NfcCustomer c;
    c.id = customerId;
    c.name = q.value(u"name");
    c.chargeId = q.value(u"charge_id");
    c.address = q.value(u"watermeter_logic").trimmed();
    c.purchase = q.value(u"sum_charge_tons");
    return c;
}

QString functionCardAddress(const TDM_TWO& dm, Notifier& n)
{
    // The number must be exactly 12 hexadecimal digits. An empty result tells the caller it was
    // refused.
    const QString no = dm.getnfcvendorno();
    if (no.size() != 12 || !cardAddress(no)) {
        // The number holds the card key: it is never shown or logged.
        n.showmsg(u"功能卡号不是12位十六进制数，请检查公司卡密钥或 install.cfg [nfc] Filler！"_s);
        return {};
    }
    return no;
}

StoreResult storeStateCard(TDM_TWO& dm, const StateCard& s)
{
    const quint64 mac = macOf(s.address);
    Query q;
    // Only meters that belong to a customer are stored. A failed read is reported as Failed, not
    // as NotOurs.
    const int ours = dm.openRecord(q, sql::format(u"select id from customer where watermeter_mac = ? limit 1", {mac}));
    if (ours < 0) return StoreResult::Failed;
    if (ours == 0) return StoreResult::NotOurs;

    db::Transaction tx(dm);
    // Once the update fails, tx.exec runs nothing further, so the log insert is skipped. The
    // counts of matched rows are not checked, so an update that matches no row still commits.
    tx.exec(sql::format(u"update tarn.watermeter_info set ton = ?,switch_status=?,pin_status = ?,waittime=?,"
                        u"freq_tx=?,battery=?,version=?,bw=?,node_updatetime=now(),server_updatetime=curdate() "
                        u"where mac_addr = ?",
                        {qint64(s.reading), s.valve, s.pin, s.washS, s.battery, s.battery, s.version,
                         qint64(s.syncTotal), mac}));
    // When the log row already exists, only bw is updated.
    tx.exec(sql::format(u"insert into tarn.watermeter_log(mac_addr,ton,switch_status,pin_status,waittime,freq_tx,"
                        u"battery,bw,node_updatetime,server_updatetime) values(?,?,?,?,?,?,?,?,now(),curdate()) "
                        u"on duplicate key update bw = values(bw)",
                        {mac, qint64(s.reading), s.valve, s.pin, s.washS, s.battery, s.battery,
                         qint64(s.syncTotal)}));
    if (!tx.ok()) return StoreResult::Failed;
    // A state record that may or may not have been kept does no harm either
    // way; only a certain commit counts as stored.
    return tx.commit() == db::Transaction::CommitResult::Committed ? StoreResult::Stored : StoreResult::Failed;
}

QString storeMessage(StoreResult r, const QString& address)
{
    switch (r) {
    case StoreResult::Stored:
        // An empty text tells the caller there is nothing to show.
        return {};
    case StoreResult::NotOurs:
        return u"水表 %1 不是本公司的水表，卡中状态未保存！"_s.arg(address);
    case StoreResult::Failed:
        break;
    }
    return u"卡中状态保存失败：%1"_s.arg(Str::text(Str::DbError));
}

int customerIdByAddress(TDM_TWO& dm, const QString& address)
{
    const auto a = cardAddress(address);
    if (!a) return 0;
    Query q;
    const int n = dm.openRecord(q, sql::format(u"select id from customer where watermeter_mac = ? limit 1", {macOf(*a)}));
    // An unreadable address gives 0. Negative openRecord codes are passed through unchanged.
    if (n <= 0) return n;
    return int(q.intValue(u"id"));
}

const SerialChoices& serialChoices()
{
    // Built once, on the first call.
    static const SerialChoices c{
        {u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s, u"57600"_s, u"115200"_s},
        {u"_5"_s, u"_6"_s, u"_7"_s, u"_8"_s},
        {u"_1"_s, u"_1_5"_s, u"_2"_s},
        {u"None"_s, u"Odd"_s, u"Even"_s, u"Mark"_s, u"Space"_s},
    };
    return c;
}

QStringList serialPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) names << p.portName();
    // Sorting first means removeDuplicates leaves one copy of each name, in order.
    names.sort();
    names.removeDuplicates();
    return names;
}

bool saveSerialSettings(TDM_TWO& dm, Notifier& n, const SerialSettings& s)
{
    // An empty port name is refused before any session field changes.
    if (s.mCommName.trimmed().isEmpty()) {
        n.showmsg(u"请选择或输入串口！"_s);
        return false;
    }
    // The session fields are set before the file is written, so they keep the new values even when
    // saving fails.
    dm.mCommName = s.mCommName.trimmed();
    dm.mBaudRate = s.mBaudRate;
    dm.mDataSize = s.mDataSize;
    dm.mStopBits = s.mStopBits;
    dm.mParity = s.mParity;
    // comm() takes the session's fields; an open port keeps its settings
    // until the next exchange opens it again.
    if (!dm.comm().SaveCommcfg(QDir(dm.programDir()).filePath(kSerialCfg))) {
        n.showmsg(u"串口配置保存失败！"_s);
        return false;
    }
    return true;
}

} // namespace devices::cards
