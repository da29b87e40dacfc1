#pragma once
// Hands lists and column tables to the spreadsheet and CSV routines, which
// know nothing of models: file layouts from column tables, and a list's
// visible columns and rows as plain texts.
#include "exchange/sheettypes.h"
#include "shell/columns.h"

#include <vector>

namespace shell {

class ColumnTableModel;

// Every entry of the table, in table order (templates, imports, exports).
exchange::ColumnTable sheetColumns(const ColumnTable& table, bool litreTitles = false);
// The entries `tags`, in that order.
exchange::ColumnTable sheetColumns(const ColumnTable& table, const std::vector<int>& tags, bool litreTitles = false);
// The model's shown columns, in display order, with the titles it shows.
exchange::ColumnTable visibleSheetColumns(const ColumnTableModel& model);

// The list as the list export writes it: the shown captions and every row's
// texts (first the caption column, then the others). `rows` picks rows in
// the given order (all rows when empty); `widths` are the view's, optional.
exchange::SheetTable toSheetTable(const ColumnTableModel& model, const std::vector<int>& rows = {},
                                  const std::vector<int>& widths = {});

// The model's rows one by one, named by field, for the result-set writers.
// The model must not change while the source is read.
class ModelSheetRows final : public exchange::RowSource
{
public:
    explicit ModelSheetRows(const ColumnTableModel& model) : m_model(model) {}
    QStringList columnNames() const override;
    bool next(QStringList& cells) override;

private:
    const ColumnTableModel& m_model;
    int m_row = 0;
};

} // namespace shell
