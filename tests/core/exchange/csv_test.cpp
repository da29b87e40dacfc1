/*
 * Tests the CSV reader and writer and the file helpers built on them: list export and import,
 * header matching by title, size limits, templates, query export, cancelled writes, the overwrite
 * prompt and dialog filters. The local parse helper pushes bytes through an in-memory QBuffer into
 * csv::Reader. It calls prepare once, pulls records with next until it returns false, then checks
 * failed, and most reader tests compare its rows with an expected table. The CsvFiles fixture
 * gives every test its own QTemporaryDir, so files written by one test never reach another.
 */
#include "exchange/csv.h"
#include "exchange/messages.h"
#include "exchange/sheetfiles.h"
#include "exchange/textcodec.h"
#include "exchangetestutil.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

using namespace exchange;
using namespace exchangetest;
using namespace Qt::StringLiterals;

namespace {

// Reads every record from the bytes. A false prepare or a failed reader is recorded as a test
// failure, but the rows read so far are still returned, so the caller's comparison also shows what
// came back.
QList<QStringList> parse(const QByteArray& bytes)
{
    QBuffer b;
    // The data is set before opening, because QBuffer::setData does nothing once the buffer is
    // open.
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    csv::Reader r(&b);
    EXPECT_TRUE(r.prepare());
    QList<QStringList> out;
    // One list is reused for all records; next overwrites it with each record's fields, and a copy
    // is appended each time.
    QStringList f;
    while (r.next(f)) out << f;
    // Checked after the loop, so a stop caused by an error rather than by the end of input fails
    // the test.
    EXPECT_FALSE(r.failed());
    return out;
}

class CsvFiles : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Deleted with its contents when the fixture is destroyed, so each test starts from an empty
    // directory.
    QTemporaryDir dir;
};

} // namespace

// Line ends may be CRLF, LF or a lone CR. Empty input gives no records, while an empty line gives
// one record holding one empty field. A quote is special only as the first character of a field,
// and an unclosed quote leaves the field as plain text ending at the next comma.
TEST(CsvReader, SplitsRecordsAsWritten)
{
    struct Case
    {
        const char* what;
        QByteArray in;
        // Nested C strings keep the table compact; they are turned into QStringList rows below.
        std::vector<std::vector<const char*>> want;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"final line end adds no record", "a,b\r\n", {{"a", "b"}}},
        {"no final line end", "a,b", {{"a", "b"}}},
        {"empty lines are records", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"trailing comma gives an empty field", "h1,h2\r\nx,y,\r\n", {{"h1", "h2"}, {"x", "y", ""}}},
        {"LF and lone CR ends", "a\nb\rc", {{"a"}, {"b"}, {"c"}}},
        {"nothing trimmed", " a , b \r\n", {{" a ", " b "}}},
        {"quoted comma", "\"3栋,2单元\",x,\r\n", {{"3栋,2单元", "x", ""}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",z\r\n", {{"say \"hi\"", "z"}}},
        {"line break inside quotes", "\"l1\r\nl2\",n\r\nnext\r\n", {{"l1\r\nl2", "n"}, {"next"}}},
        {"quote inside a plain field stays", "ab\"c,d\r\n", {{"ab\"c", "d"}}},
        {"unclosed quote is read as plain text", "\"abc,def\r\nx,y\r\n", {{"\"abc", "def"}, {"x", "y"}}},
        {"text after the closing quote is kept", "\"ab\"cd,e\r\n", {{"abcd", "e"}}},
        {"comma at the very end", "a,", {{"a", ""}}},
    };
    for (const auto& c : cases) {
        QList<QStringList> want;
        for (const auto& r : c.want) {
            QStringList row;
            // fromUtf8 because the literals hold Chinese text stored as UTF-8 in the source.
            for (const auto& f : r) row << QString::fromUtf8(f);
            want << row;
        }
        // The case name goes into the failure message, so a failing row of the table can be found.
        EXPECT_EQ(parse(c.in), want) << c.what;
    }
}

