/*
 * Tests the spreadsheet import and export paths for .xlsx and .xls. Files are checked both through
 * the program's loader and through the Python readers from exchangetestutil.h, and the file also
 * covers readXlsxData's limits and value text and the ExchangeJob worker. Workbooks with exact
 * contents are built in memory: makeZip packs the parts made by minimalParts, and inlineCell
 * supplies cells. The Sheets fixture gives every test a fresh temporary directory and a
 * three-entry table titled 表号, 用户名 and 地址, which most loads use.
 */
#include "exchange/exchangejob.h"
#include "exchange/messages.h"
#include "exchange/sheetfiles.h"
#include "exchange/sheetreader.h"
#include "exchange/xlswriter.h"
#include "exchangetestutil.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <zip.h>

using namespace exchange;
using namespace exchangetest;
using namespace Qt::StringLiterals;

namespace {

// Rows of one sheet as an independent reader saw them, trailing empty cells
// dropped; allText is false when any cell was not a text cell.
QList<QStringList> sheetRows(const QJsonArray& book, int sheet, bool* allText = nullptr)
{
    QList<QStringList> out;
    if (allText) *allText = true;
    // Each sheet entry is [name, rows], so index 1 holds the rows; each cell is [text, isText].
    const QJsonArray rows = book.at(sheet).toArray().at(1).toArray();
    for (const auto& r : rows) {
        QStringList row;
        for (const auto& c : r.toArray()) {
            row << c.toArray().at(0).toString();
            // One non-text cell anywhere clears the flag, and nothing sets it back.
            if (allText && !c.toArray().at(1).toBool()) *allText = false;
        }
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        out << row;
    }
    return out;
}

QStringList sheetNames(const QJsonArray& book)
{
    QStringList names;
    for (const auto& s : book) names << s.toArray().at(0).toString();
    return names;
}

// Applies the same trimming to expected rows. The parameter is a copy and is changed in place.
QList<QStringList> dropTrailing(QList<QStringList> rows)
{
    for (auto& r : rows)
        while (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
    return rows;
}

// A workbook made of the given parts, to shape exactly the bytes a reader gets.
QByteArray makeZip(const QMap<QString, QByteArray>& parts)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty, growable in-memory source that the archive is written into.
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
    // Without this extra reference, zip_close would free the source together with the archive,
    // leaving nothing to read back.
    zip_source_keep(mem);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // With freep 0 the bytes are referenced, not copied, so the map's values must live until
        // zip_close. QMap iteration adds the parts in key order.
        zip_source_t* s = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is only written into mem here, so reading the bytes must come after this call.
    zip_close(z);
    QByteArray out;
    zip_stat_t st;
    // If the stat or the open fails, the result stays an empty array.
    if (zip_source_stat(mem, &st) == 0 && zip_source_open(mem) == 0) {
        out.resize(qsizetype(st.size));
        zip_source_read(mem, out.data(), st.size);
        zip_source_close(mem);
    }
    zip_source_free(mem);
    zip_error_fini(&ze);
    return out;
}

// One sheet named S, linked through rId1 to worksheets/sheet1.xml, whose sheetData is the given
// bytes. The shared strings and styles parts are added only when non-empty.
QMap<QString, QByteArray> minimalParts(const QByteArray& sheetData, const QByteArray& strings = {},
                                       const QByteArray& styles = {})
{
    QMap<QString, QByteArray> p;
    p[u"xl/workbook.xml"_s] =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    p[u"xl/_rels/workbook.xml.rels"_s] =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    p[u"xl/worksheets/sheet1.xml"_s] =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + sheetData + "</sheetData></worksheet>";
    if (!strings.isEmpty()) p[u"xl/sharedStrings.xml"_s] = strings;
    if (!styles.isEmpty()) p[u"xl/styles.xml"_s] = styles;
    return p;
}

// The text is inserted unescaped, and holding it inline avoids needing a shared-strings part.
QByteArray inlineCell(const char* ref, const QByteArray& text)
{
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

class Sheets : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    const ColumnTable cols = table({{"watermeter_mac", "表号"}, {"name", "用户名"}, {"addr", "地址"}});
};

// Values a spreadsheet could reinterpret: leading zeros, a long digit string, an embedded line
// break, a character beyond the basic plane, the formula-like =1+1, a leading apostrophe and -5.
// All of them must stay text cells.
SheetTable sampleList()
{
    SheetTable list;
    list.headers = {u"表号"_s, u"用户名"_s, u"地址"_s};
    list.rows = {{u"0012AB34"_s, u"张三"_s, u"阳光小区3栋,2单元"_s},
                 {u"000123456789012345"_s, u"O'Brien \"李\""_s, u"第一行\n第二行"_s},
                 {u"201912345678"_s, QString(), u"𠀀€ 1.50"_s},
                 {u"=1+1"_s, u"'quoted"_s, u"-5"_s}};
    return list;
}

} // namespace

