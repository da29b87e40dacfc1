#pragma once
// Loading the main window's long lists while the operator keeps working.
//
// A load runs on two worker threads and ends on the user-interface thread:
// the producer (TOpendataThread) runs the list's statement once, in one fixed
// order, reads it row by row and cuts it into pages of `globalmaxreadcount`
// rows, which it puts into a ring of ten pages; the consumer (TDealdataThread)
// turns each page into list rows and their reading sums and hands it to the
// user-interface thread, which appends it to the model and writes the running
// summary. Reading one ordered result costs linear time and cannot skip or
// repeat a row when data change between pages, which deep "limit offset,count"
// pages over an unordered statement do.
//
// Every load has its own ring and hand-over; a stopped load's pages are
// dropped, and a new producer starts reading only after the previous
// producer has released the load lock and the previous consumer has ended, so
// rows of two loads never mix.
#include "shell/columnmodel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TDM_TWO;

namespace mainwindow {

// ---------------------------------------------------------------- sums and summaries

// A decimal text as thousandths, exactly (digits beyond the third decimal are
// rounded half away from zero). False for an empty text or one that is no number.
bool parseMilli(QStringView text, qint64* out);
// The whole units of a thousandths sum, rounded half away from zero.
qint64 wholeUnits(qint64 milli);

// Running totals of the customer list. Readings are summed exactly as
// thousandths of a ton (a litre is a thousandth of a ton).
struct LoadTotals
{
    qint64 rows = 0;         // rows appended by this load
    qint64 tonMilli = 0;     // Σ ton
    qint64 lastTonMilli = 0; // Σ last_ton
    qint64 currentMilli() const { return tonMilli - lastTonMilli; }
};

// lead + "：%d用户,本周期用水:%d吨,累计用水:%d吨" (litres: 升, figures in litres).
QString customerSummary(const QString& lead, qint64 rows, qint64 currentMilli, qint64 totalMilli, bool litres);
// lead + "：%d水表".
QString meterSummary(const QString& lead, qint64 rows);
inline const QString kLoadingLead = QStringLiteral("加载中");
inline const QString kTotalLead = QStringLiteral("合计");
// Shown when an operator action would disturb a running load.
inline const QString kLoadingRefuse = QStringLiteral("加载中，请稍后刷新!");

// ---------------------------------------------------------------- pages

// Column names of a result, found case-insensitively as the database does.
struct ColumnNames
{
    explicit ColumnNames(QStringList names);
    QStringList names;
    QHash<QString, int> index; // lower-case name -> position
    int indexOf(QStringView name) const;
};

// One page of rows as the server sent them: the cells' bytes back to back.
class RawPage final : public shell::RowSource
{
public:
    explicit RawPage(std::shared_ptr<const ColumnNames> columns, int reserveRows = 0);
    void addRow(char** row, const unsigned long* lengths, unsigned columns);

