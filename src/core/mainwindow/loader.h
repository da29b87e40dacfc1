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
// rows of two loads never mix. Stopping a load ends its statement: the
// streaming connection is cut and its query killed on the server (KILL QUERY
// from another connection), instead of reading the rest of the rows.
//
// The load lock and the gate are shared by the threads that use them, so a
// window closed while a load runs cannot leave a thread with a lock that no
// longer exists.
#include "mainwindow/loadsummary.h"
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
    ListLoader(TDM_TWO& dm, std::shared_ptr<QMutex> qryLock, QObject* parent = nullptr);
    ~ListLoader() override;

    // Stops a running load and loads the statement's rows into `model`.
    // Returns the load's number.
    quint64 startload(const LoadRequest& request, shell::ColumnTableModel* model);
    // Stops the running load; its rows loaded so far stay. False when none ran.
    bool stop();
    // From startload until the last page is in the list.
    bool isFilling() const { return m_filling; }
    shell::ColumnTableModel* target() const { return m_model; }
    quint64 generation() const { return m_generation; }
    const LoadTotals& totals() const { return m_totals; }
    // Sets the customer sums (after rows left the list without a load).
    void resetTotals() { m_totals = {}; }
    void setLitres(bool litres) { m_litres = litres; }
    LoadGate& gate() { return *m_gate; }
    std::shared_ptr<LoadGate> sharedGate() const { return m_gate; }
    QMutex& qryLock() { return *m_qryLock; }
    std::shared_ptr<QMutex> sharedQryLock() const { return m_qryLock; }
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
    std::shared_ptr<QMutex> m_qryLock;
    std::shared_ptr<LoadRun> m_run;  // the running load
    std::shared_ptr<LoadRun> m_last; // the latest load, running or not
    QPointer<shell::ColumnTableModel> m_model;
    ListKind m_kind = ListKind::Customers;
    std::vector<int> m_tags;
    quint64 m_generation = 0;
    bool m_filling = false;
    bool m_litres = false;
    LoadTotals m_totals;    // the customer list: its rows and their reading sums
    qint64 m_meterRows = 0; // the meter list being loaded
    qint64 m_appended = 0;  // rows the running load appended
    std::shared_ptr<LoadGate> m_gate = std::make_shared<LoadGate>();
    QElapsedTimer m_sinceAppend;
    bool m_batchTimerPending = false;
    QList<QPointer<QThread>> m_threads;
};

} // namespace mainwindow

Q_DECLARE_METATYPE(mainwindow::ListKind)
