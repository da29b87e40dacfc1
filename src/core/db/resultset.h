#pragma once
// A whole result set held in the client library's own buffers. Cells are
// converted to QString only when read, so fetching a large list costs little
// more than the wire transfer.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

typedef struct st_mysql_res MYSQL_RES;

namespace db {

class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(MYSQL_RES* res); // takes ownership
    ResultSet(ResultSet&&) noexcept;
    ResultSet& operator=(ResultSet&&) noexcept;
    ~ResultSet();

    bool isValid() const { return m_res != nullptr; }
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_names.size()); }
    const QStringList& columnNames() const { return m_names; }
    // Index of a column by name, case-insensitive as the database treats it; -1 if absent.
    int columnIndex(QStringView name) const;

    bool isNull(int row, int col) const;
    QByteArray raw(int row, int col) const; // deep copy of the cell's bytes
    const char* data(int row, int col, unsigned long* len) const;
    QString text(int row, int col) const;   // NULL gives an empty text
    qint64 toInt64(int row, int col, qint64 def = 0) const;
    int toInt(int row, int col, int def = 0) const { return int(toInt64(row, col, def)); }
    // Whether the column is numeric on the server side (for sorting and alignment).
    bool isNumericColumn(int col) const;

private:
    void release();
    MYSQL_RES* m_res = nullptr;
    QStringList m_names;
    QHash<QString, int> m_index;
    std::vector<char**> m_rows;
    std::vector<unsigned long> m_lengths; // rowCount × columnCount
    std::vector<bool> m_numeric;
};

} // namespace db
