#pragma once
// Balance reminders by SMS (paid from the company's quota) and by the
// messaging service's official account, and removing a customer's binding
// to such an account.
//
// Every message the SMS relay accepts is counted by sendsms_count, which
// lowers the quota by the relay's fee and writes sms_log in one transaction.
// A walk stops before the next send once the quota is spent, and at once
// when a sent message could not be counted. A relay that cannot be reached
// (refused, time-out, TLS, HTTP error status) fails that customer and ends a
// walk; an answer of the relay is judged by the rules and the walk goes on.
//
// The walks take plain ids in list order and tell the operator through the
// Notifier they are given; on a worker that is one that waits for the box.
#include "devices/httpsync.h"
#include "services/relays.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class TDM_TWO;
class Notifier;

namespace services {

struct SmsQuota
{
    int status = 0;   // openRecord's code: 1 a row, 0 none, below 0 failed
    int remains = 0;  // 0 without a row
    QString signature;
};
SmsQuota readSmsQuota(TDM_TWO& dm);

QByteArray smsBody(const QString& mobile, const QString& name, const QString& chargeId, const QString& balance,
                   const QString& signature);
QByteArray accountBody(qint64 customerId, const QString& companyAlias);
// Headers of both relays' posts.
devices::HttpHeaders relayJsonHeaders();

struct SmsSend
{
    int result = 0;           // messages charged (≥ 1) or below 1 when not sent
    bool unreachable = false; // the relay did not answer (transport, TLS, time-out, HTTP status)
    bool uncounted = false;   // sent, but sendsms_count failed
    int remainsAfter = -1;    // the quota sendsms_count returned
    QString message;          // what the operator is told; empty on success
};

// One customer's SMS reminder (no message shown here).
SmsSend SendSmsReminder(TDM_TWO& dm, devices::SyncHttpClient& http, const QString& url, qint64 customerId,
                        const QString& signature);

struct AccountSend
{
    bool sent = false;
    bool unreachable = false;
};
AccountSend SendAccountReminder(TDM_TWO& dm, devices::SyncHttpClient& http, const QString& url,
                                qint64 customerId);

struct WalkResult
{
    int tried = 0;    // customers a request went to
    int sent = 0;     // of them, accepted by the relay
    int notTried = 0; // chosen customers left when the walk stopped
};

// "发送费用提醒短信" for the chosen customers (`multi`: the ticked rows).
// `progress` gets the count of customers handled.
WalkResult runSmsReminders(TDM_TWO& dm, Notifier& notifier, devices::SyncHttpClient& http,
                           const RelayConfig& config, bool multi, const QList<qint64>& ids,
                           const std::function<void(int)>& progress = {});
// "发送费用提醒公众号".
WalkResult runAccountReminders(TDM_TWO& dm, Notifier& notifier, devices::SyncHttpClient& http,
                               const RelayConfig& config, bool multi, const QList<qint64>& ids,
                               const std::function<void(int)>& progress = {});

// "微信松绑" of one customer (0: none selected). True when a binding was
// removed (the caller refreshes the row).
bool unbindAccount(TDM_TWO& dm, Notifier& notifier, qint64 customerId);

} // namespace services