// Every name is written with writelistfile, and the file's first bytes decide its kind. The file
// must read back through loadfiletolist with trimmed cells, and through xlrd or openpyxl as
// all-text cells with the header first.
TEST_F(Sheets, ListExportRoundTripsThroughOurAndIndependentReaders)
{
    const SheetTable list = sampleList();
    // The extension decides: ".xls" in any case the older format, anything else .xlsx.
    const QList<std::pair<QString, SheetKind>> names = {{u"out.xlsx"_s, SheetKind::Xlsx},
                                                        {u"out.xls"_s, SheetKind::Xls},
                                                        {u"OUT.XLS"_s, SheetKind::Xls},
                                                        {u"out.txt"_s, SheetKind::Xlsx}};
    for (const auto& [name, kind] : names) {
        const QString file = path(name);
        const Outcome w = writelistfile(file, list, CsvEncoding::Gb18030);
        ASSERT_TRUE(w.ok()) << name.toStdString() << " " << w.detail.toStdString();
        EXPECT_EQ(w.message, file + u" 导出数据完成!"_s);
        // Only the first 8 bytes are passed, so the kind must be recognisable from the file start.
        EXPECT_EQ(sniffSheet(readAll(file).left(8)), kind) << name.toStdString();

        QList<QStringList> rows;
        ASSERT_TRUE(loadfiletolist(file, cols, 1, rows).ok()) << name.toStdString();
        QList<QStringList> want = list.rows;
        for (auto& r : want)
            for (auto& c : r) c = c.trimmed();  // the spreadsheet path trims
        EXPECT_EQ(rows, want) << name.toStdString();

        QString err;
        // xlrd tells .xls from .xlsx by the name; give the .txt workbook a proper one.
        QString checked = file;
        if (kind == SheetKind::Xlsx && !file.endsWith(u".xlsx"_s)) {
            checked = file + u".xlsx"_s;
            QFile::copy(file, checked);
        }
        if (kind == SheetKind::Xls && !file.endsWith(u".xls"_s)) {
            checked = file + u".xls"_s;
            QFile::copy(file, checked);
        }
        const QJsonArray book = readWithPython(checked, &err);
        ASSERT_FALSE(book.isEmpty()) << err.toStdString();
        bool allText = false;
        QList<QStringList> seen = sheetRows(book, 0, &allText);
        EXPECT_TRUE(allText) << name.toStdString();
        EXPECT_EQ(seen.value(0), list.headers);
        // The independent reader sees the cells untrimmed, so they are compared with list.rows as
        // written.
        EXPECT_EQ(seen.mid(1), dropTrailing(list.rows)) << name.toStdString();
    }
}

