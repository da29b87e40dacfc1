/*
 * Builds NB-IoT requests for a customer's meter, posts them and records the attempt. The free
 * functions shape each service's JSON body and judge its answer, and NbChannel ties them together.
 * ResolveNbDevice reads the newest module row and keeps its meter address and platform version in
 * LastMeterAddress and LastPlatformVersion. Frame building, aepRequest and the LwM2M path read
 * those later, so a device must be resolved before any post that depends on them. postByFamily
 * picks the poster from the identifier's length. Every refusal goes through fail(), which sets
 * what lastOutcome and lastError report.
 */
#include "devices/nbchannel.h"

#include "billing/money.h"
#include "db/sql.h"
#include "shell/dmtwo.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using ojson = nlohmann::ordered_json;

namespace devices {

namespace {

std::string utf8(const QString& s)
{
    // nlohmann::json holds strings as std::string, and toStdString gives the UTF-8 bytes, which
    // the dump writes unchanged.
    return s.toStdString();
}

QByteArray dump(const ojson& j)
{
    // dump() without an indent writes no white space, and ordered_json keeps members in insertion
    // order, so the bodies come out in the exact shape the services expect.
    return QByteArray::fromStdString(j.dump());
}

// A whole number stored as an integer or a DECIMAL ("30", "30.00").
std::optional<qint64> wholeNumber(const QString& text)
{
    // An integer column is taken as it stands. A DECIMAL goes through Money and is accepted only
    // when it is a whole number. For example, "30.00" fails toLongLong, parses to 3000 fen, and
    // 3000 % 100 == 0 gives 30. "30.50" gives 3050 fen and so nullopt.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok) return v;
    const auto m = billing::Money::parse(text);
    if (m && m->fen() % 100 == 0) return m->fen() / 100;
    return std::nullopt;
}

// Money columns in fen, rounded half to even like every device amount.
std::optional<qint64> fen(const QString& text)
{
    // Blank text counts as zero fen rather than as a failure, so an unset fee column does not stop
    // an account frame.
    if (text.trimmed().isEmpty()) return 0;
    const auto m = billing::Money::parseRoundHalfEven(text);
    // Unparseable money gives nullopt, which loadAccountFrameData turns into DoesNotFit.
    if (!m) return std::nullopt;
    return m->fen();
}

} // namespace

NbFamily nbFamilyOf(const QString& identifier)
{
    // The checks run from the longest bound down. For example, 40 characters gives Platform, 30
    // gives Aep, 8 gives Lwm2m, and 15 falls through to None.
    const qsizetype n = identifier.size();
    if (n == 0) return NbFamily::None;
    if (n >= 34) return NbFamily::Platform;
    if (n >= 25) return NbFamily::Aep;
    if (n <= 11) return NbFamily::Lwm2m;
    return NbFamily::None;
}

QByteArray platformBody(const QString& deviceId, const QString& hexFrame)
{
    // The member order is deviceId, then command with serviceId, method and paras.sendMsg.
    ojson j;
    j["deviceId"] = utf8(deviceId);
    j["command"]["serviceId"] = "Msg";
    j["command"]["method"] = "SEND_MSG";
    j["command"]["paras"]["sendMsg"] = utf8(hexFrame);
    return dump(j);
}

AepRequest aepRequest(int platformVersion, const QString& deviceId, const QString& hexFrame)
{
    AepRequest r;
    // Only version 216 uses command id "21"; every other version uses "20".
    r.cmdId = platformVersion == 216 ? "21" : "20";
    ojson j;
    switch (platformVersion) {
    case 0:
    case 217:
    case 216:
        // Versions 0, 217 and 216 carry the hex frame as the payload string. Version 142 wraps it
        // in an object under "CMD". Any other version gets the same command object as the middle
        // service.
        j["content"]["dataType"] = "2";
        j["content"]["isReturn"] = "2";
        j["content"]["payload"] = utf8(hexFrame);
        r.path = platformVersion == 216 ? u"/wmaepservice_np_imei/NbiotAEPRecvPost"_s
                                        : u"/wmaepservice_np/NbiotAEPRecvPost"_s;
        break;
    case 142:
        j["content"]["dataType"] = "2";
        j["content"]["isReturn"] = "2";
        j["content"]["payload"]["CMD"] = utf8(hexFrame);
        r.path = u"/wmaepservice_np_mqtt/NbiotAEPRecvPost"_s;
        break;
    default:
        j["command"]["serviceId"] = "Msg";
        j["command"]["method"] = "SEND_MSG";
        j["command"]["paras"]["sendMsg"] = utf8(hexFrame);
        r.path = u"/wmaepservice/NbiotAEPRecvPost"_s;
        break;
    }
    // These three are set after the switch, so in the ordered dump they always follow the
    // "content" or "command" member.
    j["deviceId"] = utf8(deviceId);
    j["operator"] = "b";
    j["ttl"] = "345600";
    r.body = dump(j);
    return r;
}

QByteArray lwm2mBody(const QString& hexFrame)
{
    // The body is {"data":[{"res_id":"5750","val":<hex>}]}.
    ojson item;
    item["res_id"] = "5750";
    item["val"] = utf8(hexFrame);
    ojson j;
    j["data"] = ojson::array({item});
    return dump(j);
}

QString lwm2mPathAndQuery(quint64 meterAddress, const QDateTime& now)
{
    // The IMEI is the meter address in uppercase hexadecimal. The expiry is 240 hours (864000 s)
    // after `now`, written in local time without a zone.
    const QString imei = QString::number(meterAddress, 16).toUpper();
    const QString expiry = now.addSecs(240 * 3600).toString(u"yyyy-MM-dd'T'HH:mm:ss"_s);
    return u"/nbiot/offline?imei="_s + imei + u"&expired_time="_s + expiry +
           u"&obj_id=3341&obj_inst_id=0&mode=2"_s;
}

QByteArray lwm2mKey(const QString& apiKeyString)
{
    // Everything after the first colon is kept. "api-key:abc" gives "abc", "a:b:c" gives "b:c",
    // and text without a colon gives an empty key.
    const qsizetype colon = apiKeyString.indexOf(u':');
    return (colon < 0 ? QString() : apiKeyString.mid(colon + 1)).toUtf8();
}

bool aepAnswerSucceeded(const QByteArray& answer, QString* decoded)
{
    // With AbortOnBase64DecodingErrors, any character outside Base64 rejects the whole answer
    // instead of being skipped.
    const auto b64 =
        QByteArray::fromBase64Encoding(answer.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!b64) return false;
    const QByteArray text = b64.decoded;
    // `decoded` is filled before the JSON checks, so the caller can log the text even when the
    // answer is refused.
    if (decoded) *decoded = QString::fromUtf8(text);
    // Parsing with exceptions off marks bad JSON as discarded instead of throwing.
    const ojson j = ojson::parse(text.trimmed().toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    const auto it = j.find("code");
    if (it == j.end()) return false;
    // The number 0 only: the string "0" or 0.0 is not the relay's success.
    return it->is_number_integer() && it->dump() == "0";
}

bool lwm2mAnswerSucceeded(const QByteArray& answer)
{
    // "unsuccessful" contains "succ": a JSON answer is read for its errno.
    const ojson j = ojson::parse(answer.trimmed().toStdString(), nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        const auto it = j.find("errno");
        if (it != j.end()) return it->is_number_integer() && it->dump() == "0";
    }
    return answer.contains("succ");
}

bool isPlainIdentifier(const QString& identifier)
{
    if (identifier.isEmpty()) return false;
    // The check compares UTF-16 code units, so only ASCII letters and digits pass. Full-width
    // digits or any punctuation reject the identifier.
    for (const QChar c : identifier) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))) return false;
    }
    return true;
}

