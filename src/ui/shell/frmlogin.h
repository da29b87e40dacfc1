#pragma once
// The login window: operator, password and company alias; remembered
// operators in "login.cfg" and, where the desktop keychain answers, their
// passwords. The check runs on TLoginThread so the window stays responsive;
// the window cannot be closed while a check runs.
#include <QDialog>
#include <QPointer>
#include <QThread>

class TDM_TWO;
class Notifier;
class PasswordStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Runs the database part of the check. It reads no widget and shows nothing:
// the result code goes back to the window by a queued signal.
class TLoginThread : public QThread
{
    Q_OBJECT
public:
    TLoginThread(TDM_TWO& dm, QString username, QString password, QObject* parent = nullptr);

Q_SIGNALS:
    void checked(int code);

protected:
    void run() override;

private:
    TDM_TWO& m_dm;
    QString m_username;
    QString m_password;
};

class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    // `store` keeps remembered passwords (not owned; may be null: none kept).
    TfrmLogin(TDM_TWO& dm, Notifier& notifier, PasswordStore* store, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Fills the window and presses OK as soon as it is shown. The check is
    // the same as for typed input (used by the demo start-up only).
    void setAutoLogin(const QString& user, const QString& password, const QString& alias);

    bool isChecking() const { return m_thread != nullptr; }

    // Controls, for tests.
    QComboBox* userBox() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* aliasEdit() const { return m_alias; }
    QCheckBox* saveUserBox() const { return m_saveUser; }
    QCheckBox* savePasswordBox() const { return m_savePassword; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* forgetButton() const { return m_forget; }

public Q_SLOTS:
    // The OK command: starts a check unless one runs.
    void checklogin();
    void reject() override;

Q_SIGNALS:
    // A check ended (1 logged in, 0 wrong input, -1 failed statement, -2 unreachable).
    void checkFinished(int code);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void fillOperators();
    void applySelection(const QString& name);
    void readRememberedPassword();
    void forgetOperator();
    void onChecked(int code);
    void rememberOperator(const QString& user, const QString& alias, const QString& password);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QPointer<PasswordStore> m_store;
    bool m_storeAvailable = false;
    bool m_shown = false;

    QComboBox* m_user;
    QLineEdit* m_password;
    QLineEdit* m_alias;
    QCheckBox* m_saveUser;
    QCheckBox* m_savePassword;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QToolButton* m_forget;
    QLabel* m_title;

    TLoginThread* m_thread = nullptr;
    bool m_autoLogin = false;
    QString m_autoUser, m_autoPassword, m_autoAlias;
};
