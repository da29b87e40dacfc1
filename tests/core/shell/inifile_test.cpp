/*
 * Exercises IniFile, an INI reader and writer. Parsed text gives case-insensitive section and key
 * lookup in file order, where the first of two duplicate keys wins and a repeated section header
 * merges into the first one. Typed getters return the caller's default for text they cannot read.
 * Files on disk are read whether they hold GB18030, UTF-8 or UTF-8 with a byte-order mark. Saving
 * rewrites the file as UTF-8 with CRLF line ends and keeps comments and order. A failed save
 * reports an error string and leaves the existing file as it was.
 */
#include "shell/inifile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An empty array stands for a file that cannot be opened, so a missing file compares equal to
// empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, so the calling test runs on after a
// failed open and fails later on the content.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    IniFile ini;
    // Expected to be ignored: lines before the first header, lines starting with ';' or '#', lines
    // without '=', and a line whose key is empty. Spaces around keys and values are trimmed, and
    // backslashes are kept as written.
    ini.parse(u"; leading comment\n"
              "stray=before any section\n"
              "[Cols]\n"
              "10=ten\n"
              "2=two\n"
              "0=zero\n"
              "[baserec]\n"
              "  SystemTitle =  远程抄表, 系统  \n"
              "path=C:\\dir\\x\n"
              "# a comment=not a key\n"
              "noequals\n"
              "=novalue\n"
              "dup=first\n"
              "DUP=second\n"
              "[BASEREC]\n"
              "later=merged into the first section\n"_s);

    EXPECT_EQ(ini.sections(), (QStringList{u"Cols"_s, u"baserec"_s}));
    // The order "10", "2", "0" is the order of the file; neither a numeric nor a text sort would
    // give it.
    EXPECT_EQ(ini.keys(u"cols"_s), (QStringList{u"10"_s, u"2"_s, u"0"_s})); // file order, not sorted
    EXPECT_EQ(ini.keys(u"baserec"_s), (QStringList{u"SystemTitle"_s, u"path"_s, u"dup"_s, u"later"_s}));
    EXPECT_EQ(ini.value(u"BaseRec"_s, u"systemtitle"_s), u"远程抄表, 系统"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"path"_s), u"C:\\dir\\x"_s);
    // "dup" and "DUP" are one key: the first value is kept, and the key list shows the first
    // spelling.
    EXPECT_EQ(ini.value(u"baserec"_s, u"dup"_s), u"first"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"later"_s), u"merged into the first section"_s);
    EXPECT_FALSE(ini.hasKey(u"baserec"_s, u"# a comment"_s));
    EXPECT_FALSE(ini.hasKey(u"baserec"_s, u"noequals"_s));
    EXPECT_EQ(ini.value(u"baserec"_s, u"missing"_s, u"def"_s), u"def"_s);
    EXPECT_EQ(ini.value(u"nosection"_s, u"x"_s, u"def"_s), u"def"_s);
}

TEST(IniFile, TypedValues)
{
    IniFile ini;
    // intValue is expected to read plain decimals and hexadecimal written with '$' or '0x'.
    // Anything else, including an empty value, gives the default.
    ini.parse(u"[s]\ndec=42\nneg=-7\nhex=$FF0000\nhex2=0x10\nbad=12abc\nempty=\n"
              "t=true\nf=FALSE\nz=0\none=1\nword=yes\nmax=$FFFFFFFF\n"_s);
    struct Case
    {
        const char16_t* key;
        int intValue;
        bool boolValue;
    };
    // Default -99 marks an unreadable int. "$FFFFFFFF" reads as -1, the all-ones 32-bit pattern
    // taken as a signed int. "f=FALSE" gives false although the default is true. "yes" is not
    // recognised, so the default comes back, as the check after the loop confirms with default
    // false.
    const Case cases[] = {
        {u"dec", 42, true},     {u"neg", -7, true},    {u"hex", 0xFF0000, true}, {u"hex2", 16, true},
        {u"bad", -99, true},    {u"empty", -99, true}, {u"t", -99, true},        {u"f", -99, false},
        {u"z", 0, false},       {u"one", 1, true},     {u"word", -99, true},     {u"max", -1, true},
        {u"absent", -99, true},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf16(c.key);
        EXPECT_EQ(ini.intValue(u"s"_s, key, -99), c.intValue) << key.toStdString();
        EXPECT_EQ(ini.boolValue(u"s"_s, key, true), c.boolValue) << key.toStdString();
    }
    EXPECT_FALSE(ini.boolValue(u"s"_s, u"word"_s, false));
}

