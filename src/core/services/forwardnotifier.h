#pragma once
// A Notifier for work on a worker thread: each message or question is carried
// out by the owner's notifier on the thread `home` lives on, and the worker
// waits until the operator has closed the box, as a walk on the
// user-interface thread would. On `home`'s own thread it calls straight through.
#include "shell/notifier.h"

#include <QObject>
#include <QPointer>
#include <QThread>

namespace services {

class ForwardNotifier : public Notifier
{
public:
    ForwardNotifier(Notifier& target, QObject* home) : m_target(target), m_home(home) {}

    void showmsg(const QString& text) override
    {
        run([&] { m_target.showmsg(text); });
    }
    void showwarning(const QString& text) override
    {
        run([&] { m_target.showwarning(text); });
    }
    bool ask(const QString& text) override
    {
        bool yes = false;
        run([&] { yes = m_target.ask(text); });
        return yes;
    }
    void shownotice(const QString& text, int ms, bool animate) override
    {
        run([&] { m_target.shownotice(text, ms, animate); });
    }
    std::optional<QString> inputText(const QString& prompt, const QString& initial) override
    {
        std::optional<QString> typed;
        run([&] { typed = m_target.inputText(prompt, initial); });
        return typed;
    }

private:
    template <typename F> void run(F f)
    {
        QObject* home = m_home.data();
        if (!home) return; // the window has gone: nobody to tell
        if (home->thread() == QThread::currentThread())
            f();
        else
            QMetaObject::invokeMethod(home, f, Qt::BlockingQueuedConnection);
    }

    Notifier& m_target;
    QPointer<QObject> m_home;
};

} // namespace services
