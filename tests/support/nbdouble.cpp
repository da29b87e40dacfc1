/*
 * Runs a local HTTP and HTTPS server on a thread of its own that records every request and answers
 * it from a table keyed by path prefix, plus helpers for canned answers, SMS bodies and
 * openssl-made certificates. Server::start creates both Listeners on that thread, and each
 * accepted socket goes to Impl::serve. serve buffers bytes, cuts out complete requests by
 * Content-Length, records them and writes the answer answerFor picks. The test thread changes the
 * table and reads records while the server thread serves, so these fields are shared under Impl's
 * mutex. The destructor deletes the listeners on their own thread before stopping it.
 */
#include "nbdouble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QPointer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace nbdouble {

QByteArray Recorded::path() const
{
    // The first '?' splits the target: "/a/b?x=1" gives path "/a/b" and query "x=1"; without one
    // the whole target is the path and the query is empty.
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray Recorded::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool Recorded::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray Recorded::header(const QByteArray& name) const
{
    // Returns the first header of that name in arrival order; an absent header and an empty value
    // both give an empty array, which hasHeader tells apart.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

Answer platformOk()
{
    return {200, "{}", false};
}
Answer aepAnswer(const QByteArray& json)
{
    return {200, json.toBase64(), false};
}
Answer lwm2mOk()
{
    return {200, R"({"errno":0,"error":"succ"})", false};
}

Answer uploadOk()
{
    return {200, R"({"code":0})", false};
}
Answer smsOk()
{
    return {200, R"({"result":0,"fee":1,"sid":"S0001"})", false};
}
Answer messagingOk()
{
    return {200, R"({"result":0})", false};
}

SmsRequest decodeSms(const QByteArray& body)
{
    SmsRequest r;
    // A body that is not a JSON object reads as an empty object here, so phones and params come
    // out empty until the check below rejects it.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonArray phones = doc.object().value(u"PhoneNo"_s).toArray();
    const QJsonArray params = doc.object().value(u"Parameter0"_s).toArray();
    // Anything but an object whose SendStyle is the string "2" with exactly four parameters
    // returns the default result: ok false and every field empty.
    if (!doc.isObject() || doc.object().value(u"SendStyle"_s).toString() != u"2"_s || params.size() != 4) return r;
    auto decoded = [](const QJsonValue& v) {
        QByteArray b64 = v.toString().toLatin1();
        b64.replace("\r\n", "").replace("\r", "").replace("\n", "");
        return QString::fromUtf8(QByteArray::fromBase64(b64));
    };
    for (const QJsonValue& p : phones)
        r.phones << p.toString().toUtf8();
    // Parameters are positional: 0 is the name and 3 the signature, both Base64; 1 is the charge
    // id and 2 the balance, as plain text.
    r.name = decoded(params[0]);
    r.chargeId = params[1].toString();
    r.balance = params[2].toString();
    r.signature = decoded(params[3]);
    r.ok = true;
    return r;
}

namespace {

// One listener; TLS when a certificate is given.
class Listener : public QTcpServer
{
public:
    std::function<void(QTcpSocket*, bool)> onSocket;
    QSslCertificate cert;
    QSslKey key;
    bool tls = false;

protected:
    // Each accepted socket is parented to the listener, so deleting the listener also deletes its
    // open connections.
    void incomingConnection(qintptr fd) override
    {
        if (!tls) {
            auto* s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
            onSocket(s, false);
            return;
        }
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(cert);
        s->setPrivateKey(key);
        // The server presents the given certificate and asks no certificate of the client.
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Handshake failures (a client that does not trust us) just end the connection.
        QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError>&) { s->abort(); });
        // onSocket runs before the handshake starts, so serve has connected readyRead before any
        // decrypted bytes can arrive.
        onSocket(s, true);
        s->startServerEncryption();
    }
};

} // namespace

struct Server::Impl
{
    QThread thread;
    // Parent of both listeners; deleting it on its thread removes them and, through them, their
    // sockets.
    QObject* home = nullptr; // lives on `thread`
    Listener* https = nullptr;
    Listener* http = nullptr;
    // Guards answers, records, count and recordLimit, which the test thread changes and reads
    // while the server thread serves.
    mutable QMutex mutex;
    QMap<QByteArray, Answer> answers;
    QList<Recorded> records;
    int count = 0;
    int recordLimit = 1 << 30;