// The same text is given as GB18030, as UTF-8 and as UTF-8 with a byte-order mark, and the reader
// must give identical rows without being told the encoding. In the marked case the three mark
// bytes must not reach the first header field.
TEST(CsvReader, DetectsTheCharacterSet)
{
    const QString text = u"表号,用户名\r\n0012AB34,张三\r\n"_s;
    const QList<QStringList> want = {{u"表号"_s, u"用户名"_s}, {u"0012AB34"_s, u"张三"_s}};
    EXPECT_EQ(parse(codec::encode(text, CsvEncoding::Gb18030)), want) << "GB18030";
    EXPECT_EQ(parse(text.toUtf8()), want) << "UTF-8";
    EXPECT_EQ(parse("\xEF\xBB\xBF" + text.toUtf8()), want) << "UTF-8 with byte-order mark";
    // A character outside GBK survives GB18030 (four-byte form).
    const QString rare = u"𠀀,€\r\n"_s;
    // The extra parentheses keep the commas of the braced list from splitting the macro arguments.
    EXPECT_EQ(parse(codec::encode(rare, CsvEncoding::Gb18030)), (QList<QStringList>{{u"𠀀"_s, u"€"_s}}));
}

TEST(CsvReader, SequencesCutBetweenPiecesDecode)
{
    // Over 1 MiB of two-byte GB18030 text after one ASCII byte, so pieces end inside a character.
    const QString text = u"水表读数"_s.repeated(150000);
    // In GB18030 each line is 1 + 600000 × 2 + 3 = 1,200,004 bytes, so the second record starts
    // past the first megabyte.
    const QString line = u"a"_s + text + u",x\r\n"_s;
    const QByteArray bytes = codec::encode(line + line, CsvEncoding::Gb18030);
    const auto rows = parse(bytes);
    ASSERT_EQ(rows.size(), 2);
    // The second record is checked field by field, because both its start and its end lie after
    // piece boundaries.
    EXPECT_EQ(rows[1][0], u"a"_s + text);
    EXPECT_EQ(rows[1][1], u"x"_s);
}

// Fields are quoted only when they hold a comma, a quote or a line break, and inner quotes are
// doubled. writeLine ends with CRLF right after the last field, while writeRecord adds one more
// comma first: five fields, the last one null, end in ",,\r\n".
TEST(CsvWriter, QuotesOnlyWhatNeedsIt)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    csv::Writer w(&b, CsvEncoding::Utf8);
    w.writeLine({u"表号"_s, u"地址"_s});
    w.writeRecord({u"0012AB34"_s, u"3栋,2单元"_s, u"说\"明\""_s, u"a\r\nb"_s, QString()});
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(b.data(), QByteArray("表号,地址\r\n0012AB34,\"3栋,2单元\",\"说\"\"明\"\"\",\"a\r\nb\",,\r\n"));
}

// Each encoding writes the list, checks that the file opens with the header and first record and
// has no byte-order mark, then reads it back through titles and expects the rows unchanged. The
// rows include quotes, an embedded CRLF, null cells and a character outside the basic plane.
TEST_F(CsvFiles, ListRoundTripInBothEncodings)
{
    SheetTable list;
    list.headers = {u"表号"_s, u"用户名"_s, u"地址"_s};
    list.rows = {{u"0012AB34"_s, u"张三"_s, u"阳光小区3栋,2单元"_s},
                 {u"000123456789012345"_s, u"O'Brien \"李\""_s, u"第一行\r\n第二行"_s},
                 {u"𠀀€"_s, QString(), QString()}};
    const auto table = exchangetest::table({{"mac", "表号"}, {"name", "用户名"}, {"addr", "地址"}});
    for (const auto enc : {CsvEncoding::Gb18030, CsvEncoding::Utf8}) {
        // Both encodings use the same path, so the second save overwrites the first.
        const QString file = path(u"list.csv"_s);
        const Outcome w = savelisttocsv(file, list, enc);
        ASSERT_TRUE(w.ok()) << w.detail.toStdString();
        const QByteArray bytes = readAll(file);
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        // The first record ends with a comma before CRLF, so list rows are written with the
        // trailing comma.
        EXPECT_TRUE(bytes.startsWith(codec::encode(u"表号,用户名,地址\r\n0012AB34,张三,\"阳光小区3栋,2单元\",\r\n", enc)));
        if (enc == CsvEncoding::Gb18030) {
            EXPECT_TRUE(bytes.contains("\xD5\xC5\xC8\xFD")) << "张三 in GBK bytes";
        }
        QList<QStringList> rows;
        const Outcome r = loadfiletolist(file, table, 1, rows);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(rows, list.rows);
    }
}

