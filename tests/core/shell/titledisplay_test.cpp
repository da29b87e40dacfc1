/*
 * Tests how list column layouts are read from and written to an INI-style file: which tags and
 * widths a section yields, how a missing, unreadable or folder-shaped file is handled, how SQL
 * field lists are built from a chosen section, how chooser items map to keys and tables, and how
 * the two-box column chooser moves tags. Most cases build their input from inline text parsed into
 * an IniFile, or from a temporary directory, and compare the resulting tag and width vectors.
 */
#include "shell/columnmodel.h"
#include "shell/inifile.h"
#include "shell/titledisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;
using namespace Qt::StringLiterals;

namespace {

// Parses the text in memory so each case can give its file contents inline without touching disk.
IniFile iniOf(const QString& text)
{
    IniFile ini;
    ini.parse(text);
    return ini;
}

// Turns a layout's tags into their column titles, in layout order.
QStringList titles(const ColumnTable& t, const ColumnLayout& l)
{
    QStringList out;
    for (int tag : l.tags) out << t.at(tag).title.toString();
    return out;
}

TEST(TitleDisplay, LayoutsInFileOrder)
{
    const ColumnTable& t = customerColumns();
    struct Case
    {
        const char* name;
        QString ini;
        std::vector<int> tags;
    };
    std::vector<int> reversed;
    // Keys 0..11 carry values 11..0 with CRLF line ends; the expected tags are the values in file
    // order, so sorting keys as text ("0", "1", "10", "11", "2"...) would give a different result.
    QString twelve = u"[keycustomer]\r\n"_s;
    for (int i = 0; i < 12; ++i) {
        twelve += u"%1=%2\r\n"_s.arg(i).arg(11 - i);
        reversed.push_back(11 - i);
    }
    // Tags are the entry values in file order, and keys are ignored. Non-numeric, negative,
    // out-of-range and repeated values are dropped: the fourth case keeps 7 once and 48, and drops
    // abc, -1 and 49. A section whose entries are all invalid gives no tags, while a missing or
    // empty section gives every tag.
    const Case cases[] = {
        {"two columns", u"[keycustomer]\n0=2\n1=0\n"_s, {2, 0}},
        {"only a stale index", u"[keycustomer]\n0=99\n"_s, {}},
        {"keys are not interpreted", u"[keycustomer]\n5=3\n0=1\nx=4\n"_s, {3, 1, 4}},
        {"bad, negative and repeated entries skipped", u"[keycustomer]\n0=abc\n1=-1\n2=7\n3=7\n4=49\n5=48\n"_s, {7, 48}},
        {"ten and more keep file order", twelve, reversed},
        {"no section", u"[other]\n0=1\n"_s, t.allTags()},
        {"empty section", u"[keycustomer]\n[keycustomerwidth]\n0=40\n"_s, t.allTags()},
    };
    for (const Case& c : cases) {
        const ColumnLayout l = loadlistcolumns(iniOf(c.ini), t, u"keycustomer"_s);
        EXPECT_EQ(l.tags, c.tags) << c.name;
        // Widths must stay parallel to tags in every case, the empty one included.
        EXPECT_EQ(l.widths.size(), l.tags.size()) << c.name;
    }
    const ColumnLayout l = loadlistcolumns(iniOf(cases[0].ini), t, u"keycustomer"_s);
    EXPECT_EQ(titles(t, l), (QStringList{u"水表地址码"_s, u"用户名称"_s}));
    // Without a key every list shows its whole table.
    EXPECT_EQ(loadlistcolumns(iniOf(cases[0].ini), t, QString()).tags, t.allTags());
}

TEST(TitleDisplay, WidthsByTag)
{
    const ColumnTable& t = customerColumns();
    // Width keys are tags, not positions: 0=260 sets tag 0, which is the second column. Invalid
    // widths (abc for tag 2, -4 for tag 5) fall back to the table's width for that tag.
    const IniFile ini = iniOf(u"[keycustomer]\n0=2\n1=0\n2=5\n[keycustomerwidth]\n0=260\n2=abc\n5=-4\n"_s);
    const ColumnLayout l = loadlistcolumns(ini, t, u"keycustomer"_s);
    EXPECT_EQ(l.tags, (std::vector<int>{2, 0, 5}));
    EXPECT_EQ(l.widths, (std::vector<int>{t.at(2).width, 260, t.at(5).width}));

    // loadcolumnwidths updates an existing layout in place: tag 0 takes 260 from the file, and tag
    // 1 has no entry so it keeps its 20.
    ColumnLayout mine{{0, 1}, {10, 20}};
    loadcolumnwidths(ini, u"keycustomer"_s, mine);
    EXPECT_EQ(mine.widths, (std::vector<int>{260, 20}));
}

TEST(TitleDisplay, MissingFileAndSaveOnCloseRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // inDirectory names the file titledisplay.cfg inside the given directory.
    TitleDisplay file = TitleDisplay::inDirectory(dir.path());
    EXPECT_TRUE(file.path().endsWith(u"/titledisplay.cfg"_s));
    const ColumnTable& t = customerColumns();

    // No file: the default layout; saving creates it.
    ColumnLayout l = file.load(t, u"keycustomer"_s);
    ASSERT_EQ(l, defaultLayout(t));
    l.widths[0] = 321; // the operator widened 用户名称
    ASSERT_TRUE(file.saveWidths(u"keycustomer"_s, l));
    // A fresh object on the same path shows that the width reached the file and is not only held
    // in memory.
    EXPECT_EQ(TitleDisplay(file.path()).load(t, u"keycustomer"_s).widths[0], 321);

    // A chosen layout and other sections survive a later save of widths.
    ASSERT_TRUE(file.saveChosen(u"keycustomer"_s, {3, 0}));
    ASSERT_TRUE(file.saveChosen(u"keyjzqlistlog"_s, {1}));
    l = file.load(t, u"keycustomer"_s);
    EXPECT_EQ(l.tags, (std::vector<int>{3, 0}));
    // The newly chosen tag 3 has no saved width and gets the table's default, while tag 0 keeps
    // the 321 saved earlier under its tag.
    EXPECT_EQ(l.widths, (std::vector<int>{t.at(3).width, 321}));
    l.widths = {77, 88};
    ASSERT_TRUE(file.saveWidths(u"keycustomer"_s, l));

    const IniFile back(file.path());
    // Saving widths rewrites the width section, keyed by the layout's tags in layout order, and
    // keeps the keyjzqlistlog section written earlier by saveChosen.
    EXPECT_EQ(back.keys(u"keycustomerwidth"_s), (QStringList{u"3"_s, u"0"_s}));
    EXPECT_EQ(back.value(u"keycustomerwidth"_s, u"0"_s), u"88"_s);
    EXPECT_EQ(back.value(u"keyjzqlistlog"_s, u"0"_s), u"1"_s);
    EXPECT_EQ(file.load(t, u"keycustomer"_s).widths, (std::vector<int>{77, 88}));

    // Confirming an empty choice restores all columns.
    ASSERT_TRUE(file.saveChosen(u"keycustomer"_s, {}));
    EXPECT_EQ(file.load(t, u"keycustomer"_s).tags, t.allTags());
}

TEST(TitleDisplay, UnreadableFileIsNotOverwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"titledisplay.cfg"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[keycustomer]\n0=1\n");
    f.close();
    // With every permission cleared, an ordinary user cannot read the file, so a save cannot first
    // load the sections already in it.
    ASSERT_TRUE(f.setPermissions(QFileDevice::Permissions()));
    // Root reads it anyway (tests in containers often run as root); then
    // only the case below applies.
    if (!f.open(QIODevice::ReadOnly)) {
        TitleDisplay file(path);
        // The save must fail instead of writing a file built from nothing; the check after the
        // rights are restored shows the original entry is still there.
        EXPECT_FALSE(file.saveWidths(u"keycustomer"_s, ColumnLayout{{1}, {50}}));
        EXPECT_FALSE(file.errorString().isEmpty());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(IniFile(path).value(u"keycustomer"_s, u"0"_s), u"1"_s);
    }
    f.close();

    // A layout "file" that no one can read as a file, whatever the rights: a
    // folder of that name. Saving fails with a reason and leaves it alone.
    const QString folder = dir.filePath(u"sub/titledisplay.cfg"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file inside the folder lets the checks below show that the failed saves neither removed
    // nor replaced the path.
    ASSERT_TRUE(QFile(folder + u"/keep"_s).open(QIODevice::WriteOnly));
    TitleDisplay odd(folder);
    EXPECT_FALSE(odd.saveWidths(u"keycustomer"_s, ColumnLayout{{1}, {50}}));
    EXPECT_FALSE(odd.errorString().isEmpty());
    EXPECT_FALSE(odd.saveChosen(u"keycustomer"_s, {1}));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo::exists(folder + u"/keep"_s));
}

TEST(TitleDisplay, SelectFieldList)
{
    const ColumnTable& t = customerColumns();
    const IniFile ini = iniOf(u"[keycustomerexport]\n0=1\n1=8\n2=77\n[keyempty]\n"_s);
    const QString key = u"keycustomerexport"_s;
    // Each entry value is a tag whose field name is listed in file order; tag 77 is not in the
    // table and is skipped. The leading field comes first when it is not empty.
    EXPECT_EQ(selectfieldlist(ini, t, key, false, u"id"_s), u"id,charge_id,last_ton"_s);
    // With aliases, each field from the section gets its title in backquotes, but the leading
    // field does not.
    EXPECT_EQ(selectfieldlist(ini, t, key, true, u"id"_s), u"id,charge_id as `缴费编号`,last_ton as `上次抄表数`"_s);
    EXPECT_EQ(selectfieldlist(ini, t, key, false, QString()), u"charge_id,last_ton"_s);
    // An empty section or an empty key selects every field with *.
    EXPECT_EQ(selectfieldlist(ini, t, u"keyempty"_s, true, u"id"_s), u"*"_s);
    EXPECT_EQ(selectfieldlist(ini, t, QString(), true, u"id"_s), u"*"_s);
    const IniFile tonIni = iniOf(u"[k]\n0=5\n"_s);
    // With the trailing flag set, tag 5 comes out as the field ton with the title shown, and no
    // leading field is given.
    EXPECT_EQ(selectfieldlist(tonIni, t, u"k"_s, true, QString(), true), u"ton as `水表读数(升)`"_s);
}

TEST(TitleDisplay, ColumnsByFieldsAndChooserItems)
{
    // Fields are matched to meter columns by name, and a name such as other that matches no column
    // is dropped.
    EXPECT_EQ(setlistcolumnsbyfields(meterColumns(), QStringList{u"RSSI"_s, u"ton"_s, u"other"_s}),
              (std::vector<int>{1, 7}));
    // The same lookup also accepts a TableRows, here giving tags 0 and 6.
    TableRows src({u"mac_addr"_s, u"watermeter_logic"_s});
    EXPECT_EQ(setlistcolumnsbyfields(meterColumns(), src), (std::vector<int>{0, 6}));

    struct Case
    {
        int item;
        QString key;
        const ColumnTable* table;
    };
    // Items 0-3, 9, 11 and 12 have their own key and table, and item 11 reuses the customer table.
    // An item without a mapping, such as 7 or -1, falls back to keycustomer and the customer
    // table.
    const Case cases[] = {
        {0, u"keycustomer"_s, &customerColumns()},         {1, u"keywatermeterlog"_s, &readingLogColumns()},
        {2, u"keypaymentlog"_s, &paymentLogColumns()},      {3, u"keywatermetermain"_s, &meterColumns()},
        {9, u"keymanualexceptlog"_s, &manualExceptColumns()}, {11, u"keycustomerexport"_s, &customerColumns()},
        {12, u"keyjzqlistlog"_s, &hubColumns()},            {7, u"keycustomer"_s, &customerColumns()},
        {-1, u"keycustomer"_s, &customerColumns()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooserKey(c.item), c.key) << c.item;
        // Tables are compared by address, so chooserTable must return the shared table object
        // itself.
        EXPECT_EQ(&chooserTable(c.item), c.table) << c.item;
    }
}

TEST(TitleChooser, MovesLikeTheTwoBoxes)
{
    const ColumnTable& t = meterColumns(); // 8 columns
    TitleChooser c;
    // start drops the unknown tag 99 and the repeated 5 and keeps first occurrences on the right.
    // The left box holds the remaining tags in ascending order.
    c.start(t, {5, 99, 2, 5});
    EXPECT_EQ(c.right(), (std::vector<int>{5, 2}));
    EXPECT_EQ(c.left(), (std::vector<int>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(c.title(3), u"电池电量"_s);

    // Moving nothing, or a row that does not exist, reports false and changes nothing.
    EXPECT_FALSE(c.moveRight({}));
    EXPECT_FALSE(c.moveLeft({42}));
    // The last selected goes first.
    ASSERT_TRUE(c.moveRight({0, 2}));
    // Left rows 0 and 2 hold tags 0 and 3, and they are appended as 3 then 0.
    EXPECT_EQ(c.right(), (std::vector<int>{5, 2, 3, 0}));
    EXPECT_EQ(c.left(), (std::vector<int>{1, 4, 6, 7}));
    ASSERT_TRUE(c.moveLeft({1}));
    EXPECT_EQ(c.left(), (std::vector<int>{1, 4, 6, 7, 2}));

    // Dragged from the left: before the right box's current row, or at the end.
    EXPECT_EQ(c.dragToRight(0, 1), 1);
    // Left row 0 (tag 1) is inserted before right row 1 in 5,3,0, and the call returns its new
    // row, 1.
    EXPECT_EQ(c.right(), (std::vector<int>{5, 1, 3, 0}));
    EXPECT_EQ(c.dragToRight(0, -1), 4);
    EXPECT_EQ(c.right(), (std::vector<int>{5, 1, 3, 0, 4}));

    // Within the right box: the first moved lands on the target row, order kept.
    EXPECT_EQ(c.moveWithinRight({0}, 2), (std::vector<int>{2}));
    EXPECT_EQ(c.right(), (std::vector<int>{1, 3, 5, 0, 4}));
    // Rows 3 and 1 hold tags 0 and 3. They land at rows 0 and 1 in their box order, 3 before 0,
    // whatever order they were given in.
    EXPECT_EQ(c.moveWithinRight({3, 1}, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(c.right(), (std::vector<int>{3, 0, 1, 5, 4}));
    EXPECT_EQ(c.moveWithinRight({0}, -1), (std::vector<int>{4}));
    EXPECT_EQ(c.right(), (std::vector<int>{0, 1, 5, 4, 3}));

    // moveAllLeft empties the result, and moveAllRight puts all 8 of the table's tags on the
    // right.
    c.moveAllLeft();
    EXPECT_TRUE(c.result().empty());
    c.moveAllRight();
    EXPECT_EQ(c.result().size(), 8u);
}

} // namespace
