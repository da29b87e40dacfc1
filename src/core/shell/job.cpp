#include "shell/job.h"

#include <QThread>

namespace shell {

void JobControl::progress(qint64 done, qint64 total)
{
    m_job.report(done, total);
}

Job::Job(Work work, QObject* parent) : QObject(parent), m_work(std::move(work)), m_control(*this) {}

Job::~Job()
{
    if (m_thread) {
        m_control.m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void Job::start()
{
    if (m_thread) return;
    m_running = true;
    m_thread = QThread::create([this] { m_work(m_control); });
    // Queued: the end is handled on the owner's thread, after the worker's last report.
    connect(m_thread, &QThread::finished, this, &Job::end, Qt::QueuedConnection);
    m_thread->start();
}

void Job::cancel()
{
    m_control.m_cancel = true;
}

void Job::wait()
{
    if (m_thread) m_thread->wait();
}

void Job::report(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    m_reported = true;
    // One update in flight at a time, and none sooner than the gap after the
    // previous one; the first goes at once. The owner reads the newest count
    // when the update arrives, so nothing is lost by skipping.
    if (m_posted.load()) return;
    if (m_control.m_sincePost.isValid() && m_control.m_sincePost.elapsed() < kProgressGapMs) return;
    m_control.m_sincePost.start();
    m_posted = true;
    QMetaObject::invokeMethod(this, &Job::deliverProgress, Qt::QueuedConnection);
}

void Job::deliverProgress()
{
    m_posted = false;
    const qint64 done = m_done.load();
    const qint64 total = m_total.load();
    if (done == m_shownDone && total == m_shownTotal) return;
    m_shownDone = done;
    m_shownTotal = total;
    Q_EMIT progress(done, total);
}

void Job::end()
{
    // The last count, if the throttle held it back.
    if (m_reported.load()) deliverProgress();
    m_running = false;
    Q_EMIT finished();
}

} // namespace shell