// Each loaded row has one cell per table entry, in table order. A cell is filled from the file
// column whose header equals the entry's title exactly, or is left null. Of the two entries titled
// 电话, only the first ever receives a value.
TEST_F(CsvFiles, HeaderMatchingByTitle)
{
    const auto cols = table({{"watermeter_mac", "表号"}, {"name", "用户名"}, {"phone", "电话"}, {"phone2", "电话"}});
    struct Case
    {
        const char* what;
        QString file;
        QList<QStringList> want;
    };
    // In the first case the file order is 电话, 表号, 用户名, so 138 from file column 1 lands in table
    // column 3, A1 in column 1, 张三 in column 2, and the second 电话 entry stays null.
    const QList<Case> cases = {
        {"other order", u"电话,表号,用户名\r\n138,A1,张三\r\n"_s, {{u"A1"_s, u"张三"_s, u"138"_s, QString()}}},
        {"missing title and unknown title", u"备注,表号\r\nx,A1\r\n"_s, {{u"A1"_s, QString(), QString(), QString()}}},
        {"duplicate header: first wins", u"表号,表号\r\nA1,A2\r\n"_s, {{u"A1"_s, QString(), QString(), QString()}}},
        {"short line", u"表号,用户名,电话\r\nA1\r\n"_s, {{u"A1"_s, QString(), QString(), QString()}}},
        {"untrimmed in CSV", u" 表号,用户名\r\nA1,张三\r\n"_s, {{QString(), u"张三"_s, QString(), QString()}}},
        {"empty line is a row", u"表号\r\nA1\r\n\r\nA2\r\n"_s,
         {{u"A1"_s, {}, {}, {}}, {QString(), {}, {}, {}}, {u"A2"_s, {}, {}, {}}}},
    };
    for (const auto& c : cases) {
        const QString file = path(u"in.csv"_s);
        // The files are GB18030 bytes, which the loader must decode before any title can match.
        ASSERT_TRUE(writeAll(file, codec::encode(c.file, CsvEncoding::Gb18030)));
        QList<QStringList> rows;
        ASSERT_TRUE(loadfiletolist(file, cols, 1, rows).ok()) << c.what;
        EXPECT_EQ(rows, c.want) << c.what;
    }
}

// The entry whose field is index is filled with the row's position in the whole list, not taken
// from the file. One row is already present, so the two new rows get 1 and 2 in place of the
// file's 9s.
TEST_F(CsvFiles, IndexCaptionCountsFromTheListEnd)
{
    const auto cols = table({{"index", "序号"}, {"mac", "表号"}});
    const QString file = path(u"in.CSV"_s);  // upper-case extension is CSV too
    ASSERT_TRUE(writeAll(file, "\xD0\xF2\xBA\xC5,\xB1\xED\xBA\xC5\r\n9,A1\r\n9,A2\r\n"));
    QList<QStringList> rows = {{u"0"_s, u"old"_s}};
    const Outcome o = loadfiletolist(file, cols, 1, rows);
    ASSERT_TRUE(o.ok());
    // rows counts only the records of this file, not the row already in the list.
    EXPECT_EQ(o.rows, 2);
    EXPECT_EQ(rows, (QList<QStringList>{{u"0"_s, u"old"_s}, {u"1"_s, u"A1"_s}, {u"2"_s, u"A2"_s}}));
}

