// The chosen customers: the id list of the selection window, the rule that
// says when none is chosen, and a list's selection.
#include "mainwindow/selection.h"
#include "shell/columnmodel.h"
#include "support/recordingnotifier.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mainwindow;

TEST(IdList, ParsesWhatTheSelectionWindowHandsBack)
{
    struct Case
    {
        QString text;
        std::optional<QList<qint64>> ids;
    } cases[] = {
        {u"12,15,0"_s, QList<qint64>{12, 15}},
        {u"7"_s, QList<qint64>{7}},
        {u"12, 15 ,0"_s, QList<qint64>{12, 15}},       // blanks around the numbers
        {u" 12 "_s, QList<qint64>{12}},
        {u"0"_s, QList<qint64>{}},                     // nothing chosen
        {u"3,0,9"_s, QList<qint64>{3}},                // the list ends at the closing 0
        {u"3,-1,9"_s, QList<qint64>{3}},
        {u"3,0,garbage"_s, QList<qint64>{3}},          // nothing after the end is read
        {u"12,15,12,15,0"_s, QList<qint64>{12, 15}},   // an id given twice counts once
        {u"9007199254740993,0"_s, QList<qint64>{9007199254740993}},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"12,,15,0"_s, std::nullopt},
        {u"12,15,"_s, std::nullopt},
        {u"1,2) or (1=1"_s, std::nullopt},
        {u"12,1 or 1=1"_s, std::nullopt},
        {u"1.5,0"_s, std::nullopt},
        {u"0x10,0"_s, std::nullopt},
        {u"99999999999999999999,0"_s, std::nullopt},   // beyond any id
        {u"12;15"_s, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseIdList(c.text), c.ids) << c.text.toStdString();

    // The text and the parser agree.
    EXPECT_EQ(idListText({12, 15}), u"12,15,0"_s);
    EXPECT_EQ(idListText({}), u"0"_s);
    EXPECT_EQ(parseIdList(idListText({5, 3, 8})), (QList<qint64>{5, 3, 8}));
}

TEST(ChosenCustomers, NoneChosenIsSaidByMode)
{
    RecordingNotifier n;
    CustomerSelection single;
    EXPECT_TRUE(chosenCustomers(single, n).isEmpty());
    CustomerSelection multi;
    multi.multi = true;
    EXPECT_FALSE(checkChosen(multi, n));
    EXPECT_EQ(n.messages, (QStringList{u"未选择用户"_s, u"未选择用户!"_s}));

    n.messages.clear();
    multi.append(4, u"户4"_s);
    multi.ids << 9; // a row without a caption is named by its id
    EXPECT_EQ(chosenCustomers(multi, n), (QList<qint64>{4, 9}));
    EXPECT_TRUE(n.messages.isEmpty());
    EXPECT_EQ(multi.caption(0), u"户4"_s);
    EXPECT_EQ(multi.caption(1), u"9"_s);
}

TEST(ChosenCustomers, AListOffersTheTickedRowsOrTheCurrentOne)
{
    static constexpr shell::ColumnDef kCols[] = {{u"name", u"用户名称"}, {u"address", u"地址"}};
    const shell::ColumnTable table{u"test", kCols};
    shell::ColumnTableModel model;
    model.setColumns(table, table.allTags());
    shell::TableRows rows({u"id"_s, u"name"_s, u"address"_s});
    for (int id : {21, 22, 23}) rows.addRow({QString::number(id), u"户%1"_s.arg(id), u"路"_s});
    shell::FillOptions fill;
    fill.dataField = u"id"_s;
    model.fillFrom(rows, fill);

    const CustomerSelection one = selectionOf(model, false, 1);
    EXPECT_FALSE(one.multi);
    EXPECT_EQ(one.ids, (QList<qint64>{22}));
    EXPECT_EQ(one.caption(0), u"户22"_s);
    EXPECT_TRUE(selectionOf(model, false, -1).isEmpty());

    model.setCheckable(true);
    model.setRowsChecked({2, 0}, true);
    const CustomerSelection ticked = selectionOf(model, true, 1);
    EXPECT_TRUE(ticked.multi);
    EXPECT_EQ(ticked.ids, (QList<qint64>{21, 23})); // list order, not the current row
    EXPECT_EQ(ticked.captions, (QStringList{u"户21"_s, u"户23"_s}));
}
