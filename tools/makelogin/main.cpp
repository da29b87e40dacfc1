// Writes the protected database address, user and password into a login.dll,
// the way the installer does. The keys come from install.cfg (the one given,
// else the one beside OUT, else the built-in defaults). A PASSWORD of "-" is
// read from the first line of standard input, which keeps it out of the
// process list.
#include "shell/inifile.h"
#include "shell/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args.size() > 6) {
        std::fprintf(stderr, "usage: tarn-makelogin OUT HOST USER PASSWORD|- [install.cfg]\n");
        return 2;
    }
    const QString out = args[1];
    const QString cfg = args.size() == 6 ? args[5] : QFileInfo(out).absoluteDir().filePath(kInstallCfg);
    if (args.size() == 6 && !QFileInfo::exists(cfg)) {
        std::fprintf(stderr, "tarn-makelogin: %s does not exist\n", qPrintable(cfg));
        return 1;
    }
    const InstallSettings install = readInstallSettings(IniFile(cfg));
    for (const QString& w : install.warnings)
        std::fprintf(stderr, "tarn-makelogin: %s\n", qPrintable(w));

    QString password = args[4];
    if (password == QLatin1String("-")) {
        QTextStream in(stdin);
        password = in.readLine();
    }
    QString error;
    if (!writeLoginDll(out, args[2], args[3], password, install, &error)) {
        std::fprintf(stderr, "tarn-makelogin: %s: %s\n", qPrintable(out), qPrintable(error));
        return 1;
    }
    return 0;
}
