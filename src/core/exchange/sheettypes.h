#pragma once
// Plain types shared by the spreadsheet and CSV routines. They carry no widget
// and no database handle, so the same routines serve list windows, result-set
// exports and worker threads alike.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace exchange {

// One column of a file layout: the database field it feeds or shows and the
// title that stands in the header row. Header matching is done on titles.
struct SheetColumn
{
    QString field;  // "index" marks a running-number column
    QString title;
    int type = 1;   // data kind: 1 text, 3 integer, 5 boolean, 6 real, 9 date, 11 date and time, 25 hex
};
using ColumnTable = QList<SheetColumn>;

// What a list window holds: column captions and rows of texts. A row's first
// text is its caption, the rest are its sub-items in column order.
struct SheetTable
{
    QStringList headers;
    QList<int> widths;  // pixels; filled by loadcsvcolumns, optional elsewhere
    QList<QStringList> rows;
};

// Character set of the CSV files we write. Reading detects it by itself.
enum class CsvEncoding { Gb18030, Utf8 };
// "UTF-8" (any case, with or without the hyphen) gives Utf8; anything else the default.
CsvEncoding csvEncodingFromName(QStringView name);

// Progress and cancellation for long jobs run on a worker thread.
struct Control
{
    // Called now and then with the number of rows done so far (from the worker thread).
    std::function<void(qint64)> progress;
    const std::atomic_bool* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(qint64 rows) const
    {
        if (progress) progress(rows);
    }
};

// The result of one routine. message is the text to show the operator through
// the notifier (empty: show nothing); detail is a technical reason for the log.
struct Outcome
{
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Ok;
    QString message;
    QString detail;
    QString fileName;
    qint64 rows = 0;

    bool ok() const { return status == Status::Ok; }
};

// Asked before an existing file is replaced: gets the question text, answers Yes (true) or No.
using AskOverwrite = std::function<bool(const QString& question)>;

// A forward-only source of rows for the result-set writers, so that a fully
// fetched result set, a streaming query or a plain list can all feed them.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual QStringList columnNames() const = 0;
    // Fills the texts of the next row (NULL as empty); false at the end.
    virtual bool next(QStringList& cells) = 0;
};

// Rows held in memory, with their column names (the list is shared, not copied).
class ListRows : public RowSource
{
public:
    ListRows(QStringList names, QList<QStringList> rows) : m_names(std::move(names)), m_rows(std::move(rows)) {}
    QStringList columnNames() const override { return m_names; }
    bool next(QStringList& cells) override
    {
        if (m_pos >= m_rows.size()) return false;
        cells = m_rows.at(m_pos++);
        return true;
    }

private:
    QStringList m_names;
    QList<QStringList> m_rows;
    qsizetype m_pos = 0;
};

} // namespace exchange

Q_DECLARE_METATYPE(exchange::Outcome)
