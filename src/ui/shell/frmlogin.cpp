/*
 * The login dialog and its worker thread. The constructor only builds widgets. showEvent does the
 * first-show setup: it reads the save flags, probes the password store asynchronously, lists the
 * remembered operators and can press OK automatically. checklogin prepares the session and starts
 * a TLoginThread, whose queued checked signal reaches onChecked; that reports a failure, or
 * remembers the operator and accepts. While m_thread is set, OK, cancel and closing are refused,
 * and the destructor waits for any thread still running.
 */
#include "shell/frmlogin.h"

#include "shell/dmtwo.h"
#include "shell/login.h"
#include "shell/notifier.h"
#include "shell/passwordstore.h"
#include "shell/strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TLoginThread::TLoginThread(TDM_TWO& dm, QString username, QString password, QObject* parent)
    : QThread(parent), m_dm(dm), m_username(std::move(username)), m_password(std::move(password))
{}

void TLoginThread::run()
{
    const int code = login::checkOperator(m_dm, m_username, m_password);
    // Overwrites the thread's own copy of the password once the check no longer needs it.
    m_password.fill(u'\0');
    // Emitted on the worker thread; the window connects it queued, so onChecked runs on the
    // user-interface thread.
    Q_EMIT checked(code);
}

TfrmLogin::TfrmLogin(TDM_TWO& dm, Notifier& notifier, PasswordStore* store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_dm(dm), m_notifier(notifier),
      m_store(store)
{
    setObjectName(u"frmLogin"_s);
    setWindowTitle(Str::text(Str::LoginCaption));
    setModal(true);

    // Banner: the program's title on the company colour.
    auto* banner = new QFrame(this);
    banner->setObjectName(u"loginBanner"_s);
    banner->setStyleSheet(u"#loginBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                          u"stop:0 #1d5fa8, stop:1 #3d8fd6); }"_s);
    auto* bl = new QHBoxLayout(banner);
    bl->setContentsMargins(18, 14, 18, 14);
    auto* icon = new QLabel(banner);
    icon->setPixmap(QApplication::windowIcon().pixmap(40, 40));
    m_title = new QLabel(m_dm.gsystemtitle, banner);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(u"color: white; font-size: 18pt; font-weight: bold;"_s);
    bl->addWidget(icon);
    bl->addSpacing(8);
    bl->addWidget(m_title, 1);

    m_user = new QComboBox(this);
    m_user->setObjectName(u"CmbUser"_s);
    m_user->setEditable(true);
    // With NoInsert a typed name is not added to the list, which holds only remembered operators.
    m_user->setInsertPolicy(QComboBox::NoInsert);
    m_user->setMinimumWidth(220);
    m_forget = new QToolButton(this);
    m_forget->setObjectName(u"BtnForget"_s);
    m_forget->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    m_forget->setToolTip(u"删除此用户默认登录"_s);
    m_forget->setAutoRaise(true);
    auto* userRow = new QHBoxLayout;
    userRow->setSpacing(2);
    userRow->addWidget(m_user, 1);
    userRow->addWidget(m_forget);

    m_password = new QLineEdit(this);
    m_password->setObjectName(u"EdtPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_alias = new QLineEdit(this);
    m_alias->setObjectName(u"EdtCompany"_s);

    m_saveUser = new QCheckBox(Str::text(Str::LoginSaveUser), this);
    m_savePassword = new QCheckBox(Str::text(Str::LoginSavePassword), this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_saveUser);
    checks->addSpacing(16);
    checks->addWidget(m_savePassword);
    checks->addStretch(1);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->addRow(Str::text(Str::LoginUser), userRow);
    form->addRow(Str::text(Str::LoginPassword), m_password);
    form->addRow(Str::text(Str::LoginCompany), m_alias);
    form->addRow(QString(), checks);

    m_ok = new QPushButton(Str::text(Str::Ok), this);
    m_ok->setObjectName(u"BtnOk"_s);
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(90);
    m_cancel = new QPushButton(Str::text(Str::Cancel), this);
    m_cancel->setObjectName(u"BtnCancel"_s);
    m_cancel->setMinimumWidth(90);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 18, 24, 18);
    body->setSpacing(14);
    body->addLayout(form);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addLayout(body);
    // SetFixedSize holds the dialog at its layout's size, in line with the fixed-size window hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &TfrmLogin::checklogin);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmLogin::reject);
    connect(m_forget, &QToolButton::clicked, this, &TfrmLogin::forgetOperator);
    // activated fires only on a user choice, not when code changes the index, so fillOperators and
    // forgetOperator call applySelection themselves.
    connect(m_user, &QComboBox::activated, this, [this](int i) { applySelection(m_user->itemText(i)); });
}

TfrmLogin::~TfrmLogin()
{
    // A check still finishing must not outlive the window that owns it.
    const QList<TLoginThread*> threads = findChildren<TLoginThread*>();
    // wait() blocks until run() returns. These threads are children of this window, and destroying
    // a QThread that still runs is fatal in Qt.
    for (TLoginThread* t : threads)
        t->wait();
}

void TfrmLogin::setAutoLogin(const QString& user, const QString& password, const QString& alias)
{
    m_autoLogin = true;
    m_autoUser = user;
    m_autoPassword = password;
    m_autoAlias = alias;
}

void TfrmLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The setup below runs on the first show only.
    if (m_shown) return;
    m_shown = true;

    const login::AutoSave save = login::autosaveFlags(login::readAutosavepass(m_dm.programDir()));
    m_saveUser->setChecked(save.user);
    m_savePassword->setChecked(save.password);
    // Disabled until the store answers; the probe callback enables it only when the store is
    // available.
    m_savePassword->setEnabled(false);
    if (m_store) {
        // The answer may come later; the QPointer makes the callback do nothing if the window is
        // gone by then.
        QPointer<TfrmLogin> self(this);
        const bool wanted = save.password;
        m_store->probe([self, wanted](bool available, const QString& reason) {
            if (!self) return;
            self->m_storeAvailable = available;
            self->m_savePassword->setEnabled(available);
            self->m_savePassword->setChecked(available && wanted);
            self->m_savePassword->setToolTip(available ? QString() : reason);
            // The operator shown before the answer came gets their password now.
            if (available && self->m_password->text().isEmpty()) self->readRememberedPassword();
        });
    } else {
        m_savePassword->setChecked(false);
        m_savePassword->setToolTip(u"本机没有可用的密码保管服务，不能保存密码"_s);
    }

    fillOperators();
    if (m_user->currentText().isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();

    if (m_autoLogin) {
        // A zero timer defers the check until the dialog has finished showing.
        QTimer::singleShot(0, this, [this] {
            m_user->setCurrentText(m_autoUser);
            m_password->setText(m_autoPassword);
            m_alias->setText(m_autoAlias);
            checklogin();
        });
    }
}

void TfrmLogin::fillOperators()
{
    const login::LoginMemory memory(m_dm.programDir());
    m_user->clear();
    m_user->addItems(memory.operatorsNewestFirst());
    if (m_user->count() > 0) {
        m_user->setCurrentIndex(0);
        applySelection(m_user->itemText(0));
    }
}

void TfrmLogin::applySelection(const QString& name)
{
    const login::LoginMemory memory(m_dm.programDir());
    const QString alias = memory.aliasOf(name);
    m_alias->setText(alias);
    // Cleared first, so a previous operator's password never stays beside a new name; the store
    // may fill it in again asynchronously.
    m_password->clear();
    readRememberedPassword();
}

void TfrmLogin::readRememberedPassword()
{
    if (!m_store || !m_storeAvailable) return;
    const QString name = m_user->currentText().trimmed();
    const login::LoginMemory memory(m_dm.programDir());
    // Only a remembered operator has a stored password to look up.
    if (name.isEmpty() || !memory.contains(name)) return;
    QPointer<TfrmLogin> self(this);
    m_store->read(login::keychainKey(name, memory.aliasOf(name)),
                  [self, name](bool found, const QString& password) {
                      // The operator may have picked someone else in the meantime.
                      if (!self || !found || self->m_user->currentText().trimmed() != name) return;
                      self->m_password->setText(password);
                  });
}

void TfrmLogin::forgetOperator()
{
    const QString name = m_user->currentText().trimmed();
    // Only a name found in the list can be forgotten; a newly typed name does nothing.
    const int index = m_user->findText(name);
    if (index < 0) return;
    login::LoginMemory memory(m_dm.programDir());
    const QString alias = memory.aliasOf(name);
    // On failure nothing else changes: the keychain entry and the list item both stay.
    if (!memory.forget(name)) {
        m_notifier.showmsg(memory.errorString());
        return;
    }
    // The key uses the alias read before forget, because it may no longer be known afterwards.
    if (m_store && m_storeAvailable) m_store->remove(login::keychainKey(name, alias));
    m_user->removeItem(index);
    if (m_user->count() > 0) {
        m_user->setCurrentIndex(0);
        applySelection(m_user->itemText(0));
    } else {
        m_user->setCurrentText(QString());
        m_password->clear();
        m_alias->clear();
    }
}

void TfrmLogin::checklogin()
{
    // Guards against a second press, such as Enter or the automatic login, while a check runs.
    if (m_thread) return;
    m_ok->setEnabled(false);
    const QString user = m_user->currentText().trimmed();
    const QString password = m_password->text();
    // A failure here goes through onChecked as wrong input, so the message, re-enabling and
    // checkFinished match those of a failed check.
    if (!login::prepareSession(m_dm, m_alias->text())) {
        // A company alias that is not a plain name cannot name a company.
        onChecked(login::kWrong);
        return;
    }
    // An animated notice of up to 20 s; onChecked clears it with an empty text and duration 0.
    m_notifier.shownotice(u"系统连接中"_s, 20000, true);
    m_thread = new TLoginThread(m_dm, user, password, this);
    connect(m_thread, &TLoginThread::checked, this, &TfrmLogin::onChecked, Qt::QueuedConnection);
    // The thread deletes itself once finished; m_thread is cleared in onChecked, which the queued
    // checked signal reaches.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

void TfrmLogin::onChecked(int code)
{
    // Cleared first, so OK, cancel and close work again.
    m_thread = nullptr;
    m_notifier.shownotice(QString(), 0, false);
    // Codes 0 and below are failures. The password is selected so the operator can type over it.
    if (code <= 0) {
        m_notifier.showmsg(login::failureText(code));
        m_ok->setEnabled(true);
        m_password->setFocus();
        m_password->selectAll();
        Q_EMIT checkFinished(code);
        return;
    }
    rememberOperator(m_user->currentText().trimmed(), m_alias->text(), m_password->text());
    Q_EMIT checkFinished(code);
    accept();
}

void TfrmLogin::rememberOperator(const QString& user, const QString& alias, const QString& password)
{
    // Nothing is saved unless the save-user box is checked. Otherwise the operator is remembered,
    // and the password is written or its old entry removed, following the save-password box.
    if (!m_saveUser->isChecked()) return;
    login::LoginMemory memory(m_dm.programDir());
    if (!memory.remember(user, alias)) {
        // A write failure is only logged; the login itself still succeeds.
        m_dm.mylog(2, u"login.cfg: "_s + memory.errorString());
        return;
    }
    if (!m_store || !m_storeAvailable) return;
    const QString key = login::keychainKey(user, alias);
    if (m_savePassword->isChecked())
        m_store->write(key, password);
    else
        m_store->remove(key);
}

void TfrmLogin::reject()
{
    if (m_thread) return; // a check is running
    QDialog::reject();
}

void TfrmLogin::closeEvent(QCloseEvent* e)
{
    if (m_thread) {
        // Closing from the window frame is ignored during a check, just like cancel.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
