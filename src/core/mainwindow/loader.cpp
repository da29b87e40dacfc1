#include "mainwindow/loader.h"

#include "db/connection.h"
#include "mainwindow/pagequeue.h"
#include "shell/dmtwo.h"
#include "shell/job.h"

#include <QMetaObject>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace mainwindow {

// ---------------------------------------------------------------- gate

void LoadGate::setBusy(bool busy)
{
    std::lock_guard l(m_m);
    m_busy = busy;
    m_cv.notify_all();
}

bool LoadGate::isBusy() const
{
    std::lock_guard l(m_m);
    return m_busy;
}

bool LoadGate::waitIdle(const std::atomic_bool& cancel, int checkMs) const
{
    std::unique_lock l(m_m);
    while (m_busy) {
        if (cancel) return false;
        // The wait ends on the notification; the timeout only lets a
        // cancellation through.
        m_cv.wait_for(l, std::chrono::milliseconds(checkMs));
    }
    return !cancel;
}

// ---------------------------------------------------------------- one load

namespace {

constexpr size_t kRingPages = 10;   // pages read ahead of the consumer
// Converted pages waiting for the window. The window takes them in batches
// (one view layout per batch rather than per page), so this holds a few
// batches' worth.
constexpr size_t kHandOverPages = 200;
// The least time between two batches appended to the list.
constexpr int kBatchGapMs = 40;

// Some rows of a page, in order.
class PickedRows final : public shell::RowSource
{
public:
    PickedRows(const RawPage& page, std::vector<int> rows) : m_page(page), m_rows(std::move(rows)) {}
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(QStringView name) const override { return m_page.columnIndex(name); }
    bool isNull(int row, int col) const override { return m_page.isNull(m_rows[size_t(row)], col); }
    QString text(int row, int col) const override { return m_page.text(m_rows[size_t(row)], col); }

private:
    const RawPage& m_page;
    std::vector<int> m_rows;
};

struct RingItem
{
    std::shared_ptr<RawPage> page;
    bool last = false;
    bool failed = false;
    QString error;
};

} // namespace

struct LoadRun
{
    TDM_TWO* dm = nullptr;
    std::shared_ptr<QMutex> qryLock;
    ListLoader* loader = nullptr;
    quint64 generation = 0;
    LoadRequest req;
    shell::RowConverter converter;
    // An appended load's ids already in the list, and those it added: such
    // rows are left out, so a customer is never listed twice (consumer only).
    QSet<qint64> listed;
    std::vector<int> unlistedRows(const RawPage& page)
    {
        std::vector<int> rows;
        const int idCol = page.columnIndex(req.fill.dataField);
        for (int row = 0; row < page.rowCount(); ++row) {
            const qint64 id = idCol >= 0 ? page.text(row, idCol).toLongLong() : 0;
            if (id > 0) {
                if (listed.contains(id)) continue;
                listed.insert(id);
            }
            rows.push_back(row);
        }
        return rows;
    }
    PageQueue<RingItem> ring{kRingPages};
    std::atomic_bool stop{false};
    std::shared_ptr<LoadRun> previous;

    std::mutex doneM;
    std::condition_variable doneCv;
    bool consumerDone = false;

    std::mutex outM;
    std::condition_variable outCv;
    std::deque<LoadedPage> out;
    bool posted = false;

    // The producer's connection while its statement streams (under streamM).
    std::mutex streamM;
    db::Connection* streaming = nullptr;
    unsigned long streamingId = 0;
    bool cut = false;

