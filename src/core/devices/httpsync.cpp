/*
 * Carries out one blocking HTTP exchange at a time. post() and get() both go through exchange(),
 * which first checks the result of the constructor's CA setup and the URL. It then sends the
 * request and runs a local event loop until the reply finishes, the whole-exchange deadline fires,
 * or a handler aborts it. The redirect and download-progress handlers abort on a foreign-origin
 * redirect or an oversize answer and record why. Afterwards the error is picked in a fixed order:
 * refusal, unread excess bytes, time-out, transport error, then status.
 */
#include "devices/httpsync.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace devices {

QString loggablePrefix(const QByteArray& answer, int maxChars)
{
    // UTF-8 uses at most 4 bytes per character, so the byte slice holds at least `maxChars`
    // characters whenever the answer does. For example, 256 characters read at most 1024 bytes
    // before left(256) trims the text.
    QString text = QString::fromUtf8(answer.left(qsizetype(maxChars) * 4)).left(maxChars);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    // The total byte count is appended only when the shown text re-encodes to fewer bytes than the
    // answer.
    if (answer.size() > text.toUtf8().size()) text += u" …(%1 bytes)"_s.arg(answer.size());
    return text;
}

SyncHttpClient::SyncHttpClient(const HttpOptions& options)
    : m_options(options), m_nam(std::make_unique<QNetworkAccessManager>()),
      m_ssl(std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration()))
{
    // Redirects are judged per request (same origin only), see post().
    m_nam->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // Peer verification is forced here, whatever the default configuration says.
    m_ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_options.caFile, QSsl::Pem);
        // A CA file with no PEM certificate leaves m_setupError set, and from then on every
        // exchange fails before anything is sent.
        if (extra.isEmpty())
            m_setupError = u"no CA certificate in %1"_s.arg(m_options.caFile);
        else
            m_ssl->addCaCertificates(extra);
    }
}

SyncHttpClient::~SyncHttpClient() = default;

bool SyncHttpClient::isReady(QString* why) const
{
    if (why) *why = m_setupError;
    return m_setupError.isEmpty();
}

HttpReply SyncHttpClient::post(const QString& url, const HttpHeaders& headers, const QByteArray& body)
{
    return exchange(url, headers, &body);
}

HttpReply SyncHttpClient::get(const QString& url, const HttpHeaders& headers)
{
    return exchange(url, headers, nullptr);
}

HttpReply SyncHttpClient::exchange(const QString& url, const HttpHeaders& headers, const QByteArray* body)
{
    HttpReply r;
    if (!m_setupError.isEmpty()) {
        r.error = m_setupError;
        return r;
    }
    // StrictMode rejects malformed text. Only http and https with a non-empty host get past this
    // point.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != u"http"_s && u.scheme() != u"https"_s) || u.host().isEmpty()) {
        r.error = u"invalid URL"_s;
        return r;
    }
    QNetworkRequest req(u);
    req.setSslConfiguration(*m_ssl);
    // This aborts when no data moves for this long. The `deadline` timer separately bounds the
    // whole exchange.
    req.setTransferTimeout(m_options.connectTimeoutMs);
    for (const auto& h : headers)
        req.setRawHeader(h.first, h.second);

    QNetworkReply* reply = body ? m_nam->post(req, *body) : m_nam->get(req);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QString refused;
    // The lambdas capture locals by reference. They stay valid because the loop, and so every
    // handler call, ends before this function returns.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        const QUrl target = u.resolved(to);
        // The headers (an api key among them) would go to wherever the
        // redirect points: only the same origin may have them.
        if (target.scheme() == u.scheme() && target.host().compare(u.host(), Qt::CaseInsensitive) == 0 &&
            target.port(u.scheme() == u"https"_s ? 443 : 80) == u.port(u.scheme() == u"https"_s ? 443 : 80)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        refused = u"redirect to another origin refused: "_s + target.host();
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // Both the bytes received so far and the announced total are checked. `refused` is set at
        // most once, so the first reason stays.
        if (refused.isEmpty() && (received > m_options.maxAnswerBytes || total > m_options.maxAnswerBytes)) {
            refused = u"answer larger than %1 bytes"_s.arg(m_options.maxAnswerBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_options.timeoutMs);
    // A reply that has already finished would not emit finished() again, so the loop is entered
    // only while it is still running. Excluding user input keeps clicks from being handled while
    // the user-interface thread waits.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // At most the cap is read. An aborted reply is no longer open and leaves the body empty.
    if (reply->isOpen()) r.body = reply->read(m_options.maxAnswerBytes);
    // The refusal comes first because its abort() also sets a transport error, which would
    // otherwise hide the real reason.
    if (!refused.isEmpty()) {
        r.error = refused;
    } else if (reply->isOpen() && reply->bytesAvailable() > 0) {
        r.error = u"answer larger than %1 bytes"_s.arg(m_options.maxAnswerBytes);
    } else if (timedOut) {
        r.error = u"time-out"_s;
    } else if (reply->error() != QNetworkReply::NoError) {
        r.error = reply->errorString();
    } else if (r.status < 200 || r.status > 299) {
        r.error = u"HTTP status %1"_s.arg(r.status);
    } else {
        r.completed = true;
    }
    // Deleted at once: a worker thread may never return to an event loop
    // that would run a deferred delete.
    delete reply;
    return r;
}

} // namespace devices