TEST_F(Sheets, BigXlsNeedsTheExtendedFatAndStillReads)
{
    // Over 7 MB of workbook stream: the FAT no longer fits the header's 109 entries.
    SheetTable list;
    list.headers = {u"表号"_s, u"用户名"_s, u"地址"_s};
    for (int i = 0; i < 60000; ++i)
        list.rows.append({u"%1"_s.arg(i, 12, 10, QLatin1Char('0')), u"用户%1张"_s.arg(i),
                          u"阳光小区%1栋%2单元%3室备注说明文字"_s.arg(i % 97).arg(i % 7).arg(i)});
    const QString file = path(u"big.xls"_s);
    ASSERT_TRUE(savelisttoexcel(file, list).ok());
    // The header holds 109 FAT sector numbers. Each FAT sector holds 128 four-byte entries, and
    // each entry maps one 512-byte sector, so the header alone covers 109 × 128 × 512 = 7,143,424
    // bytes.
    EXPECT_GT(QFileInfo(file).size(), 109 * 128 * 512);
    QList<QStringList> rows;
    ASSERT_TRUE(loadfiletolist(file, cols, 1, rows).ok());
    ASSERT_EQ(rows.size(), list.rows.size());
    EXPECT_EQ(rows.last(), list.rows.last());
    QString err;
    const QByteArray out = python(
        u"import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1]); s = b.sheet_by_index(0)\n"
        "print(s.nrows, s.cell_value(60000, 2))"_s,
        {file}, &err);
    // Row 60000 is the last data row because row 0 is the header, so nrows is 60001.
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), u"60001 "_s + list.rows.last().at(2)) << err.toStdString();
}

TEST_F(Sheets, FilesOfIndependentWritersRead)
{
    // .xlsx written by openpyxl: titles out of order, numbers, dates, booleans.
    const QString xlsx = path(u"openpyxl.xlsx"_s);
    QString err;
    python(uR"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['地址', '无关', '表号', '用户名'])
ws.append(['3栋,2单元', 1, '0012AB34', '张三'])
ws.append([201912345678, 2, 12, 3.25])
ws.append([datetime.date(2019, 12, 3), 3, datetime.datetime(2020, 1, 2, 8, 30, 15), True])
ws.append(['  空格  ', 4, 0.1 + 0.2, '备注=A2'])
ws.append(['x', 5, None, 'stop'])
ws.append(['y', 6, 'AFTER', 'z'])
wb.save(sys.argv[1])
)"_s,
           {xlsx}, &err);
    ASSERT_TRUE(QFileInfo::exists(xlsx)) << err.toStdString();
    // Key column 3 (表号): the empty cell in row 6 ends the data.
    const ColumnTable t = table({{"watermeter_mac", "表号"}, {"name", "用户名"}, {"addr", "地址"}, {"x", "缺少"}});
    QList<QStringList> rows;
    ASSERT_TRUE(loadfiletolist(xlsx, t, 3, rows).ok());
    // Numbers come back in their shortest form (0.1 + 0.2 as 0.3), dates as yyyy-MM-dd, date-times
    // with seconds and booleans as TRUE. Text is trimmed, and row 7, after the stop, never
    // appears.
    const QList<QStringList> want = {
        {u"0012AB34"_s, u"张三"_s, u"3栋,2单元"_s, {}},
        {u"12"_s, u"3.25"_s, u"201912345678"_s, {}},
        {u"2020-01-02 08:30:15"_s, u"TRUE"_s, u"2019-12-03"_s, {}},
        {u"0.3"_s, u"备注=A2"_s, u"空格"_s, {}},
    };
    EXPECT_EQ(rows, want);

    // .xls written by xlwt (committed fixture, made by make_xlwt_fixture.py).
    const QString xls = testenv::sourceDir() + u"/tests/fixtures/exchange/xlwt_meters.xls"_s;
    const ColumnTable m = table({{"watermeter_mac", "表号"}, {"name", "用户名"}, {"ton", "读数"},
                                 {"setup", "安装日期"}, {"read", "抄表时间"}, {"memo", "备注"}});
    rows.clear();
    ASSERT_TRUE(loadfiletolist(xls, m, 2, rows).ok()) << xls.toStdString();
    const QList<QStringList> wantXls = {
        {u"0012AB34"_s, u"张三"_s, u"12"_s, u"2019-12-03"_s, u"2020-01-02 08:30:15"_s, u"空格"_s},
        {u"000123456789012345"_s, u"李四"_s, u"201912345678"_s, u"2000-02-29"_s, u"1999-12-31 23:59:59"_s, {}},
        {u"FFFF0001"_s, u"王五"_s, u"3.25"_s, u"1900-03-01"_s, u"2021-06-01 00:00:00"_s, u"x,y"_s},
    };
    EXPECT_EQ(rows, wantXls);

    // The same .xls under an .xlsx name reads the same: the content decides.
    const QString renamed = path(u"renamed.xlsx"_s);
    ASSERT_TRUE(QFile::copy(xls, renamed));
    QList<QStringList> again;
    ASSERT_TRUE(loadfiletolist(renamed, m, 2, again).ok());
    EXPECT_EQ(again, wantXls);
}