TEST_F(CsvFiles, UnreadableFileIsReported)
{
    QList<QStringList> rows = {{u"kept"_s}};
    const auto cols = table({{"mac", "表号"}});
    for (const QString& file : {path(u"missing.csv"_s), dir.path() + u"/"_s}) {
        // The slash-ended entry is replaced by sub.csv in the same directory, which also does not
        // exist.
        const Outcome o = loadfiletolist(file.endsWith(u'/') ? dir.path() + u"/sub.csv"_s : file, cols, 1, rows);
        EXPECT_FALSE(o.ok());
        EXPECT_EQ(o.message, msg::cannotOpen());
    }
    // A directory named like a CSV file must also give cannotOpen.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.csv"_s));
    const Outcome o = loadfiletolist(path(u"folder.csv"_s), cols, 1, rows);
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(o.message, msg::cannotOpen());
    // Each failed load appended nothing, so the one starting row is still the only row.
    EXPECT_EQ(rows.size(), 1);
}

TEST_F(CsvFiles, FilesBeyondTheReadersLimitsAreAMessageNotAnExhaustedMemory)
{
    // A field, a record and a file too large, each read by both readers;
    // the list the rows would join keeps what it had.
    const QByteArray longLine(csv::Reader::kMaxFieldChars + 10, 'x');
    // The header holds one title, so only the data line exceeds the field count.
    QByteArray manyFields = "表号\r\n";
    // Each pass adds a field and a comma, and the last comma opens one more empty field, so the
    // record has kMaxFields + 2 fields.
    for (qsizetype i = 0; i <= csv::Reader::kMaxFields; ++i)
        manyFields += "a,";
    // The header line is followed by kMaxRecords + 1 line ends, each ending an empty record.
    // Counting the header, that makes kMaxRecords + 2 records.
    const QByteArray manyRecords = "表号\n" + QByteArray(csv::Reader::kMaxRecords + 1, '\n');
    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a line longer than a field may be", "表号\r\n" + longLine + "\r\n"},
        {"an unclosed quote before a long field", "表号\r\n\"" + longLine},
        {"a record of too many fields", manyFields},
        {"too many records", manyRecords},
    };
    const auto cols = table({{"mac", "表号"}});
    // Every case overwrites the same path, and each one starts with a one-row list that must
    // survive the failure.
    for (const Case& c : cases) {
        const QString file = path(u"big.csv"_s);
        ASSERT_TRUE(writeAll(file, c.bytes));
        QList<QStringList> rows = {{u"kept"_s}};
        const Outcome o = loadfiletolist(file, cols, 1, rows);
        EXPECT_FALSE(o.ok()) << c.what;
        EXPECT_EQ(o.message, msg::tooLarge()) << c.what;
        EXPECT_EQ(rows.size(), 1) << c.what;
        SheetTable t;
        // loadcsvcolumns reads the same file into a fresh table and must stop at the same limit.
        EXPECT_EQ(loadcsvcolumns(file, t).message, msg::tooLarge()) << c.what;
    }
}

// Each stored input is parsed, written back with writeLine in UTF-8 and parsed again, and the two
// results must be equal. So whatever the reader accepts, the writer can reproduce.
TEST(CsvFuzzFindings, EveryRecordReadSurvivesAWriteAndASecondRead)
{
    // Inputs the CSV fuzz target found (scripts/fuzz): what is read is
    // written and read again unchanged.
    const QDir dir(testenv::sourceDir() + u"/tests/fixtures/exchange/fuzz"_s);
    // Only files whose names start with csv- are used here.
    for (const QString& f : dir.entryList({u"csv-*"_s}, QDir::Files)) {
        QList<QStringList> first = parse(readAll(dir.filePath(f)));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        csv::Writer w(&out, CsvEncoding::Utf8);
        for (const QStringList& r : first)
            w.writeLine(r);
        w.flush();
        EXPECT_EQ(parse(out.data()), first) << f.toStdString();
    }
}

