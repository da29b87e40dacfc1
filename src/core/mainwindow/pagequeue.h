#pragma once
// Pages of rows as the server sends them, and the bounded queue that carries
// them from the thread that reads a statement to the one that converts it.
#include "shell/rowconverter.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace mainwindow {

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

} // namespace mainwindow
