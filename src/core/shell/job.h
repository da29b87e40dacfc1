#pragma once
// Long work on a thread of its own, reported on the thread that owns the job:
// progress at most a few times a second (the newest count; the last count
// always arrives before the end), then finished(). cancel() asks the work to
// stop at its next check. Destroying a job cancels it and waits for its
// worker, so the work may use whatever its owner keeps alive, and nothing is
// delivered to an owner that is gone.
//
// Most callers need one line:
//     shell::runJob(this, [=](shell::JobControl& c) { return importRows(file, c); },
//                   [this](ImportResult r) { showResult(r); });
// The work returns a plain value; `done` gets it on the owner's thread (also
// after a cancel: the value says how far the work got).
#include <QObject>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

namespace shell {

class Job;

// What the work sees on its worker thread.
class JobControl
{
public:
    bool cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    // The flag itself, for routines that take one.
    const std::atomic_bool* cancelFlag() const { return &m_cancel; }
    // Items done so far and the total when known (-1 otherwise). Cheap enough
    // to call for every row: the owner hears of it a few times a second.
    void progress(qint64 done, qint64 total = -1);

private:
    friend class Job;
    explicit JobControl(Job& job) : m_job(job) {}

    Job& m_job;
    std::atomic_bool m_cancel{false};
    QElapsedTimer m_sincePost; // worker thread only
};

class Job : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(JobControl&)>;
    // The least time between two progress signals.
    static constexpr int kProgressGapMs = 250;

    // The job belongs to the thread that creates it; `parent` must live there too.
    explicit Job(Work work, QObject* parent = nullptr);
    ~Job() override; // cancels a running job and waits for its worker

    // Starts the worker; a second call does nothing.
    void start();
    void cancel();
    bool isCancelled() const { return m_control.cancelled(); }
    // From start() until finished() has been emitted.
    bool isRunning() const { return m_running; }
    // Blocks until the worker has ended (shutdown, tests). finished() still
    // comes through the event loop.
    void wait();
    // The newest count the work reported (not throttled); safe from any thread.
    qint64 position() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    void finished();

private:
    friend class JobControl;
    void report(qint64 done, qint64 total); // worker thread
    void deliverProgress();                 // owner thread
    void end();                             // owner thread

    Work m_work;
    JobControl m_control;
    QThread* m_thread = nullptr;
    bool m_running = false;
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{-1};
    std::atomic_bool m_posted{false};
    std::atomic_bool m_reported{false};
    qint64 m_shownDone = -1, m_shownTotal = -1;
};

// Starts `work(JobControl&)` on a worker thread and calls `done(result)` on
// `owner`'s thread when it returns. The job is a child of `owner` and deletes
// itself after `done`; destroying the owner first cancels the work, waits
// for it and drops the result. The returned job may be kept (QPointer) to
// cancel it or to follow its progress.
template <typename WorkFn, typename DoneFn>
Job* runJob(QObject* owner, WorkFn work, DoneFn done)
{
    using Result = std::invoke_result_t<WorkFn&, JobControl&>;
    if constexpr (std::is_void_v<Result>) {
        auto* job = new Job(std::move(work), owner);
        QObject::connect(job, &Job::finished, job, [job, done = std::move(done)]() mutable {
            done();
            job->deleteLater();
        });
        job->start();
        return job;
    } else {
        auto result = std::make_shared<std::optional<Result>>();
        auto* job = new Job([result, work = std::move(work)](JobControl& c) mutable { result->emplace(work(c)); },
                            owner);
        QObject::connect(job, &Job::finished, job, [job, result, done = std::move(done)]() mutable {
            done(std::move(**result));
            job->deleteLater();
        });
        job->start();
        return job;
    }
}

} // namespace shell
