#pragma once
// Short lists read at once: a statement's rows kept whole (a worker hands
// them to the window in one piece), or put straight into a list model. Long
// lists go through the paged loader instead (mainwindow/loader.h).
#include "shell/columnmodel.h"

#include <memory>

class TDM_TWO;
class Query;

namespace shell {

struct FetchedRows
{
    int result = 0; // openRecord's: rows, 0 none, -1 failed, -2 unreachable
    std::shared_ptr<Query> rows;
};
FetchedRows fetchRows(TDM_TWO& dm, const QString& sqlText);

// Runs the statement and, when it gives rows, replaces the model's rows with
// them; without rows the model is left as it was. Returns openRecord's result.
int fillFromQuery(TDM_TWO& dm, const QString& sqlText, ColumnTableModel& model, const FillOptions& fill);

} // namespace shell