TEST_F(Sheets, KeyColumnAndHeaderRange)
{
    SheetTable list;
    // The fourth header cell holds a title of the table, but only the first
    // (table size) columns are searched for titles in a workbook.
    list.headers = {u"表号"_s, u"用户名"_s, u"其他"_s, u"地址"_s};
    list.rows = {{u"A1"_s, u"n1"_s, {}, u"d1"_s},
                 {u"A2"_s, u"n2"_s, {}, u"d2"_s},
                 {u"A3"_s, u"n3"_s, {}, u"d3"_s},
                 {u"A4"_s, u"n4"_s, {}, u"d4"_s},
                 {u"A5"_s, QString(), {}, u"d5"_s},
                 {u"A6"_s, u"n6"_s, {}, u"d6"_s}};
    for (const QString& name : {u"k.xlsx"_s, u"k.xls"_s}) {
        const QString file = path(name);
        ASSERT_TRUE(savelisttoexcel(file, list).ok());
        QList<QStringList> rows;
        ASSERT_TRUE(loadfiletolist(file, cols, 2, rows).ok());
        // The 其他 header is in the fourth file column, while the table has three entries. So 地址
        // there is not found, and the third cell of every workbook row is null.
        EXPECT_EQ(rows.size(), 4) << "key column 2 empty in row 6 ends the data";
        EXPECT_EQ(rows.first(), (QStringList{u"A1"_s, u"n1"_s, QString()})) << name.toStdString();
        rows.clear();
        ASSERT_TRUE(loadfiletolist(file, cols, 1, rows).ok());
        EXPECT_EQ(rows.size(), 6);
    }
    // With key column 1, an empty first cell in row 2 gives no rows at all.
    SheetTable gap = list;
    gap.rows[0][0].clear();
    const QString file = path(u"gap.xlsx"_s);
    ASSERT_TRUE(savelisttoexcel(file, gap).ok());
    QList<QStringList> rows;
    ASSERT_TRUE(loadfiletolist(file, cols, 1, rows).ok());
    EXPECT_TRUE(rows.isEmpty());
    // The same header in a CSV is found wherever it stands.
    const QString csvFile = path(u"k.csv"_s);
    ASSERT_TRUE(savelisttocsv(csvFile, list).ok());
    ASSERT_TRUE(loadfiletolist(csvFile, cols, 1, rows).ok());
    // rows is still empty after the gap load, so first() is the CSV's first row, where 地址 in the
    // fourth column is found.
    EXPECT_EQ(rows.first(), (QStringList{u"A1"_s, u"n1"_s, u"d1"_s}));
}

// A template with notes has two sheets, the header in 导入内容 and one note per row in 导入说明. Without
// notes there is only the first sheet, and an unwritable path gives a fixed message.
TEST_F(Sheets, TemplatesCarryTheirSheetsAndNotes)
{
    const ColumnTable t = table({{"watermeter_mac", "表号"}, {"name", "用户名"}});
    for (const QString& name : {u"t.xlsx"_s, u"t.xls"_s}) {
        const QString file = path(name);
        Outcome o = writetemplate(file, t, u"表号必填;用户名可空"_s);
        ASSERT_TRUE(o.ok()) << o.detail.toStdString();
        EXPECT_EQ(o.message, file + u" EXCEL数据导出成功!"_s);
        QString err;
        QJsonArray book = readWithPython(file, &err);
        ASSERT_EQ(sheetNames(book), (QStringList{u"导入内容"_s, u"导入说明"_s})) << err.toStdString();
        EXPECT_EQ(sheetRows(book, 0), (QList<QStringList>{{u"表号"_s, u"用户名"_s}}));
        EXPECT_EQ(sheetRows(book, 1), (QList<QStringList>{{u"表号必填"_s}, {u"用户名可空"_s}}));

        // Overwrites the same file, now with no notes.
        ASSERT_TRUE(writetemplate(file, t, QString()).ok());
        book = readWithPython(file, &err);
        EXPECT_EQ(sheetNames(book), QStringList{u"导入内容"_s});
    }
    const Outcome bad = writetemplate(path(u"no/dir/t.xlsx"_s), t, QString());
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.message, u"生成模式出错或已经被其他程序打开！请检查文件的格式是否正确！"_s);
}

