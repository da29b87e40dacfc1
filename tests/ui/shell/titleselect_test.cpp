/*
 * Tests the dialog that moves display columns between a left list of available columns and a right
 * list of chosen ones, working on a TitleDisplay read from a titledisplay.cfg in a temporary
 * directory. SetUp writes the saved layout for the "keywatermetermain" section, then builds and
 * shows the dialog at point size 14 and calls setItem(3) before each test. The tests drive the
 * dialog through its buttons, looked up by object name, and through real mouse events. They then
 * check the list texts, the dialog result, the messages the recording notifier collected, and what
 * the TitleDisplay returns afterwards.
 */
#include "shell/frmtitleselect.h"
#include "shell/inifile.h"
#include "support/recordingnotifier.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace shell;
using namespace Qt::StringLiterals;

namespace {

// Collects the item texts in row order, so a whole list can be compared in one expectation.
QStringList texts(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

class TitleSelect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        IniFile ini(dir.filePath(u"titledisplay.cfg"_s));
        // The saved layout lists 5, 99 and 0, but the tests expect only two chosen columns, so the
        // 99 entry shows up neither in the right list nor in chosen().
        ini.parse(u"[keywatermetermain]\r\n0=5\r\n1=99\r\n2=0\r\n"_s);
        ASSERT_TRUE(ini.saveAs(dir.filePath(u"titledisplay.cfg"_s)));
        file = std::make_unique<TitleDisplay>(TitleDisplay::inDirectory(dir.path()));
        frm = std::make_unique<TFrmTitleSelect>(*file, notifier, 14);
        frm->setItem(3);
        frm->show();
    }
    // Looks the button up by its object name and clicks it, the same as a user pressing it.
    void click(const char* name) { frm->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    QTemporaryDir dir;
    RecordingNotifier notifier;
    std::unique_ptr<TitleDisplay> file;
    std::unique_ptr<TFrmTitleSelect> frm;
};

TEST_F(TitleSelect, ShowsTheSavedLayoutAndWritesTheNewOne)
{
    EXPECT_EQ(frm->windowTitle(), u"选择显示列"_s);
    EXPECT_EQ(frm->font().pointSize(), 14);
    QListWidget* left = frm->leftList();
    QListWidget* right = frm->rightList();
    EXPECT_EQ(texts(right), (QStringList{u"最后通讯时间"_s, u"水表地址码"_s}));
    // Six available columns plus the two chosen ones make eight columns in all.
    EXPECT_EQ(left->count(), 6);

    // Nothing selected.
    click("BtnRight");
    // A move with no selection leaves both lists as they were and reports through the notifier
    // instead.
    EXPECT_EQ(notifier.messages, QStringList{u"没有选择项"_s});

    left->item(0)->setSelected(true); // 水表读数
    left->item(2)->setSelected(true); // 电池电量
    click("BtnRight");
    // The two moved columns are appended after the existing ones, with 电池电量 ahead of 水表读数 even
    // though 水表读数 sits higher in the left list.
    EXPECT_EQ(texts(right), (QStringList{u"最后通讯时间"_s, u"水表地址码"_s, u"电池电量"_s, u"水表读数"_s}));

    // Double-click sends an item back.
    const QPoint at = right->visualItemRect(right->item(1)).center();
    // A plain click on row 1 comes before the double click, then a release, so the list sees the
    // full sequence on that row.
    QTest::mouseClick(right->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(right->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(right->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(texts(right), (QStringList{u"最后通讯时间"_s, u"电池电量"_s, u"水表读数"_s}));
    // A column sent back is appended at the end of the left list.
    EXPECT_EQ(left->item(left->count() - 1)->text(), u"水表地址码"_s);

    click("BtnOk");
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    // Saving writes the right list's order as column numbers: 最后通讯时间 is 5, 电池电量 is 3 and 水表读数 is
    // 1, which gives {5, 3, 1}.
    EXPECT_EQ(file->chosen(meterColumns(), u"keywatermetermain"_s), (std::vector<int>{5, 3, 1}));
}

TEST_F(TitleSelect, DraggingInsertsAndReorders)
{
    QListWidget* left = frm->leftList();
    QListWidget* right = frm->rightList();
    auto drag = [](QListWidget* from, int row, QListWidget* to, QPoint target) {
        const QPoint start = from->visualItemRect(from->item(row)).center();
        QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
        // The first 4-pixel step stays under the drag threshold, so the drag only starts on the
        // large move to the target.
        QTest::mouseMove(from->viewport(), start + QPoint(0, 4)); // below the threshold
        // Every event goes to the source viewport, so the target is converted from the target
        // list's viewport coordinates to the source's through global coordinates.
        const QPoint end = from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(target));
        QTest::mouseMove(from->viewport(), end);
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, end);
    };

    // Left to right: lands before the right box's current row.
    right->setCurrentRow(1);
    // The row under the pointer is 0, yet the item lands at index 1 because the right list's
    // current row was set to 1.
    drag(left, 0, right, right->visualItemRect(right->item(0)).center());
    EXPECT_EQ(texts(right), (QStringList{u"最后通讯时间"_s, u"水表读数"_s, u"水表地址码"_s}));
    EXPECT_EQ(left->count(), 5);

    // Within the right box: onto the row under the pointer, or to the end below the last row.
    drag(right, 0, right, right->visualItemRect(right->item(2)).center());
    EXPECT_EQ(texts(right), (QStringList{u"水表读数"_s, u"水表地址码"_s, u"最后通讯时间"_s}));
    // The moved item stays selected at its new row.
    EXPECT_TRUE(right->item(2)->isSelected());
    // A point just above the bottom of the viewport lies below the last row, so the dragged item
    // goes to the end.
    drag(right, 0, right, QPoint(5, right->viewport()->height() - 2));
    EXPECT_EQ(texts(right), (QStringList{u"水表地址码"_s, u"最后通讯时间"_s, u"水表读数"_s}));

    // A short movement is a click, not a drag.
    const QPoint p = left->visualItemRect(left->item(0)).center();
    QTest::mousePress(left->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseMove(left->viewport(), p + QPoint(3, 3));
    QTest::mouseRelease(left->viewport(), Qt::LeftButton, {}, p + QPoint(3, 3));
    // Moving by (3, 3) stays under the threshold, so nothing is dragged and the right list keeps
    // its three items.
    EXPECT_EQ(right->count(), 3);
}

TEST_F(TitleSelect, CancelAndEmptyChoice)
{
    click("BtnAllRight");
    EXPECT_EQ(frm->leftList()->count(), 0);
    click("BtnCancel");
    EXPECT_EQ(frm->result(), QDialog::Rejected);
    // Cancelling discards the move-all: the saved layout still gives {5, 0}.
    EXPECT_EQ(file->chosen(meterColumns(), u"keywatermetermain"_s), (std::vector<int>{5, 0}));

    frm->show();
    click("BtnAllLeft");
    click("BtnOk");
    // With nothing chosen, OK saves without a message, and loading then yields every column's tag.
    EXPECT_EQ(file->load(meterColumns(), u"keywatermetermain"_s).tags, meterColumns().allTags());
    EXPECT_TRUE(notifier.messages.isEmpty());
}

} // namespace