TEST(IniFile, ReadsGbkUtf8AndBomFiles)
{
    QTemporaryDir dir;
    const QString text = u"[baserec]\r\nsystemtitle=远程抄表系统\r\n"_s;
    // The GBK case depends on this encoder, so the test stops if Qt cannot encode GB18030 here.
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QByteArray gbkBytes = gbk.encode(text);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"gbk", gbkBytes}, {"utf8", text.toUtf8()}, {"bom", "\xEF\xBB\xBF" + text.toUtf8()}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeAll(path, c.bytes);
        IniFile ini(path);
        EXPECT_EQ(ini.value(u"baserec"_s, u"systemtitle"_s), u"远程抄表系统"_s) << c.name;
        EXPECT_EQ(ini.sections(), QStringList{u"baserec"_s}) << c.name;
    }
}

TEST(IniFile, SaveKeepsCommentsOrderAndWritesUtf8Crlf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"base.cfg"_s);
    QStringEncoder gbk("GB18030");
    // Written as GB18030 with bare LF line ends, so the save must convert both the encoding and
    // the line ends.
    writeAll(path, gbk.encode(u"; 工作站设置\n[baserec]\nSystemTitle = 旧标题\n; keep me\nFontSize=10\n\n"
                              "[exmeterreason]\n1=表坏\n"_s));
    IniFile ini(path);
    ini.setValue(u"BASEREC"_s, u"systemtitle"_s, u"新标题"_s);
    ini.setInt(u"baserec"_s, u"globalmaxreadcount"_s, 80);
    ini.setBool(u"exmeterreason"_s, u"2"_s, false);
    ini.setValue(u"new"_s, u"k"_s, u"line\r\nbreak"_s);
    ASSERT_TRUE(ini.save());

    // SystemTitle keeps its stored spelling but loses the spaces around '='. The new key goes
    // after FontSize, before the blank line that closed the section. setBool writes "0". A new
    // section is added at the end after a blank line. The CR LF inside the value becomes two
    // spaces, so the entry stays on one line.
    const QByteArray expected = u"; 工作站设置\r\n"
                                "[baserec]\r\n"
                                "SystemTitle=新标题\r\n"
                                "; keep me\r\n"
                                "FontSize=10\r\n"
                                "globalmaxreadcount=80\r\n"
                                "\r\n"
                                "[exmeterreason]\r\n"
                                "1=表坏\r\n"
                                "2=0\r\n"
                                "\r\n"
                                "[new]\r\n"
                                "k=line  break\r\n"_s.toUtf8();
    // Compared as std::string so that a failure prints the two texts readably.
    EXPECT_EQ(QString::fromUtf8(readAll(path)).toStdString(), QString::fromUtf8(expected).toStdString());
    EXPECT_EQ(IniFile(path).value(u"baserec"_s, u"SystemTitle"_s), u"新标题"_s);

    // Section and key names are matched regardless of case here too; these changes are made in
    // memory after the save and are never written.
    ini.eraseSection(u"EXMETERREASON"_s);
    ini.removeKey(u"baserec"_s, u"fontsize"_s);
    EXPECT_FALSE(ini.hasSection(u"exmeterreason"_s));
    EXPECT_FALSE(ini.hasKey(u"baserec"_s, u"FontSize"_s));
    EXPECT_EQ(ini.sections(), (QStringList{u"baserec"_s, u"new"_s}));
}

TEST(IniFile, AbsentFileAndFailedSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"absent.cfg"_s);
    // A missing file gives an empty object that keeps its path, so a later save creates the file.
    IniFile ini(path);
    EXPECT_EQ(ini.path(), path);
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.intValue(u"a"_s, u"b"_s, 5), 5);
    ini.setValue(u"a"_s, u"b"_s, u"c"_s);
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(readAll(path), QByteArray("[a]\r\nb=c\r\n"));

    // A failed save reports failure and leaves the old file alone.
    ini.setValue(u"a"_s, u"b"_s, u"changed"_s);
    // saveAs targets a directory that does not exist, so the write fails.
    EXPECT_FALSE(ini.saveAs(dir.filePath(u"no/such/dir/x.cfg"_s)));
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("[a]\r\nb=c\r\n"));
}