    // "/" is a prefix of every path, so any path no service claims gets 404.
    void installDefaults()
    {
        answers.clear();
        answers.insert("/", Answer{404, "no such service", false});
        answers.insert("/KZ_01/NbiotRecvPost", platformOk());
        answers.insert("/wmaepservice", aepAnswer(R"({"code":0})"));
        answers.insert("/nbiot/offline", lwm2mOk());
        answers.insert("/wmdtservice/", uploadOk());
        answers.insert("/wmjhservice/", uploadOk());
        answers.insert("/tarn_android_connect/smssendapp.php", smsOk());
        answers.insert("/wxkz/watermeter/CustomerSendWXMsg", messagingOk());
    }

    // Picks the longest key that prefixes the path: "/wmdtservice/up" matches both "/" and
    // "/wmdtservice/", and the longer one wins. With no match a 404 comes back.
    Answer answerFor(const QByteArray& path) const
    {
        QByteArray best;
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            if (path.startsWith(it.key()) && it.key().size() > best.size()) best = it.key();
        return answers.value(best, Answer{404, "no such service", false});
    }

    void serve(QTcpSocket* s, bool tls)
    {
        // One buffer per connection, shared with the lambda, keeps the bytes of a partial request
        // until the rest arrives.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tls, buffer] {
            buffer->append(s->readAll());
            // Loops so that several requests arriving in one read are all answered in order.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                Recorded r;
                r.tls = tls;
                // "POST /path?q HTTP/1.1" splits on spaces into method and target; a missing part
                // reads as empty.
                const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
                r.method = request.value(0);
                r.target = request.value(1);
                qint64 length = 0;
                bool close = false;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    QByteArray line = lines[i];
                    if (line.endsWith('\r')) line.chop(1);
                    const qsizetype colon = line.indexOf(':');
                    // Lines without a colon, or starting with one, are skipped and not recorded.
                    if (colon <= 0) continue;
                    QByteArray name = line.left(colon);
                    QByteArray value = line.mid(colon + 1);
                    while (value.startsWith(' '))
                        value.remove(0, 1);
                    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
                    if (name.compare("Connection", Qt::CaseInsensitive) == 0 &&
                        value.compare("close", Qt::CaseInsensitive) == 0)
                        close = true;
                    r.headers.append({name, value});
                }
                // The body is complete only when end + 4 + length bytes are buffered: headers
                // ending at 100 with Content-Length 20 need 124 bytes; until then the headers are
                // parsed again on each read.
                if (buffer->size() < end + 4 + length) return;
                r.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);

                Answer a;
                {
                    // The answer is chosen and the request counted under one lock, so a concurrent
                    // setAnswer or clear sees all of this step or none.
                    QMutexLocker lock(&mutex);
                    a = answerFor(r.path());
                    // Only the first recordLimit requests since the last clear are kept; the count
                    // still rises past the limit.
                    if (count < recordLimit) records.append(r);
                    ++count;
                }
                if (a.delayMs > 0) {
                    // Clients do not pipeline: whatever else came is read with the next bytes.
                    QPointer<QTcpSocket> guard(s);
                    // The timer is tied to the socket and the QPointer checks it still exists, so
                    // a connection closed during the delay gets no reply.
                    QTimer::singleShot(a.delayMs, s, [this, guard, a, close] {
                        if (guard) reply(guard, a, close);
                    });
                    return;
                }
                if (!reply(s, a, close)) return;
            }
        });
    }

    // Writes the answer; false when the connection was closed instead.
    bool reply(QTcpSocket* s, const Answer& a, bool close)
    {
        // A dropping answer aborts without sending anything, delayed or not.
        if (a.drop) {
            s->abort();
            return false;
        }
        const QByteArray out =
            "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Status") +
            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(a.body.size()) +
            (close ? "\r\nConnection: close" : "\r\nConnection: keep-alive") + "\r\n\r\n" + a.body;
        s->write(out);
        // After Connection: close the socket closes once written and false stops the request loop;
        // a keep-alive reply returns true so further buffered requests are served.
        if (close) s->disconnectFromHost();
        return !close;
    }
};

Server::Server() : d(std::make_unique<Impl>())
{
    d->installDefaults();
}

Server::~Server()
{
    // Listeners and sockets live on the server thread, so they are deleted there, with the caller
    // blocked until done; without start neither exists and only the idle thread is stopped.
    if (d->home) {
        QMetaObject::invokeMethod(
            d->home, [this] { delete d->home; }, Qt::BlockingQueuedConnection);
        d->home = nullptr;
    }
    d->thread.quit();
    d->thread.wait();
}