// ===================================================================== channel

NbChannel::NbChannel(TDM_TWO& dm, const NbConfig& config)
    : m_dm(dm), m_config(config), m_operator(dm.globalusername)
{}

NbChannel::~NbChannel() = default;

SyncHttpClient& NbChannel::http()
{
    // The client is created on first use with the configured options and reused for every later
    // post of this channel.
    if (!m_http) m_http = std::make_unique<SyncHttpClient>(m_config.http);
    return *m_http;
}

NbDevice NbChannel::ResolveNbDevice(int customerId)
{
    NbDevice d;
    Query q;
    // The customer's watermeter_logic is joined to the module's iccid. When several modules match,
    // the most recently updated one wins.
    const int n = m_dm.openRecord(
        q,
        sql::format(
            u"select b.mac_addr,a.watermeter_mac,a.watermeter_logic,b.version from tarn.jizhongqi_info as b "
            u"inner join customer as a on (a.watermeter_logic = b.iccid) where a.id = ? "
            u"order by b.node_updatetime desc limit 1",
            {customerId}));
    // No row or a failed query returns an empty identifier and leaves LastMeterAddress and
    // LastPlatformVersion as they were.
    if (n <= 0) return d;
    d.identifier = q.value(u"mac_addr");
    // The address is parsed as a decimal number; text that is not one gives 0.
    d.meterAddress = q.value(u"watermeter_mac").toULongLong();
    d.platformVersion = int(q.intValue(u"version"));
    LastMeterAddress = d.meterAddress;
    LastPlatformVersion = d.platformVersion;
    return d;
}

