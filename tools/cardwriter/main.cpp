// tarn-cardwriter: a card writer on a pseudo-terminal, for the demo.
//
//   tarn-cardwriter --link PATH [--scenario demo|success|failure|state|silence|split|two]
//                   [--meter HEX12] [--reading N] [--total N] [--bluetooth]
//
// PATH becomes the client's serial port (a symbolic link to the pseudo
// terminal). A read request is answered with the state card of the meter
// --meter; every other block with a success answer. With --bluetooth it
// also announces two writers every five seconds and answers connect,
// command and disconnect. Each block received is printed as one line:
//   BLOCK <size> <check ok|bad> <plain bytes in hexadecimal>
// It serves until it is terminated or (without --detached) its standard input closes.
#include "cardwriterdouble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace cardwriterdouble;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption link(u"link"_s, u"path of the client's serial port"_s, u"path"_s);
    const QCommandLineOption scenario(u"scenario"_s, u"how to answer"_s, u"name"_s, u"demo"_s);
    const QCommandLineOption meter(u"meter"_s, u"meter of the state card"_s, u"hex"_s, u"000000000000"_s);
    const QCommandLineOption reading(u"reading"_s, u"reading on the state card"_s, u"n"_s, u"123456"_s);
    const QCommandLineOption total(u"total"_s, u"synchronised total on the state card"_s, u"n"_s, u"200000"_s);
    const QCommandLineOption bluetooth(u"bluetooth"_s, u"act as the Bluetooth writer too"_s);
    const QCommandLineOption detached(u"detached"_s, u"serve until terminated, whatever standard input does"_s);
    p.addOptions({link, scenario, meter, reading, total, bluetooth, detached});
    p.process(app);
    if (!p.isSet(link)) {
        std::fprintf(stderr, "tarn-cardwriter: --link is required\n");
        return 2;
    }
    const QHash<QString, Scenario> scenarios{
        {u"demo"_s, Scenario::Demo},           {u"success"_s, Scenario::Success},
        {u"failure"_s, Scenario::Failure},     {u"state"_s, Scenario::StateCard},
        {u"silence"_s, Scenario::Silence},     {u"split"_s, Scenario::Split},
        {u"two"_s, Scenario::TwoFrames},
    };
    if (!scenarios.contains(p.value(scenario))) {
        std::fprintf(stderr, "tarn-cardwriter: unknown scenario\n");
        return 2;
    }
    CardWriterDouble writer;
    writer.setScenario(scenarios.value(p.value(scenario)));
    writer.setStateCard(stateCard(p.value(meter), p.value(reading).toUInt(), p.value(total).toUInt(), 2));
    writer.setBluetooth(p.isSet(bluetooth));
    QString err;
    if (!writer.start(p.value(link), &err)) {
        std::fprintf(stderr, "tarn-cardwriter: %s\n", qPrintable(err));
        return 1;
    }
    QObject::connect(&writer, &CardWriterDouble::received, &app, [](const Block& b) {
        std::printf("BLOCK %d %s %s\n", b.size, b.checkOk ? "ok" : "bad", b.plain.toHex(' ').toUpper().constData());
        std::fflush(stdout);
    });
    QTimer scan;
    if (p.isSet(bluetooth)) {
        QObject::connect(&scan, &QTimer::timeout, &writer, [&writer] {
            writer.write(frame(scanReport(u"A1B2C3D4E5F6"_s, "BT-WRITER-1", -58)) +
                         frame(scanReport(u"0C1D2E3F4A5B"_s, "BT-WRITER-2", -71)));
        });
        scan.start(5000);
    }
    std::printf("READY %s\n", qPrintable(writer.appPath()));
    std::fflush(stdout);

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    stdinWatch.setEnabled(!p.isSet(detached));
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) QCoreApplication::quit();
    });
    return app.exec();
}