    int rowCount() const override { return m_rows; }
    int columnIndex(QStringView name) const override { return m_cols ? m_cols->indexOf(name) : -1; }
    bool isNull(int row, int col) const override;
    QString text(int row, int col) const override;
    QByteArrayView bytes(int row, int col) const;
    const ColumnNames* columns() const { return m_cols.get(); }

private:
    std::shared_ptr<const ColumnNames> m_cols;
    int m_width = 0;
    int m_rows = 0;
    QByteArray m_data;
    std::vector<qint32> m_start; // per cell; -1 for NULL
    std::vector<qint32> m_len;
};

// A bounded queue of pages between two threads. push waits while it is full,
// pop while it is empty; both give up once the queue is aborted.
template <typename T>
class PageQueue
{
public:
    explicit PageQueue(size_t capacity) : m_cap(capacity) {}
    bool push(T&& v)
    {
        std::unique_lock l(m_m);
        m_cv.wait(l, [&] { return m_abort || m_q.size() < m_cap; });
        if (m_abort) return false;
        m_q.push_back(std::move(v));
        m_cv.notify_all();
        return true;
    }
    // False when aborted, or closed and drained.
    bool pop(T* out)
    {
        std::unique_lock l(m_m);
        m_cv.wait(l, [&] { return m_abort || m_closed || !m_q.empty(); });
        if (m_abort || m_q.empty()) return false;
        *out = std::move(m_q.front());
        m_q.pop_front();
        m_cv.notify_all();
        return true;
    }
    void close()
    {
        std::lock_guard l(m_m);
        m_closed = true;
        m_cv.notify_all();
    }
    void abort()
    {
        std::lock_guard l(m_m);
        m_abort = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    std::deque<T> m_q;
    size_t m_cap;
    bool m_closed = false;
    bool m_abort = false;
};

// ---------------------------------------------------------------- a load

enum class ListKind : quint8 {
    Customers, // customer list: reading sums, summary in panel 3
    Meters,    // hub and collector meter lists: row counts, summary in panel 2
};

struct LoadRequest
{
    QString sql;          // the trigger's statement, without order or limit
    QString orderBy;      // the key that fixes the row order ("id"); program text only
    bool clear = true;
    ListKind kind = ListKind::Customers;
    int pageSize = 50;
    shell::FillOptions fill;
};

// One page as the consumer hands it to the user-interface thread.
struct LoadedPage
{
    std::vector<shell::ListRow> rows;
    qint64 tonMilli = 0;
    qint64 lastTonMilli = 0;
    bool last = false;   // the end of the load (the page may be empty)
    bool failed = false; // the statement failed or the connection broke
    QString error;
};

// Signalled when no load runs, for the ones that must wait for a load's end
// (the location thread) without polling.
class LoadGate
{
public:
    void setBusy(bool busy);
    bool isBusy() const;
    // Waits until no load runs; false when `cancel` became true first.
    bool waitIdle(const std::atomic_bool& cancel, int checkMs = 200) const;

private:
    mutable std::mutex m_m;
    mutable std::condition_variable m_cv;
    bool m_busy = false;
};

struct LoadRun; // shared by the threads of one load

class TOpendataThread : public QThread
{
    Q_OBJECT
public:
    TOpendataThread(std::shared_ptr<LoadRun> run, QObject* parent = nullptr);
    ~TOpendataThread() override;

protected:
    void run() override;

private:
    std::shared_ptr<LoadRun> m_run;
};

class TDealdataThread : public QThread
{
    Q_OBJECT
public:
    TDealdataThread(std::shared_ptr<LoadRun> run, QObject* parent = nullptr);
    ~TDealdataThread() override;

protected:
    void run() override;

private:
    std::shared_ptr<LoadRun> m_run;
};

// The main window's loader pair. Lives on the user-interface thread; one load
// at a time for all the lists it fills.
class ListLoader : public QObject
{
    Q_OBJECT
public:
    // `qryLock` is the window's load lock (FQRYLock), held by a producer for
    // its whole load.
    ListLoader(TDM_TWO& dm, QMutex& qryLock, QObject* parent = nullptr);
    ~ListLoader() override;

    // Stops a running load and loads the statement's rows into `model`.
    // Returns the load's number.
    quint64 startload(const LoadRequest& request, shell::ColumnTableModel* model);
    // Stops the running load; its rows loaded so far stay. False when none ran.
    bool stop();
    // From startload until the last page is in the list.
    bool isFilling() const { return m_filling; }
    // The producer of the current load still reads.
    bool isProducing() const;
    shell::ColumnTableModel* target() const { return m_model; }
    quint64 generation() const { return m_generation; }
    const LoadTotals& totals() const { return m_totals; }
    // Sets the customer sums (after rows left the list without a load).
    void resetTotals() { m_totals = {}; }
    void setLitres(bool litres) { m_litres = litres; }
    LoadGate& gate() { return m_gate; }
    QMutex& qryLock() { return m_qryLock; }
    // Blocks until every thread of every load has ended (shutdown and tests).
    void waitThreads();
    // Takes the converted pages of load `generation` into the list (called by
    // the consumer through the event loop).
    void deliverPages(quint64 generation);

Q_SIGNALS:
    // The list's summary text (customers: panel 3; meters: panel 2).
    void summaryChanged(mainwindow::ListKind kind, const QString& text);
    // Rows were appended; `rows` is the number this load appended so far.
    void pageAppended(int rows);
    // The load ended after its last page (ok false: it ended on an error,
    // the rows read before stay). Not emitted for a stopped load.
    void loadFinished(bool ok, const QString& error);

private:
    void finishCurrent();
    QString summaryText(const QString& lead) const;

    TDM_TWO& m_dm;
    QMutex& m_qryLock;
    std::shared_ptr<LoadRun> m_run;  // the running load
    std::shared_ptr<LoadRun> m_last; // the latest load, running or not
    QPointer<shell::ColumnTableModel> m_model;
    ListKind m_kind = ListKind::Customers;
    std::vector<int> m_tags;
    quint64 m_generation = 0;
    bool m_filling = false;
    bool m_litres = false;
    LoadTotals m_totals;
    LoadGate m_gate;
    QElapsedTimer m_sinceAppend;
    bool m_batchTimerPending = false;
    QList<QPointer<QThread>> m_threads;
};

// ---------------------------------------------------------------- loaders of other windows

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

Q_DECLARE_METATYPE(mainwindow::ListKind)
