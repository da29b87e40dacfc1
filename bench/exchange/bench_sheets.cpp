// Spreadsheet and CSV speed: 100,000 rows x 10 text columns of Chinese text
// written and read as .xlsx and CSV, 65,535 rows written as .xls, against
// python3-openpyxl (.xlsx) and iconv (CSV) measured in the same run.
#include "exchange/sheetfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace exchange;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;
// Legacy .xls sheets hold at most 65,536 rows, so the .xls case is limited to this many data rows.
constexpr int kXlsRows = 65535;

// Fills the table deterministically from k = r*31 + c*7, with columns cycling through five kinds
// of text. For row 0, column 0 is 张伟用户 (k=0), and column 1, with k=7, is 金色家园8栋2单元101室. Column 2
// pads r*10+c to 8 digits (00000002).
SheetTable makeData()
{
    const QStringList family = {u"张"_s, u"王"_s, u"李"_s, u"赵"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"黄"_s};
    const QStringList given = {u"伟"_s, u"芳"_s, u"娜"_s, u"秀英"_s, u"敏"_s, u"静"_s, u"丽"_s, u"强"_s, u"磊"_s};
    const QStringList areas = {u"阳光小区"_s, u"翠湖花园"_s, u"金色家园"_s, u"滨江苑"_s, u"东方明珠城"_s};
    SheetTable t;
    for (int c = 0; c < kCols; ++c) t.headers << u"列%1标题"_s.arg(c + 1);
    t.rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        QStringList row;
        row.reserve(kCols);
        for (int c = 0; c < kCols; ++c) {
            const int k = r * 31 + c * 7;
            switch (c % 5) {
            case 0: row << family.at(k % family.size()) + given.at((k / 3) % given.size()) + u"用户"_s; break;
            case 1: row << areas.at(k % areas.size()) + u"%1栋%2单元%3室"_s.arg(k % 40 + 1).arg(k % 6 + 1).arg(r % 900 + 101); break;
            case 2: row << u"水表编号%1号"_s.arg(r * 10 + c, 8, 10, QLatin1Char('0')); break;
            case 3: row << u"预付费用户备注第%1条"_s.arg(k % 997); break;
            default: row << u"自来水公司营业厅%1"_s.arg(k % 13); break;
            }
        }
        t.rows << row;
    }
    return t;
}

// Runs f the given number of times and keeps the fastest wall time in seconds, so each call of f
// must repeat the whole operation.
template <class F>
double best(int runs, F&& f)
{
    double b = 1e99;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = qMin(b, double(t.nsecsElapsed()) / 1e9);
    }
    return b;
}

// Exits at once with code 1, so a failed step never prints a timing line.
void must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_sheets: %s failed\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    must(dir.isValid(), "temporary folder");
    const SheetTable data = makeData();
    ColumnTable table;
    for (const QString& h : data.headers) table.append({h, h, 1});

    const QString xlsx = dir.filePath(u"bench.xlsx"_s);
    const QString csv = dir.filePath(u"bench.csv"_s);
    const QString xls = dir.filePath(u"bench.xls"_s);
    const int runs = 3;

    const double xlsxWrite = best(runs, [&] { must(savelisttoexcel(xlsx, data).ok(), "xlsx write"); });
    const double xlsxRead = best(runs, [&] {
        QList<QStringList> rows;
        // Checking the row count and the last row makes a truncated or garbled read fail the run
        // instead of timing fast.
        must(loadfiletolist(xlsx, table, 1, rows).ok() && rows.size() == kRows && rows.last() == data.rows.last(),
             "xlsx read");
    });
    const double csvWrite = best(runs, [&] { must(savelisttocsv(csv, data).ok(), "csv write"); });
    const double csvRead = best(runs, [&] {
        QList<QStringList> rows;
        must(loadfiletolist(csv, table, 1, rows).ok() && rows.size() == kRows && rows.last() == data.rows.last(),
             "csv read");
    });
    const double iconvTime = best(runs, [&] {
        QProcess p;
        // iconv reads the CSV as GB18030 and writes UTF-8, as a baseline of one plain pass over
        // the same bytes.
        p.start(u"iconv"_s, {u"-f"_s, u"GB18030"_s, u"-t"_s, u"UTF-8"_s, csv, u"-o"_s, dir.filePath(u"utf8.csv"_s)});
        must(p.waitForFinished(120000) && p.exitCode() == 0, "iconv");
    });
    SheetTable xlsData = data;
    // Copies the headers and keeps only the first kXlsRows rows.
    xlsData.rows = data.rows.mid(0, kXlsRows);
    const double xlsWrite = best(runs, [&] { must(savelisttoexcel(xls, xlsData).ok(), "xls write"); });

    // openpyxl in its fastest modes (write-only, read-only) on the same cells,
    // handed over as a UTF-8 CSV that is parsed before the clock starts.
    const QString utf8 = dir.filePath(u"data-utf8.csv"_s);
    must(savelisttocsv(utf8, data, CsvEncoding::Utf8).ok(), "csv for openpyxl");
    // Drops one trailing empty cell per row, which a trailing delimiter would leave. It times a
    // write-only save and a read-only walk of all rows, asserts the row count, and prints the two
    // times on one line separated by a space.
    const QString script = uR"(
import sys, csv, time, openpyxl
src, out = sys.argv[1], sys.argv[2]
with open(src, newline='', encoding='utf-8') as f:
    rows = [r[:-1] if r and r[-1] == '' else r for r in csv.reader(f)]
t = time.perf_counter()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
for r in rows:
    ws.append(r)
wb.save(out)
w = time.perf_counter() - t
t = time.perf_counter()
wb = openpyxl.load_workbook(out, read_only=True)
n = 0
for row in wb.worksheets[0].iter_rows(values_only=True):
    n += 1
rd = time.perf_counter() - t
assert n == len(rows), (n, len(rows))
print(w, rd)
)"_s;
    QProcess py;
    py.start(u"/usr/bin/python3"_s, {u"-c"_s, script, utf8, dir.filePath(u"openpyxl.xlsx"_s)});
    // Allows up to 900 seconds for both openpyxl passes.
    must(py.waitForFinished(900000) && py.exitCode() == 0, "openpyxl");
    const QStringList pyTimes = QString::fromUtf8(py.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    must(pyTimes.size() == 2, "openpyxl output");
    const double pyWrite = pyTimes.at(0).toDouble();
    // The second number ends with the newline from print, which trimmed() removes.
    const double pyRead = pyTimes.at(1).trimmed().toDouble();

    std::printf("BENCH sheets xlsx_write_s=%.3f xlsx_read_s=%.3f openpyxl_write_s=%.3f openpyxl_read_s=%.3f "
                "csv_write_s=%.3f csv_read_s=%.3f iconv_s=%.3f xls_write_s=%.3f\n",
                xlsxWrite, xlsxRead, pyWrite, pyRead, csvWrite, csvRead, iconvTime, xlsWrite);
    // Above 1 means openpyxl took longer than ours; for CSV, below 1 means ours beat iconv.
    std::printf("BENCH sheets_ratios openpyxl_write_over_xlsx_write=%.1f openpyxl_read_over_xlsx_read=%.1f "
                "csv_write_over_iconv=%.2f csv_read_over_iconv=%.2f\n",
                pyWrite / xlsxWrite, pyRead / xlsxRead, csvWrite / iconvTime, csvRead / iconvTime);
    // The targets are only printed, never checked; the exit code is 0 whenever every step
    // succeeded.
    std::printf("targets: openpyxl/ours >= 5 for .xlsx write and read; csv/iconv <= 4 for CSV write and read\n");
    return 0;
}
