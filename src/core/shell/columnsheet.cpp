/*
 * Converts a column table or a ColumnTableModel into the plain exchange structures. sheetColumns
 * maps the chosen table entries to SheetColumn records, and toSheetTable copies the captions and
 * cell texts into one SheetTable. ModelSheetRows hands out the same rows one at a time through a
 * row cursor. Everything reads the model only through columnCount, rowCount, headerData and text,
 * so the output follows the model's own column order.
 */
#include "shell/columnsheet.h"

#include "shell/columnmodel.h"

namespace shell {

namespace {

exchange::SheetColumn toSheet(const ColumnDef& def, bool litres)
{
    exchange::SheetColumn c;
    // The field name is trimmed so padding in the definition does not reach the file layout.
    c.field = def.fieldname.trimmed().toString();
    c.title = def.titleFor(litres);
    // The type is stored as its plain integer value.
    c.type = int(def.type);
    return c;
}

} // namespace

exchange::ColumnTable sheetColumns(const ColumnTable& table, bool litreTitles)
{
    return sheetColumns(table, table.allTags(), litreTitles);
}

exchange::ColumnTable sheetColumns(const ColumnTable& table, const std::vector<int>& tags, bool litreTitles)
{
    exchange::ColumnTable out;
    out.reserve(qsizetype(tags.size()));
    // Tags that are not valid indexes are skipped, so the result can be shorter than `tags` and
    // the reserve is only an upper bound.
    for (int t : tags)
        if (table.isValidIndex(t)) out << toSheet(table.at(t), litreTitles);
    return out;
}

exchange::ColumnTable visibleSheetColumns(const ColumnTableModel& model)
{
    // A model without a table gives an empty column list.
    if (!model.table()) return {};
    return sheetColumns(*model.table(), model.tags(), model.litreTitles());
}

exchange::SheetTable toSheetTable(const ColumnTableModel& model, const std::vector<int>& rows,
                                  const std::vector<int>& widths)
{
    exchange::SheetTable t;
    const int cols = model.columnCount();
    for (int c = 0; c < cols; ++c) t.headers << model.headerData(c, Qt::Horizontal).toString();
    // Widths are copied as given and are not matched against the column count.
    for (int w : widths) t.widths << w;
    auto addRow = [&](int r) {
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c) cells << model.text(r, c);
        t.rows << cells;
    };
    // An empty `rows` selects every row. Indexes outside 0..rowCount-1 in an explicit list are
    // dropped, and a repeated index gives a repeated row.
    if (rows.empty()) {
        t.rows.reserve(model.rowCount());
        for (int r = 0; r < model.rowCount(); ++r) addRow(r);
    } else {
        for (int r : rows)
            if (r >= 0 && r < model.rowCount()) addRow(r);
    }
    return t;
}

QStringList ModelSheetRows::columnNames() const
{
    QStringList names;
    for (int c = 0; c < m_model.columnCount(); ++c)
        names << m_model.headerData(c, Qt::Horizontal, ColumnTableModel::FieldNameRole).toString();
    return names;
}

bool ModelSheetRows::next(QStringList& cells)
{
    // m_row advances only when a row is delivered. Once it passes the last row every call returns
    // false, and nothing resets it.
    if (m_row >= m_model.rowCount()) return false;
    cells.clear();
    for (int c = 0; c < m_model.columnCount(); ++c) cells << m_model.text(m_row, c);
    ++m_row;
    return true;
}

} // namespace shell
