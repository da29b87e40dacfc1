/*
 * Reads relay addresses and HTTP time-outs from the installation settings and the session, and
 * builds relay URLs. A URL is returned only when the configured part adds nothing but scheme, host
 * and port to the relay's path.
 */
#include "services/relays.h"

#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/settings.h"

#include <QDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace services {

RelayConfig relayConfigFromSession(const TDM_TWO& dm, const QString& programDir)
{
    RelayConfig c;
    const InstallSettings install = readInstallSettings(IniFile(QDir(programDir).filePath(kInstallCfg)));
    c.http.connectTimeoutMs = install.httpConnectTimeoutMs;
    c.http.timeoutMs = install.httpTimeoutMs;
    // A relative CA file is resolved against the program directory.
    if (!install.caFile.isEmpty()) c.http.caFile = QDir(programDir).absoluteFilePath(install.caFile);
    c.uploadAddress = dm.gSupportUploadMiddleIPPORT.trimmed();
    c.smsBaseUrl = install.smsBaseUrl.trimmed();
    c.messagingBaseUrl = install.messagingBaseUrl.trimmed();
    return c;
}

namespace {

// The URL only when the configured part names a host and nothing else.
QString checked(const QString& url, QStringView path)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment() ||
        u.path() != path.toString() || (u.scheme() != u"http"_s && u.scheme() != u"https"_s))
        return {};
    return url;
}

} // namespace

QString uploadUrl(const RelayConfig& c, QStringView path)
{
    if (c.uploadAddress.isEmpty()) return {};
    // The upload relay is always plain HTTP to host:port.
    return checked(u"http://"_s + c.uploadAddress + path.toString(), path);
}

QString relayUrl(const QString& baseUrl, QStringView path)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty()) return {};
    return checked(base + path.toString(), path);
}

QString notConfiguredText()
{
    return u"未配置服务地址！"_s;
}

} // namespace services