TEST_F(Sheets, QueryExportToWorkbooks)
{
    const ColumnTable t = table({{"watermeter_mac", "表号"}});
    QList<QStringList> data;
    // 65,536 data rows. With the header that is one row more than the 65,536 rows an .xls sheet
    // holds.
    for (int i = 0; i < 65536; ++i) data.append({u"%1"_s.arg(i), u"'x"_s});
    // 65,535 records fit an .xls under the header; one more is refused and nothing is written.
    const QString xls = path(u"q.xls"_s);
    ListRows over({u"watermeter_mac"_s, u"memo"_s}, data);
    Outcome o = savequerytoexcel(xls, over, t);
    EXPECT_FALSE(o.ok());
    // Record and column are counted from zero: record 65535 is the first that does not fit, and in
    // the long-cell case record 1, column 1 is the failing cell.
    EXPECT_EQ(o.message, u"第65535行0列出现数据不正常"_s);
    EXPECT_FALSE(QFileInfo::exists(xls));

    data.removeLast();
    ListRows fits({u"watermeter_mac"_s, u"memo"_s}, data);
    o = savequerytoexcel(xls, fits, t);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.rows, 65535);

    // A cell beyond the format's text limit stops the export at that cell.
    QList<QStringList> longCell = {{u"a"_s, u"b"_s}, {u"c"_s, QString(40000, u'x')}};
    ListRows tooLong({u"watermeter_mac"_s, u"memo"_s}, longCell);
    const QString xlsx = path(u"q.xlsx"_s);
    o = savequerytoexcel(xlsx, tooLong, t);
    EXPECT_EQ(o.message, u"第1行1列出现数据不正常"_s);
    EXPECT_FALSE(QFileInfo::exists(xlsx));
    // Hidden files are listed too, so no leftover whose name contains q.xlsx can escape the check.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(u"q.xlsx"_s).isEmpty())
        << "no temporary file left behind";

    ListRows small({u"watermeter_mac"_s, u"memo"_s}, longCell.mid(0, 1));
    ASSERT_TRUE(savequerytoexcel(xlsx, small, t).ok());
    QString err;
    bool allText = false;
    // memo has no table entry, so its column name is written as the title.
    const auto seen = sheetRows(readWithPython(xlsx, &err), 0, &allText);
    EXPECT_EQ(seen, (QList<QStringList>{{u"表号"_s, u"memo"_s}, {u"a"_s, u"b"_s}})) << err.toStdString();
    EXPECT_TRUE(allText);
}

