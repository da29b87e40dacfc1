// CSV reading: the encoding detection, quoted fields, header matching and the
// free-form column reader, on arbitrary bytes.
#include "exchange/csv.h"
#include "exchange/sheetfiles.h"
#include "fuzzcommon.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch("in.csv");
    fuzz::put(path, data, size);
    QList<QStringList> rows;
    exchange::loadfiletolist(path, fuzz::columns(), 1, rows);
    exchange::SheetTable table;
    exchange::loadcsvcolumns(path, table);

    // Every record read must survive a write and a second read unchanged.
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    in.open(QIODevice::ReadOnly);
    exchange::csv::Reader rd(&in);
    if (!rd.prepare()) return 0;
    QList<QStringList> first;
    QStringList f;
    while (rd.next(f)) first << f;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    exchange::csv::Writer w(&out, exchange::CsvEncoding::Utf8);
    for (const auto& r : first) w.writeLine(r);
    w.flush();
    QBuffer back;
    back.setData(out.data());
    back.open(QIODevice::ReadOnly);
    exchange::csv::Reader rd2(&back);
    rd2.prepare();
    QList<QStringList> second;
    while (rd2.next(f)) second << f;
    // A lone surrogate cannot be written; only compare when the text is clean.
    bool clean = true;
    for (const auto& r : first)
        for (const auto& c : r)
            for (const QChar ch : c)
                if (ch.isSurrogate()) clean = false;
    if (clean && first != second) __builtin_trap();
    return 0;
}
