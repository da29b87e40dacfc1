/*
 * Wraps a stored result. The constructor copies each row's cell pointers and lengths out of the
 * client library's buffers, which stay owned by m_res and valid until release frees it, so every
 * accessor reads cells in place.
 */
#include "db/resultset.h"

#include <mysql.h>

namespace db {

ResultSet::ResultSet(MYSQL_RES* res) : m_res(res)
{
    if (!m_res) return;
    const unsigned n = mysql_num_fields(m_res);
    MYSQL_FIELD* fields = mysql_fetch_fields(m_res);
    m_names.reserve(n);
    m_numeric.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(fields[i].name, fields[i].name_length);
        m_names << name;
        // Keys are lowercased for case-insensitive lookup; a later column with the same name
        // replaces the earlier one's index.
        m_index.insert(name.toLower(), int(i));
        m_numeric.push_back(IS_NUM(fields[i].type));
    }
    const auto rows = mysql_num_rows(m_res);
    m_rows.reserve(rows);
    m_lengths.reserve(rows * n);
    while (MYSQL_ROW row = mysql_fetch_row(m_res)) {
        m_rows.push_back(row);
        const unsigned long* len = mysql_fetch_lengths(m_res);
        // Lengths are stored row-major: with 3 columns, the cell at row 2, column 1 is at index
        // 2×3+1 = 7.
        m_lengths.insert(m_lengths.end(), len, len + n);
    }
}

// Members start default-initialised, so the release in the assignment finds nothing to free.
ResultSet::ResultSet(ResultSet&& o) noexcept { *this = std::move(o); }

ResultSet& ResultSet::operator=(ResultSet&& o) noexcept
{
    if (this != &o) {
        release();
        m_res = o.m_res;
        // Nulling the source's handle keeps its destructor from freeing the same result.
        o.m_res = nullptr;
        m_names = std::move(o.m_names);
        m_index = std::move(o.m_index);
        m_rows = std::move(o.m_rows);
        m_lengths = std::move(o.m_lengths);
        m_numeric = std::move(o.m_numeric);
    }
    return *this;
}

ResultSet::~ResultSet() { release(); }

void ResultSet::release()
{
    if (m_res) mysql_free_result(m_res);
    m_res = nullptr;
    m_rows.clear();
    m_lengths.clear();
}

int ResultSet::columnIndex(QStringView name) const
{
    return m_index.value(name.toString().toLower(), -1);
}

bool ResultSet::isNull(int row, int col) const
{
    // Out-of-range cells count as NULL, so data, text and toInt64 give their empty or default
    // value instead of reading outside the rows.
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return true;
    return m_rows[row][col] == nullptr;
}

const char* ResultSet::data(int row, int col, unsigned long* len) const
{
    if (isNull(row, col)) {
        if (len) *len = 0;
        return nullptr;
    }
    if (len) *len = m_lengths[size_t(row) * m_names.size() + col];
    return m_rows[row][col];
}

QByteArray ResultSet::raw(int row, int col) const
{
    unsigned long len = 0;
    const char* p = data(row, col, &len);
    return p ? QByteArray(p, qsizetype(len)) : QByteArray();
}

QString ResultSet::text(int row, int col) const
{
    unsigned long len = 0;
    const char* p = data(row, col, &len);
    return p ? QString::fromUtf8(p, qsizetype(len)) : QString();
}

qint64 ResultSet::toInt64(int row, int col, qint64 def) const
{
    unsigned long len = 0;
    const char* p = data(row, col, &len);
    if (!p) return def;
    bool ok = false;
    const qint64 v = QByteArrayView(p, qsizetype(len)).trimmed().toLongLong(&ok);
    if (ok) return v;
    // Decimal and float columns: take the integer part as the server would truncate it.
    const double d = QByteArrayView(p, qsizetype(len)).toDouble(&ok);
    // E.g. 12.7 gives 12 and -3.9 gives -3; text that is no number gives def.
    return ok ? qint64(d) : def;
}

bool ResultSet::isNumericColumn(int col) const
{
    return col >= 0 && col < int(m_numeric.size()) && m_numeric[col];
}

} // namespace db
