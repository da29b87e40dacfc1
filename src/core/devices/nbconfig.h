#pragma once
// Where the NB-IoT channel posts and how: the middle service and the AEP
// relay of the active server profile, the operator platform's API host and
// key, and the HTTP time-outs and trusted CA file of the installation.
//
// The LwM2M platform's host is an installation value like the others
// (install.cfg, section [nbiot]); its API key goes over HTTPS unless the
// installation says the platform offers only plain HTTP:
//   [nbiot]
//   Lwm2mHost=<host name>
//   Lwm2mPort=<port, empty for the scheme's default>
//   Lwm2mHttps=1
//   QrHost=<host of the QR image service, empty for the AEP relay's>
//   QrPort=8092
#include "devices/httpsync.h"

#include <QString>

class TDM_TWO;

namespace devices {

struct NbConfig
{
    bool directSend = true; // session flag gIsDirectSendCmd
    QString nbiotDomain;    // middle service host
    QString nbiotDir;       // ":" + port + "/KZ_01"
    QString aepHost;
    QString aepPort;
    QString apiKey; // "api-key:" + key
    QString lwm2mHost = QStringLiteral("lwm2m.example-iot.cn");
    int lwm2mPort = 0; // 0: the scheme's default
    bool lwm2mHttps = true;
    // The QR image service (HTTPS); an empty host means the AEP relay's.
    QString qrHost;
    int qrPort = 8092;
    HttpOptions http;
};

// The channel's settings from the session (server profile, flag) and from
// install.cfg in `programDir` (time-outs, CA file, the [nbiot] section).
NbConfig nbConfigFromSession(const TDM_TWO& dm, const QString& programDir);

} // namespace devices