bool NbChannel::fail(NbOutcome o, const QString& why)
{
    m_outcome = o;
    m_error = why;
    // fail() always returns false, so callers can write `return fail(...)`.
    return false;
}

bool NbChannel::postFailed(const QString& why)
{
    return fail(NbOutcome::PostFailed, why);
}

HttpHeaders NbChannel::contentHeaders() const
{
    // These are the headers every service gets; each poster appends its own headers after them.
    return {{"Content-Type", kContentType}, {"Accept", kAccept}, {"Accept-Encoding", kAcceptEncoding}};
}

bool NbChannel::postByFamily(NbFamily family, const QString& deviceId, const QString& hexFrame)
{
    switch (family) {
    case NbFamily::Platform:
        return PostPlatformCommand(deviceId, hexFrame);
    case NbFamily::Aep:
        return PostAepCommand(deviceId, hexFrame);
    case NbFamily::Lwm2m:
        return PostLwm2mCommand(hexFrame);
    case NbFamily::None:
        break;
    }
    // The message gives only the identifier's length, never the identifier itself.
    return fail(NbOutcome::NoFamily, u"identifier of %1 characters"_s.arg(deviceId.size()));
}

bool NbChannel::SendCommandDirect(int customerId, int cmd, int value, int param1, const QString& reason,
                                  int param2)
{
    // The device is resolved before the switch check, so LastMeterAddress and LastPlatformVersion
    // are updated even when sending is off. Later steps read those members, which hold this
    // device's values once a row was found.
    const NbDevice dev = ResolveNbDevice(customerId);
    if (!m_config.directSend) return fail(NbOutcome::Disabled, u"direct sending is off"_s);
    if (dev.identifier.isEmpty()) return fail(NbOutcome::NoDevice, u"no NB device"_s);
    const NbFamily family = nbFamilyOf(dev.identifier);
    if (family == NbFamily::None)
        return fail(NbOutcome::NoFamily, u"identifier of %1 characters"_s.arg(dev.identifier.size()));
    // A negative absolute reading would go out as FF FF FF FF: refused
    // before any frame is built, as the queue path refuses it.
    if (cmd == CmdAbsolute && (value < 0 || param2 < 0))
        return fail(NbOutcome::BadValue, u"negative reading %1/%2"_s.arg(value).arg(param2));
    // An unknown code would make an empty frame, which a meter cannot take
    // and which must not be recorded as a command sent.
    const QByteArray frame = BuildCommandFrame(LastMeterAddress, cmd, value, param1, param2);
    if (frame.isEmpty()) return fail(NbOutcome::UnknownCommand, u"command %1 has no NB frame"_s.arg(cmd));
    const QString hex = FrameToHex(frame);
    // The platform body is logged whole by PostPlatformCommand, so the hex frame is logged here
    // only for the other two services.
    if (family != NbFamily::Platform) m_dm.mylog(2, hex + u" send cmd"_s);
    const bool ok = postByFamily(family, dev.identifier, hex);
    // A record is written after every post attempt, whether or not it succeeded. The refusals
    // above return earlier and write none.
    writeControlRecord(customerId, cmd, value, reason, ok);
    if (ok) m_outcome = NbOutcome::Sent;
    return ok;
}

bool NbChannel::SendFrameDirect(const QString& deviceId, const QString& hexFrame)
{
    if (!m_config.directSend) return fail(NbOutcome::Disabled, u"direct sending is off"_s);
    if (deviceId.isEmpty()) return fail(NbOutcome::NoDevice, u"no NB device"_s);
    // Nothing is resolved here. AEP and LwM2M posts use LastPlatformVersion and LastMeterAddress
    // from the channel's last resolution, and no control record is written.
    const bool ok = postByFamily(nbFamilyOf(deviceId), deviceId, hexFrame);
    if (ok) m_outcome = NbOutcome::Sent;
    return ok;
}

