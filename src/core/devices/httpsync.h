#pragma once
// A blocking HTTP(S) client for the device services. It waits in a local
// event loop, so it works on the user-interface thread and on worker threads
// alike; an instance belongs to the thread that created it (its connections
// are kept alive and reused for the next request to the same host).
//
// Headers are given per request and never carried over to the next one, so
// a key meant for one service is never sent to another; for the same reason
// a redirect is followed only within the request's own origin (scheme, host
// and port). Certificates are always verified, against the system store plus
// an optional CA file. An answer longer than the cap is cut off and fails.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QSslConfiguration;

namespace devices {

struct HttpOptions
{
    int connectTimeoutMs = 10000; // no progress at all for this long aborts
    int timeoutMs = 30000;        // the whole exchange
    QString caFile;               // extra trusted CA certificates (PEM); empty: system store only
    qsizetype maxAnswerBytes = 64 * 1024; // a longer answer is not read on and counts as failed
};

// The first bytes of an answer as they may stand in the log: at most
// `maxChars` characters, control characters as blanks, the rest counted.
QString loggablePrefix(const QByteArray& answer, int maxChars = 256);

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpReply
{
    bool completed = false; // an answer with a 2xx status arrived (after redirects)
    int status = 0;         // HTTP status, 0 when none arrived
    QByteArray body;        // at most HttpOptions::maxAnswerBytes
    QString error; // why the exchange failed (transport, TLS, time-out, status)
};

class SyncHttpClient
{
public:
    explicit SyncHttpClient(const HttpOptions& options = {});
    ~SyncHttpClient();
    SyncHttpClient(const SyncHttpClient&) = delete;
    SyncHttpClient& operator=(const SyncHttpClient&) = delete;

    // False (with the reason) when the CA file was given but holds no certificate.
    bool isReady(QString* why = nullptr) const;

    HttpReply post(const QString& url, const HttpHeaders& headers, const QByteArray& body);
    // The same rules (headers of this request only, verified TLS, time-outs,
    // size cap, same-origin redirects) for a GET.
    HttpReply get(const QString& url, const HttpHeaders& headers = {});

private:
    HttpReply exchange(const QString& url, const HttpHeaders& headers, const QByteArray* body);
    HttpOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<QSslConfiguration> m_ssl;
    QString m_setupError;
};

} // namespace devices
