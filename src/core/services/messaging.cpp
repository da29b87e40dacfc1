/*
 * Builds and posts balance reminders to the SMS and messaging relays, and removes a customer's
 * account binding. SendSmsReminder reads the customer row, posts smsBody, reads the answer with
 * rawMembers and, when the relay accepted it, records the charge through sendsms_count.
 * SendAccountReminder posts accountBody and reports only sent or unreachable. Each walk checks the
 * selection, the relay URL and, for SMS, the quota, then calls the matching sender for each id in
 * list order. It reports progress and tells the operator through the given Notifier.
 */
#include "services/messaging.h"

#include "db/sql.h"
#include "services/relayjson.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using ojson = nlohmann::ordered_json;

namespace services {

namespace {

const QString kNoQuota = u"贵公司没有短信份额，请找供应商联系！"_s;
const QString kNoCustomerRow = u"读数错误，请找供应商联系！"_s;
const QString kBadMobile = u"此用户没有录入手机号码或手机号码不正确！"_s;
const QString kSmsFailed = u"发送错误，请检查电话号码是否正确或找供应商联系！"_s;
const QString kUncounted = u"短信已发送但份额扣减失败，已停止发送！"_s;
const QString kAccountFailed = u"发送错误，请检查网络、缴费编号、微信ID！"_s;
const QString kAskAll = u"确定对所有选择用户发送提醒短信吗?"_s;

std::string utf8(const QString& s)
{
    return s.toStdString();
}

QByteArray dump(const ojson& j)
{
    // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 is replaced rather than throwing
    // from dump.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString base64Text(const QString& text)
{
    // Name and signature travel as Base64 of their UTF-8 bytes, broken into 76-character lines.
    return QString::fromLatin1(base64Lines(text.toUtf8()));
}

// What tells the operator that a walk ended early.
QString stoppedNote(int notTried)
{
    // Empty when nothing was left, so the message stands alone; with 3 left the count 3 is
    // appended on a new line.
    return notTried > 0 ? u"\n未发送 %1 户"_s.arg(notTried) : QString();
}

bool checkSelection(Notifier& notifier, bool multi, const QList<qint64>& ids)
{
    if (!ids.isEmpty()) return true;
    notifier.showmsg(multi ? u"未选择用户!"_s : u"未选择用户"_s);
    return false;
}

} // namespace

SmsQuota readSmsQuota(TDM_TWO& dm)
{
    SmsQuota q;
    Query rs;
    // Only the first company_info row by id is read; a failed read (status below 0) stays apart
    // from no row (status 0, remains 0, which the walk reports as no quota).
    q.status = dm.openRecord(rs, u"select * from company_info order by id limit 1"_s);
    if (q.status > 0) {
        q.remains = int(rs.intValue(u"remains", 0));
        q.signature = rs.value(u"SmsTitle");
    }
    return q;
}

QByteArray smsBody(const QString& mobile, const QString& name, const QString& chargeId, const QString& balance,
                   const QString& signature)
{
    ojson j = ojson::object();
    // ordered_json keeps this member order in the body; Parameter0 is name, charge id, balance,
    // signature.
    j["SendStyle"] = "2";
    j["PhoneNo"] = ojson::array({utf8(mobile)});
    j["Parameter0"] =
        ojson::array({utf8(base64Text(name)), utf8(chargeId), utf8(balance), utf8(base64Text(signature))});
    return dump(j);
}

QByteArray accountBody(qint64 customerId, const QString& companyAlias)
{
    ojson j = ojson::object();
    // The id goes as a string of digits, e.g. 42 becomes "42".
    j["id"] = std::to_string(customerId);
    j["companyalias"] = utf8(companyAlias);
    return dump(j);
}

devices::HttpHeaders relayJsonHeaders()
{
    return {{"Content-Type", "application/json; charset=utf-8"}};
}

SmsSend SendSmsReminder(TDM_TWO& dm, devices::SyncHttpClient& http, const QString& url, qint64 customerId,
                        const QString& signature)
{
    SmsSend s;
    Query c;
    const QString view = sql::identifier(session::customerView(dm));
    // An empty view name or no matching row both end here with result -1 and no request sent.
    if (view.isEmpty() || dm.openRecord(c, sql::format(u"select * from "_s + view + u" where id = ?"_s,
                                                       {customerId})) < 1) {
        s.result = -1;
        s.message = kNoCustomerRow;
        return s;
    }
    const QString mobile = c.value(u"mobile").trimmed();
    // Only the length of the trimmed number is checked; fewer than 8 characters is refused.
    if (mobile.size() < 8) {
        s.result = -1;
        s.message = kBadMobile;
        return s;
    }
    const QString chargeId = c.value(u"charge_id");
    const QByteArray body = smsBody(mobile, c.value(u"name"), chargeId, c.value(u"save_money"), signature);
    const devices::HttpReply r = http.post(url, relayJsonHeaders(), body);
    // No answer at all: result stays 0 and unreachable makes a multi walk stop.
    if (!r.completed) {
        dm.mylog(2, u"短信发送失败 %1: %2"_s.arg(customerId).arg(r.error));
        s.unreachable = true;
        s.message = kSmsFailed;
        return s;
    }
    const auto members = rawMembers(r.body);
    // Values are raw JSON text, so only the bare number 0 passes; a string "0" arrives with its
    // quotes and counts as not sent, as does an answer that is not a JSON object.
    if (!members || members->value(u"result"_s) != "0") {
        dm.mylog(1, u"短信未发送 %1: %2"_s.arg(customerId).arg(loggableAnswer(r.body)));
        s.message = kSmsFailed;
        return s;
    }
    const QByteArray feeText = members->value(u"fee"_s);
    bool isInt = false;
    // Raw text 2 gives n = 2; a quoted "2", a missing fee or 0 all give n = 1.
    const int fee = feeText.toInt(&isInt);
    // The relay took the message, so at least one is charged: a fee below 1
    // would raise the quota.
    const int n = isInt && fee >= 1 ? fee : 1;
    const QString sid = QString::fromUtf8(members->value(u"sid"_s));
    // A negative return is taken as the count having failed; otherwise it is the quota left after
    // this send.
    const int remains = dm.callproc(
        u"sendsms_count"_s,
        {{u"workno1"_s, sid},
         {u"errormemo1"_s, dm.globalusername + u"send message:"_s + chargeId + u" count:"_s +
                               QString::fromUtf8(feeText)},
         {u"smscounts"_s, n}},
        0);
    // The result is the charge even when counting failed, because the relay did send the message.
    s.result = n;
    s.remainsAfter = remains;
    if (remains < 0) {
        s.uncounted = true;
        s.message = kUncounted;
        dm.mylog(2, u"短信已发送但未计数: 用户 %1 缴费编号 %2 sid %3 条数 %4"_s.arg(customerId)
                        .arg(chargeId, sid)
                        .arg(n));
    }
    return s;
}

AccountSend SendAccountReminder(TDM_TWO& dm, devices::SyncHttpClient& http, const QString& url,
                                qint64 customerId)
{
    AccountSend a;
    const devices::HttpReply r = http.post(url, relayJsonHeaders(), accountBody(customerId, dm.company_alias));
    if (!r.completed) {
        dm.mylog(2, u"公众号提醒失败 %1: %2"_s.arg(customerId).arg(r.error));
        a.unreachable = true;
        return a;
    }
    const auto members = rawMembers(r.body);
    if (!members) {
        dm.mylog(1, loggableAnswer(r.body));
        return a;
    }
    a.sent = members->value(u"result"_s) == "0";
    return a;
}

WalkResult runSmsReminders(TDM_TWO& dm, Notifier& notifier, devices::SyncHttpClient& http,
                           const RelayConfig& config, bool multi, const QList<qint64>& ids,
                           const std::function<void(int)>& progress)
{
    WalkResult w;
    // In multi mode an empty selection is refused first; in single mode only after the URL and
    // quota checks, so those are reported first.
    if (multi && !checkSelection(notifier, multi, ids)) return w;
    const QString url = relayUrl(config.smsBaseUrl, kSmsPath);
    if (url.isEmpty()) {
        notifier.showmsg(notConfiguredText());
        return w;
    }
    const SmsQuota quota = readSmsQuota(dm);
    // Status 0 (no row) falls through to remains 0 and the no-quota message.
    if (quota.status < 0) {
        notifier.showwarning(u"读取短信份额失败！"_s);
        return w;
    }
    if (quota.remains < 1) {
        notifier.showmsg(kNoQuota);
        return w;
    }
    if (!multi) {
        if (!checkSelection(notifier, multi, ids)) return w;
        const SmsSend s = SendSmsReminder(dm, http, url, ids.first(), quota.signature);
        w.tried = 1;
        // An uncounted send still counts as sent, since result is at least 1.
        w.sent = s.result >= 1 ? 1 : 0;
        if (!s.message.isEmpty()) notifier.showwarning(s.message);
        if (progress) progress(1);
        return w;
    }
    if (!notifier.ask(kAskAll)) return w;
    // A local quota: remains 5 and a fee of 2 leave 3; if sendsms_count then returns 2, count
    // drops to 2. Once it is below 1, the current id and all after it become notTried, e.g.
    // stopping at i = 4 of 10 leaves 6.
    int count = quota.remains;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (count < 1) {
            w.notTried = int(ids.size() - i);
            notifier.showmsg(kNoQuota + stoppedNote(w.notTried));
            return w;
        }
        const SmsSend s = SendSmsReminder(dm, http, url, ids[i], quota.signature);
        if (progress) progress(int(i + 1));
        const bool network = s.unreachable;
        // A customer whose request got no answer is not counted in tried.
        if (!network) ++w.tried;
        if (s.result >= 1) {
            ++w.sent;
            count -= s.result;
            if (s.remainsAfter >= 0) count = std::min(count, s.remainsAfter);
        }
        if (s.uncounted || network) {
            // This customer was handled, so only those after it are left: i = 4 of 10 leaves 5.
            w.notTried = int(ids.size() - i - 1);
            notifier.showwarning(s.message + stoppedNote(w.notTried));
            return w;
        }
        // Other failures (bad mobile, missing row, refused answer) show one box each and the walk
        // goes on.
        if (!s.message.isEmpty()) notifier.showwarning(s.message);
    }
    return w;
}

WalkResult runAccountReminders(TDM_TWO& dm, Notifier& notifier, devices::SyncHttpClient& http,
                               const RelayConfig& config, bool multi, const QList<qint64>& ids,
                               const std::function<void(int)>& progress)
{
    WalkResult w;
    // Unlike the SMS walk, both modes check the selection before anything else.
    if (!checkSelection(notifier, multi, ids)) return w;
    const QString url = relayUrl(config.messagingBaseUrl, kMessagingPath);
    if (url.isEmpty()) {
        notifier.showmsg(notConfiguredText());
        return w;
    }
    if (multi && !notifier.ask(kAskAll)) return w;
    // Single mode handles only the first id, even if more are passed.
    const QList<qint64> walk = multi ? ids : ids.mid(0, 1);
    for (qsizetype i = 0; i < walk.size(); ++i) {
        const AccountSend a = SendAccountReminder(dm, http, url, walk[i]);
        if (progress) progress(int(i + 1));
        if (!a.unreachable) ++w.tried;
        if (a.sent) {
            ++w.sent;
            if (!multi) notifier.showmsg(u"发送成功!"_s);
            continue;
        }
        // Only a multi walk stops on an unreachable relay; in single mode it falls through to the
        // warning below.
        if (a.unreachable && multi) {
            w.notTried = int(walk.size() - i - 1);
            notifier.showwarning(kAccountFailed + stoppedNote(w.notTried));
            return w;
        }
        // A refused or unreadable answer warns and the walk continues.
        notifier.showwarning(kAccountFailed);
    }
    return w;
}

bool unbindAccount(TDM_TWO& dm, Notifier& notifier, qint64 customerId)
{
    if (customerId <= 0) {
        notifier.showmsg(u"未选择用户"_s);
        return false;
    }
    // The condition touches only a row whose binding is not empty (null counts as empty), so the
    // row count separates removed (above 0), nothing to remove (0) and failure (below 0).
    const int n = dm.executesql(sql::format(
        u"update customer set  wwpaccountid = '' where id = ? and ifnull(wwpaccountid,'') != ''"_s, {customerId}));
    if (n > 0) {
        notifier.showmsg(u"关联微信号解绑成功!"_s);
        return true;
    }
    if (n == 0)
        notifier.showmsg(u"关联微信号不存在"_s);
    else
        notifier.showwarning(u"关联微信号解绑失败！"_s);
    return false;
}

} // namespace services
