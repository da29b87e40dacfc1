#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "shell/desktopnotifier.h"
#include "shell/dmtwo.h"
#include "shell/frmlogin.h"
#include "shell/frmsplash.h"
#include "shell/passwordstore.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

struct AutoLogin
{
    bool set = false;
    QString user, password, alias;
};

// TARN_AUTOLOGIN=operator/password@alias fills the login window and presses
// OK; the check is the ordinary one. Only the demo start-up (scripts/run) and
// the screenshot scripts set it; the operator never needs it.
AutoLogin autoLoginFromEnvironment()
{
    AutoLogin a;
    const QString v = qEnvironmentVariable("TARN_AUTOLOGIN");
    const qsizetype at = v.lastIndexOf(u'@');
    const qsizetype slash = v.indexOf(u'/');
    if (at <= 0 || slash <= 0 || slash > at) return a;
    a.set = true;
    a.user = v.left(slash);
    a.password = v.mid(slash + 1, at - slash - 1);
    a.alias = v.mid(at + 1);
    return a;
}

void setUpLook(QApplication& app)
{
    if (QStyle* fusion = QStyleFactory::create(u"Fusion"_s)) QApplication::setStyle(fusion);
    // Chinese captions read best in a CJK face; the system chooses when none is installed.
    const QStringList families = QFontDatabase::families();
    for (const QString& f : {u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s, u"WenQuanYi Micro Hei"_s}) {
        if (families.contains(f)) {
            QFont font(f);
            font.setPointSize(10);
            QApplication::setFont(font);
            break;
        }
    }
    // Qt's own dialogs (file choosers, OK/Cancel, Save As) and the date fields in Chinese
    // (qtbase_zh_CN.qm from the Debian package qt6-translations-l10n).
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* qt = new QTranslator(&app);
    if (qt->load(chinese, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    setUpLook(app);
    const QString programDir = QCoreApplication::applicationDirPath();
    setProgramDir(programDir);

    DesktopNotifier notifier;

    // One running copy per workstation account.
    SingleInstance instance;
    if (!instance.tryLock()) {
        notifier.showerror(alreadyRunningText());
        return 0;
    }

    TDM_TWO dm(programDir);
    const StartupSettings settings = readStartupSettings(programDir);
    session::applyStartupSettings(dm, settings);
    QApplication::setApplicationDisplayName(dm.gsystemtitle);

    TFrmMain mainWindow(dm, notifier);
    mainwindow::installCommands(mainWindow);
    TfrmSplash splash;
    notifier.setSplash(&splash);
    // login.dll could not be read: say why; the login then reports the server unreachable.
    if (!settings.loginError.isEmpty()) notifier.showerror(settings.loginError);
    for (const QString& w : settings.install.warnings)
        dm.mylog(2, w);

    std::unique_ptr<PasswordStore> passwords = makeDesktopPasswordStore();
    TfrmLogin login(dm, notifier, passwords.get());
    const AutoLogin autoLogin = autoLoginFromEnvironment();
    if (autoLogin.set) login.setAutoLogin(autoLogin.user, autoLogin.password, autoLogin.alias);
    if (login.exec() != QDialog::Accepted) return 0;

    notifier.setOwner(&mainWindow);
    QObject::connect(&mainWindow, &TFrmMain::exitConfirmed, &app, &QApplication::quit, Qt::QueuedConnection);
    mainWindow.show();
    return app.exec();
}