    // Returns the server id of a statement that was cut off and still has
    // to be killed on the server (0 when none ran).
    unsigned long requestStop()
    {
        stop = true;
        ring.abort();
        {
            std::lock_guard l(outM);
            outCv.notify_all();
        }
        std::lock_guard l(streamM);
        if (!streaming) return 0;
        // Cut under the lock: the producer cannot let go of the connection meanwhile.
        cut = true;
        streaming->abortFromOtherThread();
        return streamingId;
    }
    void waitConsumerDone()
    {
        std::unique_lock l(doneM);
        doneCv.wait(l, [&] { return consumerDone; });
    }
    void markConsumerDone()
    {
        std::lock_guard l(doneM);
        consumerDone = true;
        doneCv.notify_all();
    }
    // Hands a page to the window; false when the load was stopped.
    bool handOver(LoadedPage&& p)
    {
        std::unique_lock l(outM);
        outCv.wait(l, [&] { return stop || out.size() < kHandOverPages; });
        if (stop) return false;
        out.push_back(std::move(p));
        if (!posted) {
            posted = true;
            ListLoader* target = loader;
            const quint64 gen = generation;
            QMetaObject::invokeMethod(target, [target, gen] { target->deliverPages(gen); }, Qt::QueuedConnection);
        }
        return true;
    }
};

TOpendataThread::TOpendataThread(std::shared_ptr<LoadRun> run, QObject* parent)
    : QThread(parent), m_run(std::move(run))
{
    setObjectName(u"TOpendataThread"_s);
}

TOpendataThread::~TOpendataThread() = default;

namespace {

struct StreamCtx
{
    LoadRun* run = nullptr;
    const QStringList* columns = nullptr;
    std::shared_ptr<const ColumnNames> names;
    std::shared_ptr<RawPage> page;
    int pageSize = 50;
};

bool takeRow(void* p, char** row, unsigned long* lengths, unsigned n)
{
    auto* ctx = static_cast<StreamCtx*>(p);
    if (ctx->run->stop) return false;
    if (!ctx->names) ctx->names = std::make_shared<const ColumnNames>(*ctx->columns);
    if (!ctx->page) ctx->page = std::make_shared<RawPage>(ctx->names, ctx->pageSize);
    ctx->page->addRow(row, lengths, n);
    if (ctx->page->rowCount() >= ctx->pageSize) {
        RingItem item;
        item.page = std::move(ctx->page);
        ctx->page.reset();
        if (!ctx->run->ring.push(std::move(item))) return false;
    }
    return !ctx->run->stop;
}

} // namespace

void TOpendataThread::run()
{
    LoadRun& r = *m_run;
    RingItem last;
    last.last = true;
    {
        QMutexLocker lock(r.qryLock.get());
        // The previous load's consumer must be gone before this one reads.
        if (r.previous) {
            r.previous->waitConsumerDone();
            r.previous.reset();
        }
        if (!r.stop) {
            db::PooledConnection c = r.dm->getlongconnection();
            if (!c) {
                last.failed = true;
                last.error = u"数据库连接失败"_s;
            } else {
                // The consumer may hold the reading back for a while (ring full).
                c->exec(u"set session net_write_timeout = 600"_s);
                QString text = r.req.sql;
                if (!r.req.orderBy.isEmpty()) text += u" order by "_s + r.req.orderBy;
                QStringList columns;
                StreamCtx ctx;
                ctx.run = &r;
                ctx.columns = &columns;
                ctx.pageSize = std::max(1, r.req.pageSize);
                r.dm->touchActivity();
                bool cut = false;
                {
                    std::lock_guard l(r.streamM);
                    cut = r.stop;
                    if (!cut) {
                        r.streaming = c.get();
                        r.streamingId = c->serverThreadId();
                    }
                }
                const db::Status st = cut ? db::Status::Ok : c->stream(text, &ctx, &takeRow, &columns);
                {
                    std::lock_guard l(r.streamM);
                    r.streaming = nullptr;
                    cut = cut || r.cut;
                }
                // A stopped statement's connection is not handed on: the
                // kill meant for its query must not meet another one.
                if (cut || r.stop) c.discard();
                if (st != db::Status::Ok && !r.stop) {
                    last.failed = true;
                    last.error = c->lastError();
                    if (st == db::Status::Unreachable) {
                        c.discard(); // a lost server is not logged
                    } else {
                        r.dm->logFailedStatement(text, last.error);
                    }
                }
                last.page = std::move(ctx.page);
            }
        }
    }
    if (!r.stop) r.ring.push(std::move(last));
    r.ring.close();
}