bool NbChannel::SendAccountFrame(int customerId, quint8 frameCode)
{
    // The frame's address nibble must be this meter's, so the device is
    // resolved before the frame is built.
    const NbDevice dev = ResolveNbDevice(customerId);
    if (!m_config.directSend) return fail(NbOutcome::Disabled, u"direct sending is off"_s);
    if (dev.identifier.isEmpty()) return fail(NbOutcome::NoDevice, u"no NB device"_s);
    AccountFrameData data;
    const NbOutcome loaded = loadAccountFrameData(m_dm, customerId, frameCode, data);
    // Sent from the loader only means the data is complete. Any other outcome (DatabaseError,
    // NothingToSend, DoesNotFit) is passed on unchanged.
    if (loaded != NbOutcome::Sent) return fail(loaded, u"no account data"_s);
    QString why;
    const auto frame = BuildAccountFrame(dev.meterAddress, frameCode, data, &why);
    // `why` names the field that overflowed, giving for example "sumcharge does not fit the
    // frame".
    if (!frame) return fail(NbOutcome::DoesNotFit, why + u" does not fit the frame"_s);
    return SendFrameDirect(dev.identifier, FrameToHex(*frame));
}

bool NbChannel::PostPlatformCommand(const QString& deviceId, const QString& hexFrame)
{
    HttpHeaders h = contentHeaders();
    // The command id is always "20". The IP and Port headers carry the AEP relay's address, while
    // the URL names the middle service. The device id goes only into the JSON body, so it needs no
    // header check.
    h << std::pair<QByteArray, QByteArray>{"CMDID", "20"}
      << std::pair<QByteArray, QByteArray>{"IP", m_config.aepHost.toUtf8()}
      << std::pair<QByteArray, QByteArray>{"Port", m_config.aepPort.toUtf8()}
      << std::pair<QByteArray, QByteArray>{"secret", ""}
      << std::pair<QByteArray, QByteArray>{"urlparams", kPlatformUrlParams};
    const QByteArray body = platformBody(deviceId, hexFrame);
    m_dm.mylog(2, QString::fromUtf8(body));
    const QString url = u"https://"_s + m_config.nbiotDomain + m_config.nbiotDir + u"/NbiotRecvPost"_s;
    const HttpReply r = http().post(url, h, body);
    // The middle service does not say whether the meter's platform took the
    // command; an answer with a good status is all there is to go on.
    if (!r.completed) return postFailed(r.error);
    return true;
}

bool NbChannel::PostAepCommand(const QString& deviceId, const QString& hexFrame)
{
    // The identifier goes into a header: a line break or a separator in it
    // could add headers of its own.
    if (!isPlainIdentifier(deviceId))
        return fail(NbOutcome::BadIdentifier, u"identifier with characters other than letters and digits"_s);
    // The path and command id follow LastPlatformVersion, the version of the last resolved device.
    const AepRequest req = aepRequest(LastPlatformVersion, deviceId, hexFrame);
    HttpHeaders h = contentHeaders();
    h << std::pair<QByteArray, QByteArray>{"CMDID", req.cmdId}
      << std::pair<QByteArray, QByteArray>{"IP", m_config.aepHost.toUtf8()}
      << std::pair<QByteArray, QByteArray>{"Port", m_config.aepPort.toUtf8()}
      << std::pair<QByteArray, QByteArray>{"secret", ""}
      << std::pair<QByteArray, QByteArray>{"urlparams", deviceId.toUtf8()};
    m_dm.mylog(2, QString::fromUtf8(req.body));
    const QString url = u"https://"_s + m_config.aepHost + u":"_s + m_config.aepPort + req.path;
    const HttpReply r = http().post(url, h, req.body);
    if (!r.completed) return postFailed(r.error);
    QString decoded;
    const bool ok = aepAnswerSucceeded(r.body, &decoded);
    // The decoded answer is logged before it is judged, so refused answers are logged too.
    m_dm.mylog(2, loggablePrefix(decoded.toUtf8()));
    if (!ok) return postFailed(u"relay refused the command"_s);
    return true;
}

bool NbChannel::PostLwm2mCommand(const QString& hexFrame)
{
    HttpHeaders h = contentHeaders();
    // The header carries the key part of apiKey, sent over HTTPS unless lwm2mHttps is off.
    h << std::pair<QByteArray, QByteArray>{"api-key", lwm2mKey(m_config.apiKey)};
    QString url = (m_config.lwm2mHttps ? u"https://"_s : u"http://"_s) + m_config.lwm2mHost;
    // A port of 0 is left out of the URL, so the scheme's default port is used.
    if (m_config.lwm2mPort > 0) url += u":"_s + QString::number(m_config.lwm2mPort);
    // The IMEI in the query comes from LastMeterAddress, and the expiry is counted from the
    // current local time.
    url += lwm2mPathAndQuery(LastMeterAddress, QDateTime::currentDateTime());
    const HttpReply r = http().post(url, h, lwm2mBody(hexFrame));
    if (!r.completed) return postFailed(r.error);
    if (!lwm2mAnswerSucceeded(r.body)) {
        m_dm.mylog(2, u"LwM2M answer: "_s + loggablePrefix(r.body));
        return postFailed(u"platform refused the command"_s);
    }
    return true;
}

