#pragma once
// A stand-in for the services the client posts to: the NB middle service,
// the AEP relay and the operator platform's LwM2M API, and the relays of the
// uploads (both path families), of SMS and of account messages. One HTTPS
// listener and one plain HTTP listener on 127.0.0.1, served from a thread of
// their own. Every request is recorded as it arrived (method, target, headers
// in order with their spelling, raw body) and answered from a script keyed by
// path prefix.
//
// Also built into the stand-alone program tarn-nbdouble (tools/nbdouble), so
// it must not depend on the test framework.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

namespace nbdouble {

struct Recorded
{
    bool tls = false;
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const; // target without the query
    QByteArray query() const;
    bool hasHeader(const QByteArray& name) const; // case-insensitive
    QByteArray header(const QByteArray& name) const;
};

struct Answer
{
    int status = 200;
    QByteArray body;
    bool drop = false; // close the connection without answering
    int delayMs = 0;   // answer (or close) this long after the request arrived
};

// The answers a healthy set of services gives: the middle service an empty
// JSON object, the relay Base64 of {"code":0}, the platform {"errno":0,"error":"succ"}.
Answer platformOk();
Answer aepAnswer(const QByteArray& json); // Base64 of the JSON text
Answer lwm2mOk();
// The relays' healthy answers: uploads {"code":0}, SMS one message charged
// with the id "S0001", account messages {"result":0}.
Answer uploadOk();
Answer smsOk();
Answer messagingOk();

// What the SMS relay reads from a request: the phone numbers, and the
// parameters with the name and the signature decoded from their Base64
// (line breaks stripped first). `ok` is false when the body is not the
// request the relay expects.
struct SmsRequest
{
    bool ok = false;
    QList<QByteArray> phones;
    QString name, chargeId, balance, signature;
};
SmsRequest decodeSms(const QByteArray& body);

class Server
{
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1 (ports chosen by the system, or the given ones).
    bool start(const QString& certFile, const QString& keyFile, QString* error = nullptr,
               quint16 httpsPort = 0, quint16 httpPort = 0);
    quint16 httpsPort() const;
    quint16 httpPort() const;

    // The answer for requests whose path starts with `pathPrefix` (the
    // longest matching prefix wins; answers set before for longer prefixes
    // under this one are dropped). The healthy answers are installed at start.
    void setAnswer(const QByteArray& pathPrefix, const Answer& a);
    void resetAnswers();
    // Records only this many requests (the rest are still answered); 0 records none.
    void setRecordLimit(int n);

    QList<Recorded> records() const;
    int requestCount() const;
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A CA made for the tests and a server certificate it signed for 127.0.0.1
// and localhost, written into `dir` with openssl.
struct Pki
{
    QString caCert;
    QString serverCert;
    QString serverKey;
    QString otherCaCert; // a CA that signed nothing here (for verification failures)
};
bool makePki(const QString& dir, Pki& out, QString* error = nullptr);

} // namespace nbdouble
