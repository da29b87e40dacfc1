/*
 * The desktop notifier builds every box on the user-interface thread, even when called from a
 * worker, which then blocks until the box closes. Each box is owned by the set window while it is
 * visible, otherwise by the active window. Notices are handed to the splash box, and are dropped
 * when none is set.
 */
#include "shell/desktopnotifier.h"

#include "shell/frmsplash.h"
#include "shell/strings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QInputDialog>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Message boxes belong to the user-interface thread. A caller on another
// thread waits while the box is shown there.
template <typename Fn> void onUiThread(Fn&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // BlockingQueuedConnection makes the caller wait until fn has run on the application thread,
    // so lambdas that capture locals by reference stay valid.
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, Str::text(Str::SystemPrompt), text, QMessageBox::NoButton, owner);
    // Plain text, so the message is shown literally and never taken as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(Str::text(Str::Ok), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // OK is both the default and the escape button, so Enter and Escape both close the box.
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

QWidget* DesktopNotifier::owner() const
{
    if (m_owner && m_owner->isVisible()) return m_owner;
    return QApplication::activeWindow();
}

void DesktopNotifier::showmsg(const QString& text)
{
    onUiThread([&] { showBox(owner(), QMessageBox::Information, text); });
}

void DesktopNotifier::showerror(const QString& text)
{
    onUiThread([&] { showBox(owner(), QMessageBox::Critical, text); });
}

void DesktopNotifier::showwarning(const QString& text)
{
    onUiThread([&] { showBox(owner(), QMessageBox::Warning, text); });
}

std::optional<QString> DesktopNotifier::inputText(const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(owner(), u"输入框"_s, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

bool DesktopNotifier::ask(const QString& text)
{
    bool yes = false;
    onUiThread([&] {
        QMessageBox box(QMessageBox::Question, u"询问"_s, text, QMessageBox::NoButton, owner());
        box.setTextFormat(Qt::PlainText);
        QPushButton* y = box.addButton(u"是"_s, QMessageBox::YesRole);
        QPushButton* n = box.addButton(u"否"_s, QMessageBox::NoRole);
        // 否 is both the default and the escape button, so Enter, Escape or closing the box all
        // answer no; only a click on 是 gives true.
        box.setDefaultButton(n);
        box.setEscapeButton(n);
        box.exec();
        yes = box.clickedButton() == y;
    });
    return yes;
}

void DesktopNotifier::shownotice(const QString& text, int ms, bool animate)
{
    onUiThread([&] {
        if (m_splash) m_splash->shownotice(text, ms, animate);
    });
}
