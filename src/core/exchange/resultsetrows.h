#pragma once
// A fetched result set as a row source for the result-set writers.
#include "db/resultset.h"
#include "exchange/sheettypes.h"

namespace exchange {

class ResultSetRows : public RowSource
{
public:
    // Rows from fromRow (the current position) to the end.
    explicit ResultSetRows(const db::ResultSet& rs, int fromRow = 0) : m_rs(rs), m_row(fromRow) {}
    QStringList columnNames() const override { return m_rs.columnNames(); }
    bool next(QStringList& cells) override
    {
        if (m_row >= m_rs.rowCount()) return false;
        const int n = m_rs.columnCount();
        cells.resize(n);
        for (int c = 0; c < n; ++c) cells[c] = m_rs.text(m_row, c);
        ++m_row;
        return true;
    }

private:
    const db::ResultSet& m_rs;
    int m_row;
};

} // namespace exchange
