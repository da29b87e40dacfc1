// Writes the protected database address, user and password into a login.dll,
// the way the installer does, readable by its owner only. The keys come from
// install.cfg (the one given, else the one beside OUT, else the built-in
// defaults). The password is the first line of standard input, or of the
// file given with --password-file: never a command-line value, which every
// user of the machine could read in the process list.
#include "shell/inifile.h"
#include "shell/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tarn-makelogin [--password-file FILE] [--install-cfg FILE] OUT HOST USER\n"
                         "       (the password is read from FILE, or from standard input)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption passwordFile(u"password-file"_s, u"file whose first line is the password"_s, u"file"_s);
    const QCommandLineOption installCfg(u"install-cfg"_s, u"install.cfg with the cipher keys"_s, u"file"_s);
    p.addOptions({passwordFile, installCfg});
    // Never echo what was given: a password put on the command line by
    // mistake must not reach a terminal log as well.
    if (!p.parse(app.arguments()) || p.positionalArguments().size() != 3) return usage();
    const QStringList args = p.positionalArguments();
    const QString out = args[0];
    const QString cfg = p.isSet(installCfg) ? p.value(installCfg) : QFileInfo(out).absoluteDir().filePath(kInstallCfg);
    if (p.isSet(installCfg) && !QFileInfo::exists(cfg)) {
        std::fprintf(stderr, "tarn-makelogin: %s does not exist\n", qPrintable(cfg));
        return 1;
    }
    const InstallSettings install = readInstallSettings(IniFile(cfg));
    for (const QString& w : install.warnings)
        std::fprintf(stderr, "tarn-makelogin: %s\n", qPrintable(w));

    QString password;
    if (p.isSet(passwordFile)) {
        QFile f(p.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tarn-makelogin: cannot read the password file\n");
            return 1;
        }
        password = QTextStream(&f).readLine();
    } else {
        password = QTextStream(stdin).readLine();
    }
    if (password.endsWith(u'\r')) password.chop(1);
    if (password.isEmpty()) {
        std::fprintf(stderr, "tarn-makelogin: the password is empty\n");
        return 1;
    }
    QString error;
    if (!writeLoginDll(out, args[1], args[2], password, install, &error)) {
        std::fprintf(stderr, "tarn-makelogin: %s: %s\n", qPrintable(out), qPrintable(error));
        return 1;
    }
    return 0;
}
