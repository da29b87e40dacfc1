// tarn-nbdouble: the stand-in for the NB middle service, the AEP relay and the
// LwM2M platform, answering every request the way a healthy service does.
//
//   tarn-nbdouble [--cert FILE --key FILE] [--https-port N] [--http-port N]
//
// Without a certificate it makes a test CA and a certificate for 127.0.0.1 in
// a temporary directory. When listening it prints one line
//   READY https=<port> http=<port> ca=<CA file>
// and serves until it is terminated or its standard input closes.
#include "nbdouble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cstdio>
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
    p.addOptions({cert, key, httpsPort, httpPort});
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
    server.setRecordLimit(0);
    if (!server.start(certFile, keyFile, &err, quint16(p.value(httpsPort).toUInt()),
                      quint16(p.value(httpPort).toUInt()))) {
        std::fprintf(stderr, "tarn-nbdouble: %s\n", qPrintable(err));
        return 1;
    }
    std::printf("READY https=%u http=%u ca=%s\n", server.httpsPort(), server.httpPort(), qPrintable(caFile));
    std::fflush(stdout);

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) QCoreApplication::quit();
    });
    return app.exec();
}