// Unlike an empty workbook, an empty CSV is not an error: ok, no message, and nothing appended.
TEST_F(CsvFiles, EmptyFileGivesNoRowsAndNoMessage)
{
    const QString file = path(u"empty.csv"_s);
    ASSERT_TRUE(writeAll(file, {}));
    QList<QStringList> rows;
    const Outcome o = loadfiletolist(file, table({{"mac", "表号"}}), 1, rows);
    EXPECT_TRUE(o.ok());
    EXPECT_TRUE(o.message.isEmpty());
    EXPECT_TRUE(rows.isEmpty());
}

// A template holds the header line. When notes are given, a line 说明: follows, then each
// semicolon-separated note on its own line, with no line end after the last. Without notes there
// is only the header line. writecsvsample puts its sample record after the header, with no
// trailing comma, and reports a different message.
TEST_F(CsvFiles, TemplatesHaveTheirExactBytes)
{
    const auto cols = table({{"mac", "表号"}, {"name", "用户名"}});
    const QString file = path(u"t.csv"_s);
    Outcome o = writetemplate(file, cols, u"表号必填;用户名可空"_s, CsvEncoding::Utf8);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.message, file + u" EXCEL数据导出成功!"_s);
    EXPECT_EQ(readAll(file), QByteArray("表号,用户名\r\n说明:\r\n表号必填\r\n用户名可空"));

    // The GB18030 case is compared with encoded expected text rather than literal bytes.
    o = writetemplate(file, cols, QString(), CsvEncoding::Gb18030);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(readAll(file), codec::encode(u"表号,用户名\r\n", CsvEncoding::Gb18030));

    o = writecsvsample(file, cols, u"a;b"_s, {u"0012AB34"_s, QString()}, CsvEncoding::Utf8);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.message, file + u" file  generate finish!"_s);
    EXPECT_EQ(readAll(file), QByteArray("表号,用户名\r\n0012AB34,\r\n说明:\r\na\r\nb"));
}

// From the titles 表号, 读数, an empty one and 忽略, only the first two become columns, each 60 wide.
// Extra fields are dropped, and the short record A2 is padded with a null.
TEST_F(CsvFiles, FreeFormCsvBuildsColumns)
{
    const QString file = path(u"free.csv"_s);
    ASSERT_TRUE(writeAll(file, codec::encode(u"表号,读数,,忽略\r\nA1,10,x,y\r\nA2\r\n"_s, CsvEncoding::Gb18030)));
    SheetTable t;
    ASSERT_TRUE(loadcsvcolumns(file, t).ok());
    EXPECT_EQ(t.headers, (QStringList{u"表号"_s, u"读数"_s}));
    EXPECT_EQ(t.widths, (QList<int>{60, 60}));
    EXPECT_EQ(t.rows, (QList<QStringList>{{u"A1"_s, u"10"_s}, {u"A2"_s, QString()}}));
    SheetTable kept;
    kept.headers = {u"x"_s};
    // A failed open leaves the table it was given unchanged.
    EXPECT_EQ(loadcsvcolumns(path(u"none.csv"_s), kept).message, msg::cannotOpen());
    EXPECT_EQ(kept.headers, QStringList{u"x"_s});
}

