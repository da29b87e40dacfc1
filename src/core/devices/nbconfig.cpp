/*
 * Assembles the NB channel's settings from the session's server profile and from install.cfg in
 * the program directory. Blank or out-of-range installation values leave NbConfig's own defaults
 * in place.
 */
#include "devices/nbconfig.h"

#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/settings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace devices {

NbConfig nbConfigFromSession(const TDM_TWO& dm, const QString& programDir)
{
    NbConfig c;
    c.directSend = dm.gIsDirectSendCmd;
    c.nbiotDomain = dm.gnbiotdomain;
    c.nbiotDir = dm.gnbiotdir;
    c.aepHost = dm.AepHost;
    c.aepPort = dm.AepPort;
    c.apiKey = dm.apiKey;

    const IniFile ini(QDir(programDir).filePath(kInstallCfg));
    const InstallSettings install = readInstallSettings(ini);
    c.http.connectTimeoutMs = install.httpConnectTimeoutMs;
    c.http.timeoutMs = install.httpTimeoutMs;
    // A relative CA path is taken from the program directory, like every
    // other file the installation names.
    if (!install.caFile.isEmpty()) c.http.caFile = QDir(programDir).absoluteFilePath(install.caFile);

    const QString section = u"nbiot"_s;
    const QString host = ini.value(section, u"Lwm2mHost"_s).trimmed();
    if (!host.isEmpty()) c.lwm2mHost = host;
    const int port = ini.intValue(section, u"Lwm2mPort"_s, 0);
    // Only ports from 1 to 65535 are taken. Anything else keeps 0, meaning the scheme's default
    // port.
    if (port > 0 && port < 65536) c.lwm2mPort = port;
    c.lwm2mHttps = ini.boolValue(section, u"Lwm2mHttps"_s, true);
    c.qrHost = ini.value(section, u"QrHost"_s).trimmed();
    // The current qrPort is the default read, so a missing key keeps 8092.
    const int qrPort = ini.intValue(section, u"QrPort"_s, c.qrPort);
    if (qrPort > 0 && qrPort < 65536) c.qrPort = qrPort;
    return c;
}

} // namespace devices
