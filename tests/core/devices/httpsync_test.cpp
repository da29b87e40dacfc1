// The HTTP client of the device services against a plain server of the
// test's own: redirects stay within the request's origin, answers are capped.
#include "core/devices/devtest.h"
#include "devices/httpsync.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Answers each request by its path with a ready-made response.
class RawServer
{
public:
    // The constructor listens on a free localhost port. Each pending connection is drained in the
    // loop, gets serve called on every readyRead, and is deleted once it disconnects, so one
    // RawServer outlives all the connections of a test.
    RawServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Passing another host name, such as localhost, reaches this same listener under a different
    // origin, which is how the redirect test leaves the request's origin without a second server.
    QString url(const QString& path, const QString& host = u"127.0.0.1"_s) const
    {
        return u"http://%1:%2%3"_s.arg(host).arg(port()).arg(path);
    }
    void answer(const QByteArray& path, const QByteArray& response) { m_answers.insert(path, response); }
    QList<QByteArray> requests; // request lines with their api-key header

private:
    // Bytes pile up per socket until the blank line ending the head and the whole Content-Length
    // body have both arrived. Only then is the request recorded, the buffer dropped and the canned
    // answer for the path written, or a 404 for an unknown path. Example: a head saying
    // "Content-Length: 2" with one body byte so far returns here and waits for the next readyRead.
    void serve(QTcpSocket* s)
    {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buf.left(end);
        const qsizetype cl = head.toLower().indexOf("content-length:");
        // 15 is the length of "content-length:". A request without that header counts as having an
        // empty body.
        const int length = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf('\r', cl) - cl - 15).trimmed().toInt();
        if (buf.size() < end + 4 + length) return;
        const QByteArray line = head.left(head.indexOf('\r'));
        const QByteArray path = line.split(' ').value(1);
        const qsizetype key = head.toLower().indexOf("api-key:");
        // 8 is the length of "api-key:". The key value is appended to the recorded request line so
        // tests can see which requests carried it.
        requests << line + (key < 0
                                ? QByteArray()
                                : " key=" + head.mid(key + 8, head.indexOf('\r', key) - key - 8).trimmed());
        m_buffers.remove(s);
        s->write(m_answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        s->flush();
    }
    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The Content-Length always matches the body, so the client reads exactly the body given.
QByteArray ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray redirect(const QByteArray& location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(SyncHttp, RedirectsAreFollowedWithinTheOriginOnly)
{
    RawServer server;
    server.answer("/fine", ok("done"));
    server.answer("/same", redirect("/fine"));
    // The same server under another name is another origin: the key stays here.
    server.answer("/other", redirect(server.url(u"/fine"_s, u"localhost"_s).toUtf8()));
    SyncHttpClient http;
    const HttpHeaders key{{"api-key", "secret"}};

    HttpReply r = http.post(server.url(u"/same"_s), key, "{}");
    EXPECT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.body, "done");
    // Two requests: the POST to /same and the followed one to /fine.
    EXPECT_EQ(server.requests.size(), 2);

    server.requests.clear();
    r = http.post(server.url(u"/other"_s), key, "{}");
    EXPECT_FALSE(r.completed);
    EXPECT_TRUE(r.error.contains(u"redirect"_s)) << r.error.toStdString();
    // Only the first request was seen, so the key was never sent to the localhost origin.
    EXPECT_EQ(server.requests, QList<QByteArray>{"POST /other HTTP/1.1 key=secret"});
}

TEST(SyncHttp, AnswersAreCappedAndLoggedAsABoundedPrefix)
{
    RawServer server;
    const QByteArray big(100 * 1024, 'x');
    server.answer("/big", ok(big));
    // An answer of exactly 64 KiB tests the boundary next to the 100 KiB one.
    server.answer("/edge", ok(QByteArray(64 * 1024, 'y')));
    SyncHttpClient http;
    HttpReply r = http.post(server.url(u"/big"_s), {}, "{}");
    EXPECT_FALSE(r.completed);
    // A refused answer still keeps at most the cap in its body.
    EXPECT_LE(r.body.size(), 64 * 1024);
    EXPECT_TRUE(r.error.contains(u"larger"_s)) << r.error.toStdString();
    // Exactly the cap is still an answer.
    r = http.post(server.url(u"/edge"_s), {}, "{}");
    EXPECT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.body.size(), 64 * 1024);

    // 100 * 1024 bytes plus CR LF makes 102402 bytes. The logged text keeps the first 256
    // characters and then the total size.
    const QString logged = loggablePrefix(big + "\r\n");
    EXPECT_EQ(logged, QString(256, u'x') + u" …(102402 bytes)"_s);
    // CR and LF each become a space, so "a\r\nb" turns into "a  b".
    EXPECT_EQ(loggablePrefix("a\r\nb"), u"a  b"_s);
}

} // namespace
