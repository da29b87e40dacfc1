// tarn-nbdouble: the stand-in for the NB middle service, the AEP relay, the
// LwM2M platform and the upload, SMS and messaging relays, answering every
// request the way a healthy service does.
//
//   tarn-nbdouble [--cert FILE --key FILE] [--https-port N] [--http-port N] [--detached] [--log]
//
// Without a certificate it makes a test CA and a certificate for 127.0.0.1 in
// a temporary directory. When listening it prints one line
//   READY https=<port> http=<port> ca=<CA file>
// and serves until it is terminated or its standard input closes (with
// --detached: until it is terminated). --log prints one line per request,
// an SMS with its name and signature decoded.
#include "nbdouble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption cert(u"cert"_s, u"server certificate (PEM)"_s, u"file"_s);
    const QCommandLineOption key(u"key"_s, u"server key (PEM)"_s, u"file"_s);
    const QCommandLineOption httpsPort(u"https-port"_s, u"HTTPS port (0: any)"_s, u"n"_s, u"0"_s);
    const QCommandLineOption httpPort(u"http-port"_s, u"HTTP port (0: any)"_s, u"n"_s, u"0"_s);
    const QCommandLineOption detached(u"detached"_s, u"ignore standard input"_s);
    const QCommandLineOption logRequests(u"log"_s, u"print each request"_s);
    p.addOptions({cert, key, httpsPort, httpPort, detached, logRequests});
    p.process(app);

    QTemporaryDir tmp;
    QString certFile = p.value(cert), keyFile = p.value(key), caFile;
    QString err;
    if (certFile.isEmpty()) {
        nbdouble::Pki pki;
        if (!nbdouble::makePki(tmp.path(), pki, &err)) {
            std::fprintf(stderr, "tarn-nbdouble: %s\n", qPrintable(err));
            return 1;
        }
        certFile = pki.serverCert;
        keyFile = pki.serverKey;
        caFile = pki.caCert;
    }
    nbdouble::Server server;
    server.setRecordLimit(p.isSet(logRequests) ? 1 << 30 : 0);
    if (!server.start(certFile, keyFile, &err, quint16(p.value(httpsPort).toUInt()),
                      quint16(p.value(httpPort).toUInt()))) {
        std::fprintf(stderr, "tarn-nbdouble: %s\n", qPrintable(err));
        return 1;
    }
    std::printf("READY https=%u http=%u ca=%s\n", server.httpsPort(), server.httpPort(), qPrintable(caFile));
    std::fflush(stdout);

    QTimer logTimer;
    if (p.isSet(logRequests)) {
        // Printed from here, so the serving thread never waits on the terminal.
        QObject::connect(&logTimer, &QTimer::timeout, &app, [&server] {
            const QList<nbdouble::Recorded> records = server.records();
            server.clear();
            for (const nbdouble::Recorded& r : records) {
                QString line = QString::fromLatin1(r.method + ' ' + r.target) + u' ';
                const nbdouble::SmsRequest sms = nbdouble::decodeSms(r.body);
                if (sms.ok)
                    line += u"SMS to %1: %2 %3 %4 %5"_s.arg(QString::fromUtf8(sms.phones.value(0)), sms.name,
                                                          sms.chargeId, sms.balance, sms.signature);
                else
                    line += QString::fromUtf8(r.body.left(300));
                std::printf("%s\n", qPrintable(line));
            }
            std::fflush(stdout);
        });
        logTimer.start(500);
    }
    std::unique_ptr<QSocketNotifier> stdinWatch;
    if (!p.isSet(detached)) {
        stdinWatch = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdinWatch.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) QCoreApplication::quit();
        });
    }
    return app.exec();
}