void NbChannel::writeControlRecord(int customerId, int cmd, int value, const QString& reason, bool sent)
{
    // The record says what was attempted and, on failure, that the meter
    // was not reached, so the log never claims a command that did not go.
    m_dm.executesql(sql::format(
        u"insert into `customer_log`(customer_id, ctrlinfo, memo, ctrluser,oldmac_addr,ctrltime,ctrltype)"
        u"select id,concat('operate:',ifnull(lastreaddata,''),'->',?,?),?,?,watermeter_mac,now(),? "
        u"from `customer_info` where id = ?",
        {value, sent ? QString() : u" 发送失败"_s, reason, m_operator, cmd + 10, customerId}));
}

// ===================================================================== account data

NbOutcome loadAccountFrameData(TDM_TWO& dm, int customerId, quint8 frameCode, AccountFrameData& out)
{
    Query q;
    // The inner join on payment_log means a customer without any payment row yields no row, which
    // becomes NothingToSend. Ordering by payment id descending picks the latest one.
    int n = dm.openRecord(
        q, sql::format(u"select ifnull(a.id,0) as maxid,b.sumcharge,b.payments_id from customer as b "
                       u"inner join payment_log as a on (a.customer_id = b.id) where b.id = ? "
                       u"order by a.id desc limit 1",
                       {customerId}));
    if (n < 0) return NbOutcome::DatabaseError;
    if (n == 0) return NbOutcome::NothingToSend;
    out.lastPaymentId = q.intValue(u"maxid");
    const auto sum = fen(q.value(u"sumcharge"));
    // An unparseable total refuses the frame instead of sending a wrong amount.
    if (!sum) return NbOutcome::DoesNotFit;
    out.sumchargeFen = *sum;
    // The top-up total frame needs only the payment id and the total, so it stops here.
    if (frameCode != kFrameAccountPrices) return NbOutcome::Sent;

    const qint64 group = q.intValue(u"payments_id");
    // The scheme is the one scheme_in_force returns for the customer's group at the current time.
    // The dates come back as YYYYMMDD text, ready for appendDate.
    n = dm.openRecord(
        q, sql::format(
               u"select b.valid_step,b.ton_step1,b.ton_step2,b.ton_step3,b.ton_step4,"
               u"b.rate_step1,b.rate_step2,b.rate_step3,b.rate_step4,a.startstyle,a.startton,"
               u"DATE_FORMAT(a.startdate,'%Y%m%d') as startdate1,a.settle_period,"
               u"DATE_FORMAT(a.balancedate,'%Y%m%d') as balancedate,b.other_money,b.reserve3 as minimoney "
               u"from payments as b inner join paymentgroups as a on (a.id = b.groupid) "
               u"where b.id = scheme_in_force(?, now())",
               {group}));
    if (n < 0) return NbOutcome::DatabaseError;
    if (n == 0) return NbOutcome::NothingToSend;
    out.validStep = int(q.intValue(u"valid_step"));
    for (int i = 0; i < 4; ++i) {
        const auto ton = wholeNumber(q.value(u"ton_step%1"_s.arg(i + 1)));
        const auto rate = wholeNumber(q.value(u"rate_step%1"_s.arg(i + 1)));
        // Steps must be whole numbers. A rate of "2.50" parses to 250 fen, which is not a multiple
        // of 100, so the frame is refused.
        if (!ton || !rate) return NbOutcome::DoesNotFit;
        out.tonStep[i] = *ton;
        out.rateStep[i] = *rate;
    }
    out.settlePeriod = int(q.intValue(u"settle_period"));
    const auto other = fen(q.value(u"other_money"));
    const auto minimum = fen(q.value(u"minimoney"));
    // A NULL start ton counts as 0 rather than going through wholeNumber.
    const auto startTon =
        q.isNull(u"startton") ? std::optional<qint64>(0) : wholeNumber(q.value(u"startton"));
    if (!other || !minimum || !startTon) return NbOutcome::DoesNotFit;
    out.otherMoneyFen = *other;
    out.minimumFeeFen = *minimum;
    out.balanceDate = q.value(u"balancedate");
    out.startStyle = int(q.intValue(u"startstyle"));
    out.startTon = *startTon;
    out.startDate = q.value(u"startdate1");
    return NbOutcome::Sent;
}

} // namespace devices
