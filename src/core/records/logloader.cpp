/*
 * Loads a statement's rows into a ColumnTableModel on a worker thread, page by page, and can
 * append a total row. start stops any earlier load and creates a shared Run and a
 * TCommonOpendataThread. The thread's callback converts each page on the worker, sums the total
 * field in ten-thousandths and queues the page in Pending. deliver, on the loader's thread,
 * appends the queued pages and emits pageLoaded, and finish adds the total row and emits finished.
 * Both start and stop raise m_generation, so queued calls from a replaced load do nothing.
 */
#include "records/logloader.h"

#include "mainwindow/commonloader.h"
#include "shell/decimal.h"
#include "shell/dmtwo.h"
#include "shell/titledisplay.h"

#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace records {

QString loadingText(int rows)
{
    return u"加载中：%1"_s.arg(rows);
}

QString totalText(int rows)
{
    return u"合计：%1"_s.arg(rows);
}

bool parseTenThousandths(QStringView text, qint64* out)
{
    // Reads the text with four decimal places, rounding half away from zero: "1.23456" becomes
    // 12346.
    const std::optional<qint64> v =
        shell::Decimal::parseScaled(text, 4, shell::Rounding::HalfAwayFromZero, shell::DecimalText::Loose);
    if (!v) return false;
    *out = *v;
    return true;
}

QString tenThousandthsText(qint64 value)
{
    return shell::Decimal{value, 4}.trimmed(2).toString();
}

struct LogLoader::Page
{
    std::vector<shell::ListRow> rows;
    // Set only on the first page of a load that takes its columns from the fields.
    std::optional<std::vector<int>> columns; // the first page's columns (columnsByFields)
    qint64 sum = 0;
};

// Pages waiting for the loader's thread. While one hand-over is on its way
// the worker adds to it instead of posting another, so a fast statement
// fills the list in a few large appends rather than one per page.
struct LogLoader::Pending
{
    std::mutex m;
    std::vector<Page> pages;
    // True while a deliver call is queued and has not yet taken the pages.
    bool posted = false;
};

// What the worker of one load shares with the loader.
struct LogLoader::Run
{
    quint64 generation = 0;
    std::atomic_bool stopped{false};
    // Atomic because the worker reads it when the load ends, while the loader thread stores it.
    std::atomic<mainwindow::TCommonOpendataThread*> thread{nullptr};
    LogLoadRequest request;
    const shell::ColumnTable* table = nullptr;
    shell::RowConverter converter; // worker only once started
    bool columnsSet = false;       // worker only
    Pending pending;
};

LogLoader::LogLoader(TDM_TWO& dm, QMutex& lock, QObject* parent) : QObject(parent), m_dm(dm), m_lock(lock) {}

LogLoader::~LogLoader()
{
    stop();
    waitThreads();
}

void LogLoader::start(const LogLoadRequest& request, shell::ColumnTableModel* model)
{
    // Stops any running load first, so its queued pages are dropped by generation.
    stop();
    m_model = model;
    model->clear();
    m_rows = 0;
    m_sum = 0;
    m_totalRow = false;
    m_totalField = request.totalField;
    m_loading = true;

    auto run = std::make_shared<Run>();
    run->generation = ++m_generation;
    run->request = request;
    run->table = model->table();
    // Built on the loader's thread from the model. The worker may replace it once the first page
    // shows the fields.
    run->converter = model->converter(request.fill);
    m_run = run;

    // Runs on the worker; hands plain rows to this loader's thread.
    auto proc = [this, run](int state, int count, const shell::RowSource* page) {
        // Once stop has flagged the run, the worker hands over nothing more.
        if (run->stopped) return;
        const quint64 gen = run->generation;
        // The callback treats state 1 with a page as rows to convert, and state 2 as the end of
        // the load.
        if (state == 1 && page) {
            Page out;
            const LogLoadRequest& req = run->request;
            // The first page decides the columns, and the converter is rebuilt for those tags.
            if (req.columnsByFields && !run->columnsSet && run->table) {
                std::vector<int> tags = shell::setlistcolumnsbyfields(*run->table, *page);
                run->converter = shell::RowConverter(*run->table, tags, req.fill);
                out.columns = std::move(tags);
                run->columnsSet = true;
            }
            // For example, a count of 200 with a 100-row page passes 101.
            out.rows = run->converter.convert(*page, count - page->rowCount() + 1).rows;
            // A missing total field gives -1 and skips the sum. Cells that do not parse add
            // nothing.
            const int col = req.totalField.isEmpty() ? -1 : page->columnIndex(req.totalField);
            for (int row = 0; col >= 0 && row < page->rowCount(); ++row) {
                qint64 v = 0;
                if (parseTenThousandths(page->text(row, col), &v)) out.sum += v;
            }
            std::lock_guard l(run->pending.m);
            run->pending.pages.push_back(std::move(out));
            // Posts a deliver call only when none is pending, so later pages join the queued
            // batch.
            if (!run->pending.posted) {
                run->pending.posted = true;
                QMetaObject::invokeMethod(this, [this, run] { deliver(run); }, Qt::QueuedConnection);
            }
        } else if (state == 2) {
            const mainwindow::TCommonOpendataThread* t = run->thread;
            // The failure is read on the worker and carried by value, with the run's generation,
            // into the queued finish.
            const bool failed = t && t->failed();
            QMetaObject::invokeMethod(this, [this, gen, failed] { finish(gen, failed); }, Qt::QueuedConnection);
        }
    };
    auto* thread = new mainwindow::TCommonOpendataThread(m_dm, m_lock, request.query.sql, request.query.orderBy,
                                                         request.pageSize, proc);
    run->thread = thread;
    // The thread deletes itself when done. The QPointer entries then become null and are pruned on
    // the next start.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.removeIf([](const QPointer<QThread>& t) { return t.isNull(); });
    m_threads.push_back(thread);
    thread->start();
}