// The header takes each source column name, replaced by the table title wherever a table field
// matches it after trimming: " watermeter_mac " still matches. A name with no match, such as
// money, stays as it is. Every record ends with a trailing comma.
TEST_F(CsvFiles, QueryExportUsesTitlesAndTrailingCommas)
{
    const auto cols = table({{" watermeter_mac ", "表号"}, {"name", "用户名"}});
    const QList<QStringList> data = {{u"A1"_s, u"张三"_s, u"1.50"_s}, {u"A2"_s, QString(), u"-2"_s}};
    ListRows src({u"watermeter_mac"_s, u"name"_s, u"money"_s}, data);
    const QString file = path(u"q.csv"_s);
    ASSERT_TRUE(savequerytocsv(file, src, cols, CsvEncoding::Utf8).ok());
    EXPECT_EQ(readAll(file), QByteArray("表号,用户名,money\r\nA1,张三,1.50,\r\nA2,,-2,\r\n"));
    ListRows plain({u"watermeter_mac"_s}, data);
    // With an empty column table, the raw column names form the header.
    ASSERT_TRUE(savequerytocsv(file, plain, {}, CsvEncoding::Utf8).ok());
    EXPECT_TRUE(readAll(file).startsWith("watermeter_mac\r\n"));
}

TEST_F(CsvFiles, FailedWriteKeepsTheOldFile)
{
    const QString file = path(u"keep.csv"_s);
    ASSERT_TRUE(writeAll(file, "old"));
    SheetTable list;
    list.headers = {u"a"_s};
    list.rows = {{u"1"_s}};
    // Set before the call, so the save sees the cancel request from the start.
    std::atomic_bool stop{true};
    Control c;
    c.cancel = &stop;
    EXPECT_EQ(savelisttocsv(file, list, CsvEncoding::Utf8, c).status, Outcome::Status::Cancelled);
    EXPECT_EQ(readAll(file), QByteArray("old"));
    // No Control is passed here, so the default argument is used.
    const Outcome o = savelisttocsv(dir.filePath(u"no/such/dir/x.csv"_s), list);
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(o.message, msg::cannotWrite());
}

// checkoverwrite calls the question callback only for an existing file. It returns the path to
// write, or an empty string when the answer is no or the path is empty.
TEST_F(CsvFiles, OverwriteQuestion)
{
    const QString file = path(u"exists.csv"_s);
    ASSERT_TRUE(writeAll(file, "old"));
    QStringList asked;
    auto no = [&](const QString& q) {
        asked << q;
        return false;
    };
    EXPECT_TRUE(checkoverwrite(file, no).isEmpty());
    EXPECT_EQ(asked, QStringList{u"该文件已经存在，要覆盖吗？"_s});
    EXPECT_EQ(readAll(file), QByteArray("old"));
    EXPECT_EQ(checkoverwrite(file, [](const QString&) { return true; }), file);
    asked.clear();
    // A file that does not exist is returned without asking.
    EXPECT_EQ(checkoverwrite(path(u"new.csv"_s), no), path(u"new.csv"_s));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(checkoverwrite(QString(), no).isEmpty());
}

// qtFileFilter turns the program's filter text into Qt dialog form. filterSuffix gives the
// lower-case extension whatever the pattern order, and an empty encoding name gives GB18030.
TEST(FileFilters, ConvertToDialogForm)
{
    EXPECT_EQ(qtFileFilter(msg::importFilter()),
              u"CSV文件(*.csv) (*.CSV *.csv);;Excel2003文件(*.xls) (*.xls *.XLS);;Excel文件(*.xlsx) (*.xlsx *.XLSX)"_s);
    EXPECT_EQ(filterSuffix(u"Excel2003文件(*.xls) (*.xls *.XLS)"_s), u"xls"_s);
    EXPECT_EQ(filterSuffix(u"CSV文件(*.csv) (*.CSV *.csv)"_s), u"csv"_s);
    EXPECT_EQ(csvEncodingFromName(u"utf-8"), CsvEncoding::Utf8);
    EXPECT_EQ(csvEncodingFromName(u"GB18030"), CsvEncoding::Gb18030);
    EXPECT_EQ(csvEncodingFromName(u""), CsvEncoding::Gb18030);
}
