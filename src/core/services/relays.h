#pragma once
// Where the outside relays are and how they are spoken to: the upload relay
// (host and port, plain HTTP as it speaks), the SMS relay and the messaging
// relay (base URLs, HTTPS verified against the installation's CA), and the
// HTTP time-outs of the installation. Nothing here names a supplier's host:
// a relay that is not configured refuses its actions.
//
//   install.cfg
//   [upload]     Host=…  Port=8109   (login.dll SupportUploadMiddleIPPORT wins)
//   [sms]        BaseUrl=https://sms.example:443
//   [messaging]  BaseUrl=https://wx.example
//   [http]       ConnectTimeoutMs, TimeoutMs, CaFile
#include "devices/httpsync.h"

#include <QString>

class TDM_TWO;

namespace services {

struct RelayConfig
{
    devices::HttpOptions http;
    QString uploadAddress;    // "host:port"
    QString smsBaseUrl;       // scheme://host[:port]
    QString messagingBaseUrl; // scheme://host[:port]
};

RelayConfig relayConfigFromSession(const TDM_TWO& dm, const QString& programDir);

// The full URL of a relay's path; empty when the relay is not configured (or
// its address would change where the request goes: a path, user or query in it).
QString uploadUrl(const RelayConfig& c, QStringView path);
QString relayUrl(const QString& baseUrl, QStringView path);

inline constexpr QStringView kSmsPath = u"/tarn_android_connect/smssendapp.php";
inline constexpr QStringView kMessagingPath = u"/wxkz/watermeter/CustomerSendWXMsg";

// Shown when the action's relay has no address.
QString notConfiguredText();

} // namespace services