TEST_F(Sheets, BadFilesGiveAMessageAndNoRows)
{
    QString valid = path(u"valid.xlsx"_s);
    ASSERT_TRUE(savelisttoexcel(valid, sampleList()).ok());
    const QByteArray good = readAll(valid);
    QByteArray corrupt = good;
    // Flips bits every 97 bytes, leaving the first and last 200 bytes intact.
    for (qsizetype i = 200; i < corrupt.size() - 200; i += 97) corrupt[i] = char(corrupt[i] ^ 0x5A);

    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    // Among the cases: a shared-string index 7 with no strings part, rows whose r goes backwards,
    // the column XFE just past the last column XFD, and 3,000,000 empty cells in one row.
    const QList<Case> cases = {
        {"empty file", {}, msg::badSpreadsheet()},
        {"text file", "表号,用户名\r\n", msg::badSpreadsheet()},
        {"truncated zip", good.left(good.size() / 2), msg::badSpreadsheet()},
        {"corrupt zip", corrupt, msg::badSpreadsheet()},
        {"truncated xls", readAll(testenv::sourceDir() + u"/tests/fixtures/exchange/xlwt_meters.xls"_s).left(1500),
         msg::badSpreadsheet()},
        {"unclosed XML", makeZip(minimalParts("<row r=\"1\">" + inlineCell("A1", "表号"))), msg::badSpreadsheet()},
        {"entity declarations",
         makeZip([] {
             auto p = minimalParts({});
             p[u"xl/worksheets/sheet1.xml"_s] = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]>"
                                                "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&a;"
                                                "</t></is></c></row></sheetData></worksheet>";
             return p;
         }()),
         msg::badSpreadsheet()},
        {"shared string out of range", makeZip(minimalParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")),
         msg::badSpreadsheet()},
        {"rows out of order",
         makeZip(minimalParts("<row r=\"2\">" + inlineCell("A2", "x") + "</row><row r=\"1\"></row>")),
         msg::badSpreadsheet()},
        {"column out of range", makeZip(minimalParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
         msg::badSpreadsheet()},
        {"row wider than the format allows",
         makeZip(minimalParts("<row r=\"1\">" + QByteArray("<c/>").repeated(3000000) + "</row>")),
         msg::badSpreadsheet()},
    };
    for (const auto& c : cases) {
        // Every case is written under an .xlsx name; the truncated .xls case too must be
        // recognised by its content.
        const QString file = path(u"bad.xlsx"_s);
        ASSERT_TRUE(writeAll(file, c.bytes));
        QList<QStringList> rows = {{u"kept"_s}};
        const Outcome o = loadfiletolist(file, cols, 1, rows);
        EXPECT_FALSE(o.ok()) << c.what;
        EXPECT_EQ(o.message, c.message) << c.what << " " << o.detail.toStdString();
        EXPECT_EQ(rows.size(), 1) << c.what;
    }
    QList<QStringList> rows;
    // A missing file and a directory give cannotOpen, not badSpreadsheet.
    for (const QString& missing : {path(u"none.xlsx"_s), dir.path()}) {
        const Outcome o = loadfiletolist(missing, cols, 1, rows);
        EXPECT_EQ(o.message, msg::cannotOpen()) << missing.toStdString();
    }
}

TEST_F(Sheets, HugeButHarmlessContentReadsQuickly)
{
    // Millions of empty cells, a forged count in the shared strings, rich text
    // with phonetic hints, and a 1 MB cell.
    QByteArray wide;
    // 16,000 empty cells per row, still below the 16,384-column limit.
    for (int i = 0; i < 16000; ++i) wide += "<c/>";
    QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "表号") + "<c r=\"B1\" t=\"s\"><v>0</v></c>"
                       + "<c r=\"C1\" t=\"s\"><v>1</v></c>" + wide + "</row>";
    const QByteArray big(1 << 20, 'z');
    sheet += "<row r=\"2\">" + inlineCell("A2", "K") + inlineCell("B2", big) + wide + "</row>";
    QByteArray empties;
    for (int i = 0; i < 20; ++i) empties += "<c s=\"0\"/>";
    // Rows 3 to 60000 carry no r attribute, so their numbers follow from order. Each has one
    // number and 20 styled empty cells.
    for (int r = 3; r <= 60000; ++r) sheet += "<row><c><v>" + QByteArray::number(r) + "</v></c>" + empties + "</row>";
    // The counts claim two billion strings though two follow, and the load must still succeed. The
    // second string's runs must join into 地址 with the phonetic text left out, since that title is
    // matched in row 1.
    const QByteArray strings = "<sst uniqueCount=\"2000000000\" count=\"2000000000\"><si><t>用户名</t></si>"
                               "<si><r><t>地</t></r><r><t>址</t></r><rPh><t>di zhi</t></rPh></si></sst>";
    const QString file = path(u"huge.xlsx"_s);
    ASSERT_TRUE(writeAll(file, makeZip(minimalParts(sheet, strings))));
    QList<QStringList> rows;
    const Outcome o = loadfiletolist(file, cols, 1, rows);
    ASSERT_TRUE(o.ok()) << o.detail.toStdString();
    // Rows 2 to 60000 are data: 59,999 rows.
    ASSERT_EQ(rows.size(), 59999);
    EXPECT_EQ(rows[0][0], u"K"_s);
    EXPECT_EQ(rows[0][1], QString::fromLatin1(big));
    EXPECT_EQ(rows.last(), (QStringList{u"60000"_s, QString(), QString()}));
}

