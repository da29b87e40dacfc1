#pragma once
// Loaders of windows other than the main window: pages of one statement
// under the common load lock, and the one long job that runs at a time.
#include "shell/rowconverter.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class TDM_TWO;

namespace mainwindow {

// Pages for windows other than the main window, under the common load lock.
// The procedure is called on the worker thread with state 0 before the first
// page, state 1 and the running count for each page (the page's rows in
// `page`), and state 2 and the total at the end; it must not touch widgets
// (hand values to the window by a queued call). The rows come in one order
// (`orderBy`), read once.
class TCommonOpendataThread : public QThread
{
    Q_OBJECT
public:
    using Proc = std::function<void(int state, int count, const shell::RowSource* page)>;
    TCommonOpendataThread(TDM_TWO& dm, QMutex& commonLock, QString sqlStr, QString orderBy, int maxCounts,
                          Proc proc, QObject* parent = nullptr);
    ~TCommonOpendataThread() override;
    void requestStop() { m_stop = true; }
    bool failed() const { return m_failed; }

    QString mSqlStr;
    int mMaxCounts;
    Proc mCommomproc;

protected:
    void run() override;

private:
    TDM_TWO& m_dm;
    QMutex& m_lock;
    QString m_orderBy;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_failed{false};
};

// Runs one long job on a worker thread (TCommonOpenThread, a shell::Job);
// only one such job runs at a time: while one runs this returns false and
// starts nothing. `done` (optional) is then called on `context`'s thread; a
// context destroyed first waits for the job and drops `done`.
bool runinthread(std::function<void()> job, QObject* context = nullptr, std::function<void()> done = {});
// Whether a runinthread job is running.
bool isThreadJobRunning();

} // namespace mainwindow
