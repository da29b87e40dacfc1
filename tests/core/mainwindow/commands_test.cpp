// The command tables: every command once, with a caption and a valid
// permission index; every placed item is a command or an item of the window.
#include "mainwindow/commands.h"
#include "shell/strings.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Walks the command table once, using a set of names to catch duplicates, then checks that set
// against the caption list.
TEST(CommandTable, EveryCommandOnceWithCaptionAndIndex)
{
    // Holds the names met so far, so a name already here before it is inserted is a repeat.
    QSet<QString> seen;
    for (const mainwindow::CommandDef& c : mainwindow::commands()) {
        const QString name = c.name.toString();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
        // Str::action must give a non-empty caption for every command name.
        EXPECT_FALSE(Str::action(c.name).isEmpty()) << name.toStdString();
        EXPECT_TRUE((c.tag >= 0 && c.tag <= 11) || c.tag == mainwindow::kEveryOperator) << name.toStdString();
        // One state per command (open and never-built at once cannot be written).
        EXPECT_LE(int(c.state), int(mainwindow::CommandState::NoBehaviour)) << name.toStdString();
    }
    // The permission index lists name 219 commands.
    EXPECT_EQ(seen.size(), 219);
    const QStringList captions = Str::actionNames();
    // Comparing as sets ignores order and repeated captions, so this proves only that both sides
    // name the same commands.
    EXPECT_EQ(QSet<QString>(captions.begin(), captions.end()), seen);
}

TEST(CommandTable, PlacementsNameKnownItems)
{
    const QSet<QString> own{mainwindow::kItemIconMode.toString(), mainwindow::kItemReportMode.toString(),
                            mainwindow::kItemDetailDisplay.toString(), mainwindow::kItemFocusLocate.toString(),
                            mainwindow::kSeparator.toString()};
    // Each placement must be one of the window's own items (the two view modes, detail display,
    // focus locate or the separator) or resolve through findCommand.
    for (const mainwindow::Placement& p : mainwindow::placements()) {
        EXPECT_TRUE(own.contains(p.item.toString()) || mainwindow::findCommand(p.item))
            << p.item.toString().toStdString();
    }
    // Menus and the tool bar keep the order of the original window.
    const QList<mainwindow::Placement> bar = mainwindow::layout(mainwindow::Bar::ToolBar);
    // ASSERT rather than EXPECT, because first() and last() on an empty list must not run.
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.first().item, u"ActImportMeter");
    EXPECT_EQ(bar.last().item, u"Actrefreshcustom");
    const QList<mainwindow::Placement> menu = mainwindow::layout(mainwindow::Bar::MainMenu);
    // In the main menu the first placement is checked by its path and the last by its item.
    EXPECT_EQ(menu.first().path, u"文件");
    EXPECT_EQ(menu.last().item, u"ActExit");
}

TEST(CommandTable, TreePopupRules)
{
    using mainwindow::NodeRule;
    // Each case gives a rule, whether a node is selected, the node's level and data, and whether
    // the popup item should show.
    struct Case
    {
        NodeRule rule;
        bool hasNode;
        int level;
        qint64 data;
        bool shown;
    };
    // For example, AreaOrBlockWithData shows at level 1 or 2 with nonzero data, but not at level 1
    // with data 0, nor with no node.
    const Case cases[] = {
        {NodeRule::AreaOrBlockWithData, true, 1, 7, true},
        {NodeRule::AreaOrBlockWithData, true, 2, 9, true},
        {NodeRule::AreaOrBlockWithData, true, 1, 0, false}, // "未分小区"
        {NodeRule::AreaOrBlockWithData, true, 0, 0, false},
        {NodeRule::AreaOrBlockWithData, false, -1, 0, false},
        {NodeRule::NotBlock, true, 2, 9, false},
        {NodeRule::NotBlock, true, 1, 7, true},
        {NodeRule::HubNode, true, 1, 3, true},
        {NodeRule::HubNode, true, 2, 3, false},
        {NodeRule::HubOrCollector, true, 2, 3, true},
        {NodeRule::HubOrCollector, true, 0, 0, false},
        {NodeRule::CollectorNode, true, 2, 3, true},
        {NodeRule::CollectorNode, true, 1, 3, false},
    };
    // The streamed rule number and level identify which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(mainwindow::nodeRuleAllows(c.rule, c.hasNode, c.level, c.data), c.shown)
            << int(c.rule) << " level " << c.level;
}