// Each ReadLimits field is lowered alone, and small = {} restores the defaults. The strings part
// holds 1000 strings totalling 2,890 digits in about 18,900 bytes of XML, so caps of 100 strings,
// 500 characters and 4,000 bytes each trip, and the sheet XML is far over 100 bytes.
TEST(SheetReader, LimitsStopOversizedParts)
{
    QByteArray strings = "<sst>";
    for (int i = 0; i < 1000; ++i) strings += "<si><t>" + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    const QByteArray zip = makeZip(minimalParts("<row r=\"1\"><c t=\"s\"><v>1</v></c></row>", strings));
    auto onRow = [](qint64, const QStringList&) { return true; };
    ReadLimits small;
    small.strings = 100;
    EXPECT_EQ(readXlsxData(zip, 2, onRow, {}, small).error, SheetRead::Error::TooLarge);
    small = {};
    small.stringChars = 500;
    EXPECT_EQ(readXlsxData(zip, 2, onRow, {}, small).error, SheetRead::Error::TooLarge);
    small = {};
    small.stringsXml = 4000;  // a zip bomb is cut off by the decompressed size
    EXPECT_EQ(readXlsxData(zip, 2, onRow, {}, small).error, SheetRead::Error::TooLarge);
    small = {};
    small.sheetXml = 100;
    EXPECT_EQ(readXlsxData(zip, 2, onRow, {}, small).error, SheetRead::Error::TooLarge);
    // With the default limits the same workbook reads.
    EXPECT_TRUE(readXlsxData(zip, 2, onRow).ok());
}

TEST(SheetReader, CellValuesAsTheSpreadsheetShowsThem)
{
    const QByteArray styles =
        R"x(<styleSheet><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="165" formatCode="0.00_);[Red]\(0.00\)"/></numFmts><cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/><xf numFmtId="49"/></cellXfs></styleSheet>)x";
    // The cellXfs indices 0 to 5 map to numFmtIds 0, 14, 164, 165, 22 and 49. B1 uses built-in
    // format 14, so 43802 shows as a date, and C1's custom 164 is a date too, dropping the .5.
    // D1's bracketed [Red] format is plain 1.5, E1 is a date-time, and F1's text format 49 keeps
    // 12.
    const QByteArray sheet = R"(<row r="1"><c r="A1"><v>201912345678</v></c><c r="B1" s="1"><v>43802</v></c><c r="C1" s="2"><v>43802.5</v></c><c r="D1" s="3"><v>1.5</v></c><c r="E1" s="4"><v>43832.354340277778</v></c><c r="F1" s="5"><v>12</v></c><c r="G1" t="b"><v>0</v></c><c r="H1" t="str"><v>a_x000D_b</v></c><c r="I1"><v>1.23456789012345E+17</v></c><c r="J1" t="e"><v>#N/A</v></c></row><row><c><v>-0.1</v></c></row>)";
    QList<QStringList> got;
    const SheetRead r = readXlsxData(makeZip(minimalParts(sheet, {}, styles)), 10, [&](qint64, const QStringList& c) {
        got << c;
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], (QStringList{u"201912345678"_s, u"2019-12-03"_s, u"2019-12-03"_s, u"1.5"_s,
                                   u"2020-01-02 08:30:15"_s, u"12"_s, u"FALSE"_s, u"a\rb"_s,
                                   u"123456789012345000"_s, u"#N/A"_s}));
    EXPECT_EQ(got[1].first(), u"-0.1"_s);

    EXPECT_EQ(numberText(0.1 + 0.2), u"0.3"_s);
    EXPECT_EQ(numberText(1e15), u"1000000000000000"_s);
    EXPECT_EQ(numberText(-42), u"-42"_s);
    EXPECT_EQ(serialDateText(59, 1, false), u"1900-02-28"_s);
    EXPECT_EQ(serialDateText(60, 1, false), u"1900-02-29"_s) << "the spreadsheet's own 1900 leap day";
    EXPECT_EQ(serialDateText(61, 1, false), u"1900-03-01"_s);
    EXPECT_EQ(serialDateText(0, 1, true), u"1904-01-01"_s);
    // 0.9999999 of a day is 86,399.99 seconds, which rounds to 86,400, so the time becomes
    // midnight of the next day.
    EXPECT_EQ(serialDateText(1.9999999, 2, false), u"1900-01-02 00:00:00"_s) << "seconds round into the next day";
    EXPECT_EQ(dateKindOfFormat(u"h:mm AM/PM"), 3);
    EXPECT_EQ(dateKindOfFormat(u"yyyy-mm-dd hh:mm"), 2);
    // The m is inside quotes and Red is inside brackets, so neither counts as a date part.
    EXPECT_EQ(dateKindOfFormat(u"[Red]0.00;\"m\"0"), 0);
    EXPECT_EQ(dateKindOfFormat(u"@"), 0);
    EXPECT_EQ(dateKindOfFormat(u"General"), 0);
}

