// .xls reading through FreeXL, by name as the screens do (the content decides
// the reader, so archives and text are fed too).
#include "exchange/sheetfiles.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch("in.xls");
    fuzz::put(path, data, size);
    QList<QStringList> rows;
    exchange::loadfiletolist(path, fuzz::columns(), 1, rows);
    return 0;
}
