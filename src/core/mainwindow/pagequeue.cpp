/*
 * Keeps one page of a result as a single byte buffer, with per-cell start and length arrays laid
 * out row by row, and maps column names to positions regardless of case. Cells are read back as
 * raw bytes or as UTF-8 text, and cells past the page are reported as NULL.
 */
#include "mainwindow/pagequeue.h"

namespace mainwindow {

ColumnNames::ColumnNames(QStringList n) : names(std::move(n))
{
    for (int i = 0; i < names.size(); ++i) {
        const QString key = names[i].toLower();
        // When two names lower-case to the same key, the first position wins, so for columns "ID"
        // and "id" both lookups give 0.
        if (!index.contains(key)) index.insert(key, i);
    }
}

int ColumnNames::indexOf(QStringView name) const
{
    return index.value(name.trimmed().toString().toLower(), -1);
}

RawPage::RawPage(std::shared_ptr<const ColumnNames> columns, int reserveRows)
    : m_cols(std::move(columns)), m_width(m_cols ? int(m_cols->names.size()) : 0)
{
    if (reserveRows > 0) {
        m_start.reserve(size_t(reserveRows) * size_t(m_width));
        m_len.reserve(size_t(reserveRows) * size_t(m_width));
    }
}

void RawPage::addRow(char** row, const unsigned long* lengths, unsigned columns)
{
    for (int c = 0; c < m_width; ++c) {
        // A cell beyond the row's column count, or a null pointer, is stored with start -1, which
        // isNull then reports as NULL.
        if (unsigned(c) >= columns || !row[c]) {
            m_start.push_back(-1);
            m_len.push_back(0);
            continue;
        }
        m_start.push_back(qint32(m_data.size()));
        m_len.push_back(qint32(lengths[c]));
        m_data.append(row[c], qsizetype(lengths[c]));
    }
    ++m_rows;
}

bool RawPage::isNull(int row, int col) const
{
    if (row < 0 || row >= m_rows || col < 0 || col >= m_width) return true;
    return m_start[size_t(row) * size_t(m_width) + size_t(col)] < 0;
}

QByteArrayView RawPage::bytes(int row, int col) const
{
    if (isNull(row, col)) return {};
    const size_t k = size_t(row) * size_t(m_width) + size_t(col);
    return QByteArrayView(m_data.constData() + m_start[k], m_len[k]);
}

QString RawPage::text(int row, int col) const
{
    return QString::fromUtf8(bytes(row, col));
}

} // namespace mainwindow