TEST_F(Sheets, WorkerJobHandsRowsOverWhole)
{
    const QString file = path(u"job.csv"_s);
    SheetTable list = sampleList();
    for (int i = 0; i < 5000; ++i) list.rows.append({u"M%1"_s.arg(i), u"n"_s, u"a"_s});
    ASSERT_TRUE(savelisttocsv(file, list).ok());

    std::unique_ptr<ExchangeJob> job(ExchangeJob::load(file, cols, 1, 0));
    QSignalSpy done(job.get(), &ExchangeJob::finished);
    job->start();
    // The spy's wait runs the event loop, which lets the finished signal from the worker arrive.
    ASSERT_TRUE(done.wait(30000));
    const Outcome o = done.at(0).at(0).value<Outcome>();
    EXPECT_TRUE(o.ok());
    EXPECT_EQ(o.rows, list.rows.size());
    // All rows are handed over at once, in file order, and position ends at the row count.
    EXPECT_EQ(job->takeRows(), list.rows);
    EXPECT_EQ(job->position(), list.rows.size());

    // A cancelled job adds nothing.
    std::unique_ptr<ExchangeJob> stopped(new ExchangeJob([](const Control& c, QList<QStringList>& rows) {
        while (!c.cancelled()) QThread::msleep(5);
        rows.append({u"partial"_s});
        Outcome o;
        o.status = Outcome::Status::Cancelled;
        return o;
    }));
    QSignalSpy done2(stopped.get(), &ExchangeJob::finished);
    stopped->start();
    // Cancelled right after starting; without this the function's loop would never end and the
    // wait would time out.
    stopped->cancel();
    ASSERT_TRUE(done2.wait(10000));
    EXPECT_EQ(done2.at(0).at(0).value<Outcome>().status, Outcome::Status::Cancelled);
}

TEST(FuzzFindings, ReadWithoutHarm)
{
    // Inputs the fuzz targets once crashed on (scripts/fuzz): each is read by
    // every path and must give an outcome, not a crash.
    const QDir dir(testenv::sourceDir() + u"/tests/fixtures/exchange/fuzz"_s);
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir tmp;
    const ColumnTable t = table({{"index", "序号"}, {"watermeter_mac", "表号"}, {"name", "用户名"}});
    for (const QString& f : files) {
        const QByteArray bytes = readAll(dir.filePath(f));
        // Each input is copied under three extensions, so the CSV, .xlsx and .xls paths all see
        // the same bytes.
        for (const QString& ext : {u"csv"_s, u"xlsx"_s, u"xls"_s}) {
            const QString copy = tmp.filePath(u"in."_s + ext);
            ASSERT_TRUE(writeAll(copy, bytes));
            QList<QStringList> rows;
            const Outcome o = loadfiletolist(copy, t, 1, rows);
            // Any outcome is accepted as long as a failure carries a message.
            EXPECT_TRUE(o.ok() || !o.message.isEmpty()) << f.toStdString() << " as " << ext.toStdString();
        }
    }
    // Workbooks FreeXL overruns its buffers on (a string longer than its
    // record; records hidden behind zero padding, which FreeXL reads on
    // through): refused before FreeXL sees them.
    for (const QString& f : {u"xls-string-past-record.xls"_s, u"xls-records-after-padding.xls"_s}) {
        QList<QStringList> rows;
        const QString copy = tmp.filePath(f);
        ASSERT_TRUE(QFile::copy(dir.filePath(f), copy));
        EXPECT_EQ(loadfiletolist(copy, t, 1, rows).message, msg::badSpreadsheet()) << f.toStdString();
    }
}