bool LogLoader::stop()
{
    if (!m_run) return false;
    m_run->stopped = true;
    if (mainwindow::TCommonOpendataThread* t = m_run->thread) t->requestStop();
    m_run.reset();
    ++m_generation; // pages still on their way are dropped
    // Returns whether a load was still running.
    const bool was = m_loading;
    m_loading = false;
    return was;
}

void LogLoader::deliver(const std::shared_ptr<Run>& run)
{
    std::vector<Page> pages;
    {
        std::lock_guard l(run->pending.m);
        // Takes every queued page and clears posted under the lock, so the worker's next page
        // posts a new deliver.
        pages.swap(run->pending.pages);
        run->pending.posted = false;
    }
    // Pages of a replaced load are taken out of the queue and discarded.
    if (run->generation != m_generation || !m_model || pages.empty()) return;
    // Only the load's first page can carry columns, and it is at the front of the first batch.
    if (pages.front().columns)
        m_model->setColumns(*m_model->table(), *pages.front().columns, m_model->litreTitles());
    std::vector<int> counts;
    size_t total = 0;
    for (const Page& p : pages) {
        counts.push_back(int(p.rows.size()));
        total += p.rows.size();
    }
    std::vector<shell::ListRow> rows;
    rows.reserve(total);
    for (Page& p : pages) {
        std::move(p.rows.begin(), p.rows.end(), std::back_inserter(rows));
        m_sum += p.sum;
    }
    m_model->appendRows(std::move(rows));
    // Progress still advances page by page.
    for (int n : counts) {
        const int before = m_rows;
        m_rows += n;
        Q_EMIT pageLoaded(before, m_rows);
        // A slot connected to pageLoaded may have started another load, so no further progress is
        // reported for this one.
        if (run != m_run) return; // a slot started another load
    }
}

void LogLoader::finish(quint64 generation, bool failed)
{
    // A finish from a replaced load is ignored.
    if (generation != m_generation) return;
    m_run.reset();
    m_loading = false;
    if (!failed && !m_totalField.isEmpty() && m_rows > 0 && m_model && m_model->columnCount() > 1) {
        int col = m_model->columnOfField(m_totalField);
        // Column 0 holds the caption, so the sum goes to column 1 or later.
        if (col <= 0) col = 1; // not shown: the second column, as the list always had it
        // Builds one row from concatenated cell texts, with ends marking each cell's end. For col
        // 3 the cells are the caption, two empty cells and the sum.
        QString texts = kTotalCaption;
        std::vector<quint32> ends{quint32(texts.size())};
        for (int c = 1; c <= col; ++c) {
            if (c == col) texts += tenThousandthsText(m_sum);
            ends.push_back(quint32(texts.size()));
        }
        m_model->appendRows({shell::ListRow(texts, ends, {})});
        m_totalRow = true;
    }
    Q_EMIT finished(!failed, m_rows);
}

bool LogLoader::sort(int column, Qt::SortOrder order)
{
    // Refused while loading. The total row is taken out before sorting and put back last
    // afterwards.
    if (m_loading || !m_model) return false;
    std::optional<shell::ListRow> total;
    if (m_totalRow && m_model->rowCount() > 0) {
        total = m_model->rowAt(m_model->rowCount() - 1);
        m_model->removeRowsAt({m_model->rowCount() - 1});
    }
    m_model->sort(column, order);
    if (total) m_model->appendRows({std::move(*total)});
    return true;
}

void LogLoader::dropTotalRow()
{
    // Removes the last row only while a total row is recorded.
    if (!m_totalRow || !m_model) return;
    m_totalRow = false;
    if (m_model->rowCount() > 0) m_model->removeRowsAt({m_model->rowCount() - 1});
}

void LogLoader::waitThreads()
{
    // Waits for every thread still alive. The destructor calls this after stop.
    for (const QPointer<QThread>& t : std::as_const(m_threads))
        if (t) t->wait();
    m_threads.clear();
}

} // namespace records