bool Server::start(const QString& certFile, const QString& keyFile, QString* error, quint16 httpsPort,
                   quint16 httpPort)
{
    QFile cf(certFile), kf(keyFile);
    // Both files must open and parse before the thread starts, so these failures leave no thread
    // or listener behind.
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
        if (error) *error = u"cannot read the certificate or key"_s;
        return false;
    }
    const QSslCertificate cert(&cf, QSsl::Pem);
    const QSslKey key(&kf, QSsl::Rsa, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        if (error) *error = u"bad certificate or key"_s;
        return false;
    }
    d->thread.start();
    bool ok = false;
    QString err;
    // Made here and moved to the running thread, so everything parented to it is created and
    // serves on that thread.
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    // The blocking call waits for the lambda on the server thread, which is why it may capture ok,
    // err, cert and key by reference.
    QMetaObject::invokeMethod(
        d->home,
        [&] {
            d->https = new Listener;
            d->https->setParent(d->home);
            d->https->tls = true;
            d->https->cert = cert;
            d->https->key = key;
            d->https->onSocket = [this](QTcpSocket* s, bool tls) { d->serve(s, tls); };
            d->http = new Listener;
            d->http->setParent(d->home);
            d->http->onSocket = [this](QTcpSocket* s, bool tls) { d->serve(s, tls); };
            // Port 0 lets the system pick a free port, read back through httpsPort and httpPort;
            // both listen only on loopback.
            ok = d->https->listen(QHostAddress::LocalHost, httpsPort) &&
                 d->http->listen(QHostAddress::LocalHost, httpPort);
            if (!ok) err = d->https->errorString() + u" "_s + d->http->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (!ok && error) *error = err;
    return ok;
}

quint16 Server::httpsPort() const
{
    return d->https ? d->https->serverPort() : 0;
}
quint16 Server::httpPort() const
{
    return d->http ? d->http->serverPort() : 0;
}

void Server::setAnswer(const QByteArray& pathPrefix, const Answer& a)
{
    QMutexLocker lock(&d->mutex);
    // The new answer governs everything under its prefix.
    for (auto it = d->answers.begin(); it != d->answers.end();) {
        // Every key starting with the new prefix, the prefix itself included, is erased:
        // setAnswer("/", a) empties the table, so a then answers every path.
        if (it.key().startsWith(pathPrefix))
            it = d->answers.erase(it);
        else
            ++it;
    }
    d->answers.insert(pathPrefix, a);
}

void Server::resetAnswers()
{
    QMutexLocker lock(&d->mutex);
    d->installDefaults();
}

void Server::setRecordLimit(int n)
{
    QMutexLocker lock(&d->mutex);
    d->recordLimit = n;
}

QList<Recorded> Server::records() const
{
    QMutexLocker lock(&d->mutex);
    return d->records;
}

int Server::requestCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->count;
}

void Server::clear()
{
    QMutexLocker lock(&d->mutex);
    d->records.clear();
    // The count restarts too, so the record limit applies afresh to the requests after it.
    d->count = 0;
}

// ===================================================================== certificates

namespace {

bool openssl(const QString& dir, const QStringList& args, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"openssl"_s, args);
    // Waits at most a minute; a timeout, crash or non-zero exit reports the command line and its
    // merged output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) *error = u"openssl "_s + args.join(u' ') + u": "_s + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool makeCa(const QString& dir, const QString& name, QString* error)
{
    // A self-signed CA certificate name.pem with an unencrypted key name.key, valid two days,
    // allowed to sign certificates.
    return openssl(dir,
                   {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                    name + u".key"_s, u"-out"_s, name + u".pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                    u"/CN="_s + name, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                    u"keyUsage=critical,keyCertSign,cRLSign"_s},
                   error);
}

} // namespace

bool makePki(const QString& dir, Pki& out, QString* error)
{
    // The server certificate below is signed by testca, so it must exist first.
    if (!makeCa(dir, u"testca"_s, error) || !makeCa(dir, u"otherca"_s, error)) return false;
    QFile ext(dir + u"/server.ext"_s);
    if (!ext.open(QIODevice::WriteOnly)) {
        if (error) *error = u"cannot write server.ext"_s;
        return false;
    }
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closed so the data is written before openssl reads the file.
    ext.close();
    if (!openssl(dir,
                 {u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"server.key"_s,
                  u"-out"_s, u"server.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s},
                 error) ||
        !openssl(dir,
                 {u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"testca.pem"_s, u"-CAkey"_s,
                  u"testca.key"_s, u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s, u"-days"_s, u"2"_s,
                  u"-extfile"_s, u"server.ext"_s},
                 error))
        return false;
    // The output paths are filled only once every step has succeeded.
    out.caCert = dir + u"/testca.pem"_s;
    out.otherCaCert = dir + u"/otherca.pem"_s;
    out.serverCert = dir + u"/server.pem"_s;
    out.serverKey = dir + u"/server.key"_s;
    return true;
}

} // namespace nbdouble
