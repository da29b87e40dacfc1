#pragma once
// Loading a record list without freezing its window: the list's statement is
// streamed once by the paged loader (mainwindow::TCommonOpendataThread) under
// the window's lock and cut into pages of the session's page size; each page
// is converted into list rows on the worker and appended on the thread that
// owns the loader. The pages are one pass over one result, so an unordered
// statement can neither skip nor repeat a row between pages.
//
// A new load stops the running one: the old worker stops reading at its next
// row and gives its connection back, the new one starts reading only once
// the old has left the lock, and pages of the old load still on their way
// are dropped, so the list holds the new load's rows only.
//
// With a total field the finished load appends the row "合计:" holding the
// exact sum of that column (only when rows were loaded; an empty or NULL cell
// counts 0).
#include "records/logmodes.h"
#include "shell/columnmodel.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <memory>

class TDM_TWO;
class QThread;

namespace records {

// "加载中：%d", "合计：%d" and "查询错误!" of the record windows' status panels.
QString loadingText(int rows);
QString totalText(int rows);
inline const QString kQueryError = QStringLiteral("查询错误!");
inline const QString kTotalCaption = QStringLiteral("合计:");

// A decimal text as ten-thousandths, exactly (further digits rounded half
// away from zero). False for an empty text or one that is no number.
bool parseTenThousandths(QStringView text, qint64* out);
// A ten-thousandths sum as text: two decimals, more only when they are not zero.
QString tenThousandthsText(qint64 value);

struct LogLoadRequest
{
    LogQuery query;
    int pageSize = 50;
    shell::FillOptions fill;
    QString totalField;           // empty: no total row
    bool columnsByFields = false; // the model shows the table's entries the statement has
};

class LogLoader : public QObject
{
    Q_OBJECT
public:
    // `lock` is the window's load lock, held by a worker for its whole load.
    LogLoader(TDM_TWO& dm, QMutex& lock, QObject* parent = nullptr);
    ~LogLoader() override; // stops a running load and waits for its worker

    // StartLogLoad: stops a running load, empties the model and loads the
    // statement's rows into it.
    void start(const LogLoadRequest& request, shell::ColumnTableModel* model);
    // Stops the running load; the rows loaded so far stay. False when none ran.
    bool stop();
    // From start() until the last page is in the list.
    bool isLoading() const { return m_loading; }
    // Data rows the current or last load appended (the total row not counted).
    int rowsLoaded() const { return m_rows; }
    bool hasTotalRow() const { return m_totalRow; }
    // Sorts the list by a column, keeping the total row last. Nothing while a
    // load runs; false then.
    bool sort(int column, Qt::SortOrder order);
    // Removes the total row (before rows are taken out of the list).
    void dropTotalRow();
    // Blocks until every worker of this loader has ended (closing, tests).
    void waitThreads();

Q_SIGNALS:
    // A page was appended: `before` rows were in the list before it, `rows` after.
    void pageLoaded(int before, int rows);
    // The load ended (ok false: a statement failed or the server was lost;
    // the rows read before stay). Not emitted for a stopped load.
    void finished(bool ok, int rows);

private:
    struct Run;
    struct Page;
    struct Pending;
    void deliver(const std::shared_ptr<Run>& run);
    void finish(quint64 generation, bool failed);

    TDM_TWO& m_dm;
    QMutex& m_lock;
    QPointer<shell::ColumnTableModel> m_model;
    std::shared_ptr<Run> m_run;
    QList<QPointer<QThread>> m_threads;
    quint64 m_generation = 0;
    bool m_loading = false;
    int m_rows = 0;
    qint64 m_sum = 0;
    bool m_totalRow = false;
    QString m_totalField;
};

} // namespace records
