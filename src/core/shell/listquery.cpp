/*
 * Runs a statement through TDM_TWO's openRecord and either keeps the whole Query in a shared
 * pointer or copies its rows into a list model.
 */
#include "shell/listquery.h"

#include "shell/dmtwo.h"

namespace shell {

FetchedRows fetchRows(TDM_TWO& dm, const QString& sqlText)
{
    FetchedRows f;
    f.rows = std::make_shared<Query>();
    f.result = dm.openRecord(*f.rows, sqlText);
    return f;
}

int fillFromQuery(TDM_TWO& dm, const QString& sqlText, ColumnTableModel& model, const FillOptions& fill)
{
    Query q;
    const int n = dm.openRecord(q, sqlText);
    if (n > 0) model.fillFrom(ResultSetRows(q.result()), fill);
    return n;
}

} // namespace shell
