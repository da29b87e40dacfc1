// The background job: results on the owner's thread, throttled progress that
// still ends on the last count, cancelling, and an owner destroyed while
// the work runs.
#include "shell/job.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace shell;

TEST(Job, ResultArrivesOnTheOwnersThread)
{
    QObject owner;
    QThread* worker = nullptr;
    QThread* deliveredOn = nullptr;
    int result = 0;
    bool done = false;
    QPointer<Job> job = runJob(
        &owner,
        [&worker](JobControl&) {
            worker = QThread::currentThread();
            return 42;
        },
        [&](int r) {
            deliveredOn = QThread::currentThread();
            result = r;
            done = true;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(deliveredOn, owner.thread());
    EXPECT_NE(worker, owner.thread());
    // A one-line job cleans up after itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isNull(); }, 10000));
}

TEST(Job, ProgressIsThrottledAndEndsOnTheLastCount)
{
    constexpr qint64 kRows = 4000;
    qint64 workMs = 0;
    Job job([&workMs](JobControl& c) {
        QElapsedTimer t;
        t.start();
        // Far more reports than anyone could read: about a second of rows.
        for (qint64 i = 1; i <= kRows; ++i) {
            c.progress(i, kRows);
            if (i % 8 == 0) QThread::usleep(2000);
        }
        workMs = t.elapsed();
    });
    QSignalSpy progress(&job, &Job::progress);
    QSignalSpy finished(&job, &Job::finished);
    job.start();
    EXPECT_TRUE(job.isRunning());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(job.isRunning());
    ASSERT_GE(progress.size(), 2);
    // One update at once, then at most one per gap, and the last count at the end.
    EXPECT_LE(progress.size(), workMs / Job::kProgressGapMs + 2) << workMs << " ms";
    qint64 previous = 0;
    for (const QList<QVariant>& args : progress) {
        EXPECT_GT(args.at(0).toLongLong(), previous);
        previous = args.at(0).toLongLong();
        EXPECT_EQ(args.at(1).toLongLong(), kRows);
    }
    EXPECT_EQ(previous, kRows);
    EXPECT_EQ(job.position(), kRows);
}

TEST(Job, CancelStopsTheWorkAndStillDeliversWhatItGot)
{
    QObject owner;
    std::optional<int> got;
    Job* job = runJob(
        &owner,
        [](JobControl& c) {
            int rounds = 0;
            while (!c.cancelled()) {
                ++rounds;
                QThread::msleep(2);
            }
            return rounds;
        },
        [&got](int rounds) { got = rounds; });
    QThread::msleep(20);
    job->cancel();
    EXPECT_TRUE(job->isCancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10000));
    EXPECT_GT(*got, 0);

    // Cancelled before it starts: the work sees it at its first check.
    Job early([](JobControl& c) { EXPECT_TRUE(c.cancelled()); });
    early.cancel();
    early.start();
    early.wait();
}

TEST(Job, DestroyingTheOwnerWaitsForTheWorkAndDropsTheResult)
{
    std::atomic_bool workEnded{false};
    std::atomic_bool started{false};
    bool delivered = false;
    auto owner = std::make_unique<QObject>();
    runJob(
        owner.get(),
        [&](JobControl& c) {
            started = true;
            while (!c.cancelled()) QThread::msleep(1);
            QThread::msleep(50); // still busy after the cancel: the owner must wait
            workEnded = true;
        },
        [&delivered] { delivered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 10000));
    owner.reset();
    EXPECT_TRUE(workEnded);
    QTest::qWait(50);
    EXPECT_FALSE(delivered);
}
