// Finding the long list of a filled report that the renderer paints row by
// row, and leaving everything else to the rich-text layout.
#include "printing/longtable.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

QString rows(int n, const QString& cells = u"<td class=\"c\">%1</td><td>李&amp;四 %1</td>"_s)
{
    QString s;
    for (int i = 0; i < n; ++i) s += u"<tr>"_s + cells.arg(i) + u"</tr>\n"_s;
    return s;
}

const QString kHead = u"<thead><tr><th>号</th><th>名</th></tr></thead>"_s;

} // namespace

TEST(LongTable, SplitsTheRunFromWhatSurroundsIt)
{
    const QString before = u"<h2>标题</h2><table><tr><td>x</td></tr></table>"_s;
    const QString html = before + u"<table border=\"1\">"_s + kHead + rows(100)
                         + u"<tr><td colspan=\"2\">合计</td></tr></table><p>尾</p>"_s;
    const auto t = findLongTable(html, 60);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->before, before);
    EXPECT_EQ(t->tablesBefore, 1);
    EXPECT_EQ(t->tableOpen, u"<table border=\"1\">"_s);
    EXPECT_EQ(t->head, kHead);
    EXPECT_EQ(t->columns(), 2);
    ASSERT_EQ(t->rows.size(), 100);
    EXPECT_EQ(t->rows[7], (QStringList{u"7"_s, u"李&四 7"_s}));
    EXPECT_EQ(t->tailRows.trimmed(), u"<tr><td colspan=\"2\">合计</td></tr>"_s);
    EXPECT_EQ(t->after, u"</table><p>尾</p>"_s);
    EXPECT_EQ(t->rowHtml({u"a"_s, u"b"_s}), u"<tr><td class=\"c\">a</td><td>b</td></tr>"_s);
}

TEST(LongTable, OnlyPlainUniformRunsAreTaken)
{
    struct Case
    {
        QString html;
        bool found;
        int rows;
    };
    const Case cases[] = {
        // Too short, or no header: the layout does it all.
        {u"<table>"_s + kHead + rows(59) + u"</table>"_s, false, 0},
        {u"<table>"_s + rows(100) + u"</table>"_s, false, 0},
        // Markup in a cell ends the run before it.
        {u"<table>"_s + kHead + rows(70) + u"<tr><td><b>1</b></td><td>2</td></tr>"_s + rows(70) + u"</table>"_s, true,
         70},
        // So does a row whose cells carry other attributes.
        {u"<table>"_s + kHead + rows(61) + rows(5, u"<td>%1</td><td>x</td>"_s) + u"</table>"_s, true, 61},
        // A header cell spanning columns, or a list inside another table.
        {u"<table><thead><tr><th colspan=\"2\">x</th></tr></thead>"_s + rows(100) + u"</table>"_s, false, 0},
        {u"<table><tr><td><table>"_s + kHead + rows(100) + u"</table></td></tr></table>"_s, false, 0},
    };
    for (const Case& c : cases) {
        const auto t = findLongTable(c.html, 60);
        EXPECT_EQ(bool(t), c.found) << c.html.left(120).toStdString();
        if (t && c.found) {
            EXPECT_EQ(t->rows.size(), c.rows);
        }
    }
}

TEST(LongTable, CellTextAsItShows)
{
    EXPECT_EQ(plainCellText(u"  a \n b&nbsp;c &lt;&#20013;&#x6587;&gt; "), u"a b\u00A0c <中文>"_s);
    EXPECT_FALSE(plainCellText(u"<b>x</b>"));
    EXPECT_FALSE(plainCellText(u"&unknown;"));
    EXPECT_FALSE(plainCellText(u"a & b"));
}
