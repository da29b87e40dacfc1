// The login window: remembered operators and passwords, the check boxes from
// base.cfg, and the check running on its worker thread while the window
// waits and refuses to close.
#include "shell/dmtwo.h"
#include "shell/frmlogin.h"
#include "shell/inifile.h"
#include "shell/passwordstore.h"
#include "support/recordingnotifier.h"
#include "support/company.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// In-memory password store. probe and read answer at once through their callbacks. read succeeds
// only while the store is available and the key is present. write and remove ignore availability.
class FakeStore : public PasswordStore
{
public:
    bool available = true;
    QHash<QString, QString> saved;

    void probe(ProbeFn done) override { done(available, available ? QString() : u"没有密码保管服务"_s); }
    void read(const QString& key, ReadFn done) override
    {
        if (available && saved.contains(key))
            done(true, saved.value(key));
        else
            done(false, {});
    }
    void write(const QString& key, const QString& password) override { saved.insert(key, password); }
    void remove(const QString& key) override { saved.remove(key); }
};

// Truncates any earlier content. An assertion failure returns only from this helper, not from the
// calling test.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Item texts of the combo box, in display order.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class LoginWindow : public ::testing::Test
{
protected:
    // A new session rooted in the test's own temporary folder, so base.cfg and login.cfg written
    // there affect only this test.
    void SetUp() override
    {
        dm = std::make_unique<TDM_TWO>(dir.path());
        testdb::setLoginDll(*dm);
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier notifier;
    FakeStore store;
};

TEST_F(LoginWindow, AutosavepassChecksTheBoxes)
{
    struct Case
    {
        int value;
        bool user, password;
    };
    // autosavepass 1 ticks only the user box, 2 ticks neither and 3 ticks both. Each case rewrites
    // base.cfg and builds a new window.
    for (const Case c : {Case{1, true, false}, Case{2, false, false}, Case{3, true, true}}) {
        writeFile(file(u"base.cfg"_s), u"[baserec]\r\nautosavepass=%1\r\n"_s.arg(c.value));
        TfrmLogin w(*dm, notifier, &store);
        w.show();
        EXPECT_EQ(w.saveUserBox()->isChecked(), c.user) << c.value;
        EXPECT_EQ(w.savePasswordBox()->isChecked(), c.password) << c.value;
        EXPECT_TRUE(w.savePasswordBox()->isEnabled());
    }

    // Without a keychain the password cannot be remembered, and the box says why.
    store.available = false;
    // base.cfg still holds 3 from the last case, so the user box stays ticked. The password box is
    // unticked and disabled because the store reports it is not available.
    TfrmLogin w(*dm, notifier, &store);
    w.show();
    EXPECT_TRUE(w.saveUserBox()->isChecked());
    EXPECT_FALSE(w.savePasswordBox()->isChecked());
    EXPECT_FALSE(w.savePasswordBox()->isEnabled());
    EXPECT_FALSE(w.savePasswordBox()->toolTip().isEmpty());
}

TEST_F(LoginWindow, RememberedOperatorsNewestFirstAndForgotten)
{
    writeFile(file(u"login.cfg"_s),
              u"[alice]\r\nAlias=a1\r\n\r\n[bob]\r\nAlias=b1\r\n\r\n[carol]\r\nAlias=c1\r\n"_s);
    // Stored passwords are keyed as name@alias, so carol's key is carol@c1. alice has no entry, so
    // her password field stays empty.
    store.saved.insert(u"carol@c1"_s, u"pwC"_s);
    store.saved.insert(u"bob@b1"_s, u"pwB"_s);

    TfrmLogin w(*dm, notifier, &store);
    w.show();
    // The sections are alice, bob, carol in the file, and the list shows them reversed. The last
    // section comes first and is selected, with its alias and password filled in.
    EXPECT_EQ(items(w.userBox()), (QStringList{u"carol"_s, u"bob"_s, u"alice"_s}));
    EXPECT_EQ(w.userBox()->currentText(), u"carol"_s);
    EXPECT_EQ(w.aliasEdit()->text(), u"c1"_s);
    EXPECT_EQ(w.passwordEdit()->text(), u"pwC"_s);

    w.userBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it to run the window's fill-in
    // for that entry.
    Q_EMIT w.userBox()->activated(1);
    EXPECT_EQ(w.aliasEdit()->text(), u"b1"_s);
    EXPECT_EQ(w.passwordEdit()->text(), u"pwB"_s);
    w.userBox()->setCurrentIndex(2);
    Q_EMIT w.userBox()->activated(2);
    EXPECT_EQ(w.aliasEdit()->text(), u"a1"_s);
    EXPECT_TRUE(w.passwordEdit()->text().isEmpty());

    // Forgetting bob removes his section and his password; the first entry is selected.
    w.userBox()->setCurrentIndex(1);
    w.forgetButton()->click();
    // Bob's section is gone from the file and the store. The list falls back to its first entry,
    // carol, and refills her password.
    EXPECT_EQ(IniFile(file(u"login.cfg"_s)).sections(), (QStringList{u"alice"_s, u"carol"_s}));
    EXPECT_EQ(items(w.userBox()), (QStringList{u"carol"_s, u"alice"_s}));
    EXPECT_EQ(w.userBox()->currentText(), u"carol"_s);
    EXPECT_EQ(w.passwordEdit()->text(), u"pwC"_s);
    EXPECT_FALSE(store.saved.contains(u"bob@b1"_s));

    // A name that is not remembered: nothing happens.
    w.userBox()->setCurrentText(u"dave"_s);
    // dave has no section, so the file keeps both sections.
    w.forgetButton()->click();
    EXPECT_EQ(IniFile(file(u"login.cfg"_s)).sections().size(), 2);
}

TEST_F(LoginWindow, CheckRunsOnItsThreadAndFailsBack)
{
    // The port is taken from a listener that is then closed, so nothing answers there and the
    // check's connection fails.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    dm->strport = QString::number(probe.serverPort());
    probe.close();

    TfrmLogin w(*dm, notifier, &store);
    w.show();
    w.userBox()->setCurrentText(u"admin"_s);
    w.passwordEdit()->setText(u"admin123"_s);
    w.aliasEdit()->setText(u"uilogin"_s);
    QSignalSpy finished(&w, &TfrmLogin::checkFinished);

    w.okButton()->click();
    EXPECT_TRUE(w.isChecking());
    EXPECT_FALSE(w.okButton()->isEnabled());
    // The window cannot be closed while the check runs.
    w.reject();
    w.close();
    EXPECT_TRUE(w.isVisible());
    // The second click while checking starts nothing: only one checkFinished comes before the wait
    // ends.
    w.okButton()->click(); // a second press starts nothing

    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.count(), 1);
    // -2 is the result the window reports when the server cannot be reached. The window stays open
    // and the OK button is enabled again.
    EXPECT_EQ(finished.first().first().toInt(), -2);
    EXPECT_FALSE(w.isChecking());
    EXPECT_TRUE(w.okButton()->isEnabled());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(notifier.messages, QStringList{u"服务器连接不上，请确认网络正常！"_s});

    // A company alias that is no plain name is refused at once.
    notifier.messages.clear();
    w.aliasEdit()->setText(u"uilogin; drop"_s);
    w.okButton()->click();
    EXPECT_EQ(notifier.messages, QStringList{u"用户或密码输入不正确！"_s});
    EXPECT_TRUE(w.okButton()->isEnabled());
    // The refusal still emits checkFinished, which raises the count to 2, but it sends no
    // connection message.
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(LoginWindow, SuccessfulLoginIsRemembered)
{
    const testsupport::Company company = testsupport::Company::ofCurrentSuite();
    QString err;
    ASSERT_TRUE(company.install({u"--demo"_s, u"--customers"_s, u"20"_s}, &err)) << err.toStdString();
    writeFile(file(u"base.cfg"_s), u"[baserec]\r\nautosavepass=3\r\n"_s);
    // The admin section has an old alias and a password key in the file.
    writeFile(file(u"login.cfg"_s), u"[admin]\r\nAlias=old\r\npassword=0A1B\r\n\r\n[bob]\r\nAlias=b1\r\n"_s);

    TfrmLogin w(*dm, notifier, &store);
    w.show();
    QSignalSpy finished(&w, &TfrmLogin::checkFinished);
    // The name has spaces around it; afterwards the file holds the section admin.
    w.userBox()->setCurrentText(u" admin "_s);
    w.aliasEdit()->setText(company.alias());

    w.passwordEdit()->setText(u"wrong"_s);
    w.okButton()->click();
    ASSERT_TRUE(finished.wait(20000));
    // A wrong password gives result 0 and a message, and OK is enabled again. The right one gives
    // 1 and accepts the dialog.
    EXPECT_EQ(finished.last().first().toInt(), 0);
    EXPECT_EQ(notifier.messages, QStringList{u"用户或密码输入不正确！"_s});
    EXPECT_TRUE(w.okButton()->isEnabled());

    w.passwordEdit()->setText(u"admin123"_s);
    w.okButton()->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.last().first().toInt(), 1);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(dm->globalusername, u"管理员"_s);

    // The operator moved to the end with the new alias; the old password entry is gone.
    const IniFile cfg(file(u"login.cfg"_s));
    // admin's section now comes after bob's, holds the new alias and no longer has the password
    // key. The password sits in the store under admin@ plus the alias.
    EXPECT_EQ(cfg.sections(), (QStringList{u"bob"_s, u"admin"_s}));
    EXPECT_EQ(cfg.value(u"admin"_s, u"Alias"_s), company.alias());
    EXPECT_FALSE(cfg.hasKey(u"admin"_s, u"password"_s));
    EXPECT_EQ(store.saved.value(u"admin@"_s + company.alias()), u"admin123"_s);
}

} // namespace
