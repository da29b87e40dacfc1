/*
 * Runs one SQL statement on a worker thread under a shared lock, cutting the streamed rows into
 * pages of mMaxCounts rows and passing each page to the procedure, and keeps one global flag so
 * only one runinthread job runs at a time. run() takes the lock, reports state 0, streams through
 * takeCommonRow (which fills a page and flushes it when full), flushes the rest and reports state
 * 2. Stopping is an atomic flag that the row callback checks on every row.
 */
#include "mainwindow/commonloader.h"

#include "db/connection.h"
#include "mainwindow/pagequeue.h"
#include "shell/dmtwo.h"
#include "shell/job.h"

using namespace Qt::StringLiterals;

namespace mainwindow {

TCommonOpendataThread::TCommonOpendataThread(TDM_TWO& dm, QMutex& commonLock, QString sqlStr, QString orderBy,
                                             int maxCounts, Proc proc, QObject* parent)
    : QThread(parent), mSqlStr(std::move(sqlStr)), mMaxCounts(std::max(1, maxCounts)), mCommomproc(std::move(proc)),
      m_dm(dm), m_lock(commonLock), m_orderBy(std::move(orderBy))
{
    setObjectName(u"TCommonOpendataThread"_s);
}

TCommonOpendataThread::~TCommonOpendataThread()
{
    // The flag makes the row callback return false on its next row, so wait() does not sit out the
    // whole result.
    m_stop = true;
    wait();
}

namespace {

struct CommonCtx
{
    TCommonOpendataThread* self = nullptr;
    const std::atomic_bool* stop = nullptr;
    const QStringList* columns = nullptr;
    std::shared_ptr<const ColumnNames> names;
    std::unique_ptr<RawPage> page;
    int pageSize = 50;
    int count = 0;
};

void flushCommon(CommonCtx& ctx)
{
    // The count is a running total: pages of 50, 50 and 7 rows report 50, 100 and 107; the page is
    // freed once the procedure returns.
    if (!ctx.page || ctx.page->rowCount() == 0) return;
    ctx.count += ctx.page->rowCount();
    if (ctx.self->mCommomproc) ctx.self->mCommomproc(1, ctx.count, ctx.page.get());
    ctx.page.reset();
}

bool takeCommonRow(void* p, char** row, unsigned long* lengths, unsigned n)
{
    auto* ctx = static_cast<CommonCtx*>(p);
    if (*ctx->stop) return false;
    // The column names are built once, on the first row, after stream has filled the column list.
    if (!ctx->names) ctx->names = std::make_shared<const ColumnNames>(*ctx->columns);
    if (!ctx->page) ctx->page = std::make_unique<RawPage>(ctx->names, ctx->pageSize);
    ctx->page->addRow(row, lengths, n);
    if (ctx->page->rowCount() >= ctx->pageSize) flushCommon(*ctx);
    return !*ctx->stop;
}

} // namespace

void TCommonOpendataThread::run()
{
    QMutexLocker lock(&m_lock);
    if (mCommomproc) mCommomproc(0, 0, nullptr);
    CommonCtx ctx;
    ctx.self = this;
    ctx.stop = &m_stop;
    ctx.pageSize = mMaxCounts;
    db::PooledConnection c = m_dm.getlongconnection();
    if (!c) {
        m_failed = true;
    } else {
        QString text = mSqlStr;
        if (!m_orderBy.isEmpty()) text += u" order by "_s + m_orderBy;
        QStringList columns;
        ctx.columns = &columns;
        const db::Status st = c->stream(text, &ctx, &takeCommonRow, &columns);
        // A statement ended by a stop is not reported as failed.
        if (st != db::Status::Ok && !m_stop) {
            m_failed = true;
            if (st == db::Status::Unreachable)
                c.discard();
            else
                m_dm.logFailedStatement(text, c->lastError());
        }
        // A stopped load drops its partial last page.
        if (!m_stop) flushCommon(ctx);
    }
    // State 2 is sent on success, failure and stop alike.
    if (mCommomproc) mCommomproc(2, ctx.count, nullptr);
}

namespace {

std::atomic_bool g_jobRunning{false};

} // namespace

bool runinthread(std::function<void()> job, QObject* context, std::function<void()> done)
{
    bool expected = false;
    // Only the caller that turns the flag from false to true starts a job; a racing second caller
    // gets false.
    if (!g_jobRunning.compare_exchange_strong(expected, true)) return false;
    shell::runJob(
        context,
        [job = std::move(job)](shell::JobControl&) {
            QThread::currentThread()->setObjectName(u"TCommonOpenThread"_s);
            if (job) job();
            // The flag is cleared on the worker before done runs.
            g_jobRunning = false;
        },
        [done = std::move(done)] {
            if (done) done();
        });
    return true;
}

bool isThreadJobRunning()
{
    return g_jobRunning;
}

} // namespace mainwindow