TDealdataThread::TDealdataThread(std::shared_ptr<LoadRun> run, QObject* parent)
    : QThread(parent), m_run(std::move(run))
{
    setObjectName(u"TDealdataThread"_s);
}

TDealdataThread::~TDealdataThread() = default;

void TDealdataThread::run()
{
    LoadRun& r = *m_run;
    const bool customers = r.req.kind == ListKind::Customers;
    int number = 1;
    RingItem item;
    while (r.ring.pop(&item)) {
        LoadedPage p;
        if (item.page && item.page->rowCount() > 0) {
            // An appended load leaves out the rows already listed.
            std::optional<PickedRows> picked;
            if (!r.req.clear) picked.emplace(*item.page, r.unlistedRows(*item.page));
            const shell::RowSource& page = picked ? static_cast<const shell::RowSource&>(*picked) : *item.page;
            shell::RowBatch batch = r.converter.convert(page, number);
            number += page.rowCount();
            p.rows = std::move(batch.rows);
            if (customers) {
                const int ton = page.columnIndex(r.req.fill.tonField);
                const int lastTon = page.columnIndex(r.req.fill.lastTonField);
                for (int row = 0; row < page.rowCount(); ++row) {
                    qint64 v = 0;
                    if (ton >= 0 && parseMilli(page.text(row, ton), &v)) p.tonMilli += v;
                    if (lastTon >= 0 && parseMilli(page.text(row, lastTon), &v)) p.lastTonMilli += v;
                }
            }
        }
        p.last = item.last;
        p.failed = item.failed;
        p.error = item.error;
        if (!r.handOver(std::move(p)) || item.last) break;
    }
    r.markConsumerDone();
}

// ---------------------------------------------------------------- the loader

ListLoader::ListLoader(TDM_TWO& dm, std::shared_ptr<QMutex> qryLock, QObject* parent)
    : QObject(parent), m_dm(dm), m_qryLock(std::move(qryLock))
{
    qRegisterMetaType<mainwindow::ListKind>();
}

ListLoader::~ListLoader()
{
    stop();
    waitThreads();
}

quint64 ListLoader::startload(const LoadRequest& request, shell::ColumnTableModel* model)
{
    stop();
    auto run = std::make_shared<LoadRun>();
    run->dm = &m_dm;
    run->qryLock = m_qryLock;
    run->loader = this;
    run->generation = ++m_generation;
    run->req = request;
    run->converter = model->converter(request.fill);
    run->previous = m_last;
    m_run = run;
    m_last = run;
    m_model = model;
    m_kind = request.kind;
    m_tags = model->tags();
    m_filling = true;
    m_gate->setBusy(true);
    m_sinceAppend.invalidate(); // the first page shows at once
    if (request.clear) {
        model->clear();
        if (request.kind == ListKind::Customers) m_totals = {};
    } else {
        for (int row = 0; row < model->rowCount(); ++row) run->listed.insert(model->rowData(row));
    }
    // An appending load (query, batch query) continues the customer summary:
    // its count goes on from the rows already listed, as its sums do, so
    // count and sums describe the same rows.
    if (request.kind == ListKind::Customers) m_totals.rows = request.clear ? 0 : model->rowCount();
    else m_meterRows = 0;
    m_appended = 0;

    auto* producer = new TOpendataThread(run);
    auto* consumer = new TDealdataThread(run);
    for (QThread* t : {static_cast<QThread*>(producer), static_cast<QThread*>(consumer)}) {
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        m_threads.removeIf([](const QPointer<QThread>& p) { return p.isNull(); });
        m_threads.push_back(t);
    }
    producer->start();
    consumer->start();
    return run->generation;
}

