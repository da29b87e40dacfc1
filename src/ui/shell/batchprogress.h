#pragma once
// Progress of a run over many customers that the operator started after a
// question: the progress window appears only when the run begins (never over
// the question), offers "停止" (the run ends after the customer in
// progress), and steps aside for every message the run shows, so no box is
// ever hidden or blocked behind it.
//
//   uihelpers::BatchProgress progress(parentWindow, u"正在充值..."_s, notifier);
//   core::runBatch(dm, progress.notifier(), rows, [&](int done, int total) { return progress.step(done, total); });
#include "shell/notifier.h"

#include <QPointer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace uihelpers {

class BatchProgress
{
public:
    BatchProgress(QWidget* parent, QString label, Notifier& notifier);
    ~BatchProgress();

    // The run's progress: the window is made on the first call. False once
    // the operator pressed "停止".
    bool step(int done, int total);
    // Messages and questions go through here: the progress window closes first.
    Notifier& notifier() { return m_forward; }
    QProgressDialog* dialog() const { return m_dialog.get(); }
    void close();

    static QString stopText(); // "停止"

private:
    class Forward : public Notifier
    {
    public:
        Forward(BatchProgress& owner, Notifier& inner) : m_owner(owner), m_inner(inner) {}
        void showmsg(const QString& text) override;
        void showwarning(const QString& text) override;
        bool ask(const QString& text) override;
        void shownotice(const QString& text, int ms, bool animate) override;

    private:
        BatchProgress& m_owner;
        Notifier& m_inner;
    };

    QPointer<QWidget> m_parent;
    QString m_label;
    Forward m_forward;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_stopped = false;
};

} // namespace uihelpers