bool ListLoader::stop()
{
    if (!m_run) return false;
    if (const unsigned long id = m_run->requestStop()) {
        // The cut socket frees the producer at once; the server learns of it
        // only when it next writes a row, so the query is also killed there,
        // from a connection of its own (an account may kill its own queries).
        TDM_TWO* dm = &m_dm;
        shell::runJob(
            this,
            [dm, id](shell::JobControl&) {
                if (db::PooledConnection c = dm->getconnection())
                    c->exec(u"KILL QUERY "_s + QString::number(id));
            },
            [] {});
    }
    m_run.reset();
    const bool was = m_filling;
    m_filling = false;
    m_gate->setBusy(false);
    return was;
}

void ListLoader::finishCurrent()
{
    m_run.reset();
    m_filling = false;
    m_gate->setBusy(false);
}

void ListLoader::deliverPages(quint64 generation)
{
    if (!m_run || m_run->generation != generation) return; // a stopped load: its pages are dropped
    std::shared_ptr<LoadRun> run = m_run;
    // Pages arriving faster than the window lays out rows are taken together.
    if (m_sinceAppend.isValid() && m_sinceAppend.elapsed() < kBatchGapMs) {
        if (!m_batchTimerPending) {
            m_batchTimerPending = true;
            QTimer::singleShot(int(kBatchGapMs - m_sinceAppend.elapsed()), this, [this, generation] {
                m_batchTimerPending = false;
                deliverPages(generation);
            });
        }
        return;
    }
    std::deque<LoadedPage> pages;
    {
        std::lock_guard l(run->outM);
        pages.swap(run->out);
        run->posted = false;
        run->outCv.notify_all();
    }
    if (pages.empty()) return;
    // The operator changed the list's columns under the load: its rows no longer fit.
    if (!m_model || m_model->tags() != m_tags) {
        stop();
        return;
    }
    const bool customers = m_kind == ListKind::Customers;
    size_t total = 0;
    std::vector<qint64> counts;
    for (const LoadedPage& p : pages) {
        total += p.rows.size();
        counts.push_back(qint64(p.rows.size()));
    }
    std::vector<shell::ListRow> rows;
    rows.reserve(total);
    for (LoadedPage& p : pages) std::move(p.rows.begin(), p.rows.end(), std::back_inserter(rows));
    if (!rows.empty()) m_model->appendRows(std::move(rows));
    m_sinceAppend.start();
    // The running summary still advances page by page.
    for (size_t k = 0; k < pages.size(); ++k) {
        const LoadedPage& p = pages[k];
        if (counts[k] > 0) {
            m_appended += counts[k];
            if (customers) {
                m_totals.rows += counts[k];
                m_totals.tonMilli += p.tonMilli;
                m_totals.lastTonMilli += p.lastTonMilli;
            } else {
                m_meterRows += counts[k];
            }
            Q_EMIT summaryChanged(m_kind, summaryText(kLoadingLead));
            Q_EMIT pageAppended(int(m_appended));
        }
        if (p.last) {
            Q_EMIT summaryChanged(m_kind, summaryText(kTotalLead));
            finishCurrent();
            Q_EMIT loadFinished(!p.failed, p.error);
            return;
        }
        if (m_run != run) return; // a slot stopped the load
    }
}

QString ListLoader::summaryText(const QString& lead) const
{
    if (m_kind == ListKind::Customers)
        return customerSummary(lead, m_totals.rows, m_totals.currentMilli(), m_totals.tonMilli, m_litres);
    return meterSummary(lead, m_meterRows);
}

void ListLoader::waitThreads()
{
    for (const QPointer<QThread>& t : std::as_const(m_threads))
        if (t) t->wait();
    m_threads.clear();
}

} // namespace mainwindow
