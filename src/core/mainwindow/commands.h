#pragma once
// The commands of the main window and where they appear. One table holds each
// command's name, permission index and state of work; a second, ordered table
// places the commands in the main menu, the tool bar, the pop-up menus and the
// button rows. Captions come from the string table by the command's name.
// Windows build their actions and menus from these tables only, so a command
// is added, moved or opened in one place.
#include <QList>
#include <QString>
#include <QStringView>
#include <span>

namespace mainwindow {

// Permission index of the commands every operator may use.
inline constexpr int kEveryOperator = 64;

// How far a command's work is.
enum class CommandState : quint8 {
    Pending,     // not built yet: shown disabled with the tip "尚未开放"
    Open,        // a behaviour exists: the window connects a handler and
                 // enables the command by permission (work on a command sets
                 // this when its window is built)
    NoBehaviour, // never has a behaviour: shown and always disabled
};

struct CommandDef
{
    QStringView name; // "ActCharge"; also the key of its caption in the string table
    int tag = 0;      // permission index 0..11 or 64
    CommandState state = CommandState::Pending;
    // Key of the daily commands ("F2"), shown beside the caption in the menus.
    QStringView shortcut = {};
};

// Every command in permission-index order.
std::span<const CommandDef> commands();
const CommandDef* findCommand(QStringView name);

// Where items go. The master-meter page lays out its own commands.
enum class Bar {
    MainMenu,
    ToolBar,
    CustomerPopup, // the customer list
    AreaTreePopup,
    HubTreePopup,
    HubMeterPopup, // the meter list of a concentrator
    HubListPopup,  // the concentrator list
};

// When a tree pop-up item is shown, judged on the selected node.
enum class NodeRule {
    Always,
    AreaOrBlockWithData, // an area or block node whose data is not 0
    NotBlock,            // hidden on a block node
    HubNode,             // a concentrator (level 1)
    HubOrCollector,      // level 1 or 2
    CollectorNode,       // level 2
};

// One entry of a bar, in display order. `item` is a command name, "-" for a
// separator, or one of the window's own items below. `path` names the
// sub-menus, separated by "/" ("数据处理/导入水表"); empty = directly on the bar.
struct Placement
{
    Bar bar;
    QStringView path;
    QStringView item;
    NodeRule rule = NodeRule::Always;
};

// Items the main window makes itself (not commands).
inline constexpr QStringView kItemIconMode = u"@IconMode";           // "图标模式"
inline constexpr QStringView kItemReportMode = u"@ReportMode";       // "报表模式"
inline constexpr QStringView kItemDetailDisplay = u"@DetailDisplay"; // "明细显示"
inline constexpr QStringView kItemFocusLocate = u"@FocusLocate";     // "定位框" (Ctrl+F)
inline constexpr QStringView kSeparator = u"-";

std::span<const Placement> placements();
// The entries of one bar in display order.
QList<Placement> layout(Bar bar);

// Whether a tree pop-up item applies to the selected node (level from the
// root, 0 = root; data = the node's id, 0 for none; hasNode = a node is selected).
bool nodeRuleAllows(NodeRule rule, bool hasNode, int level, qint64 data);

} // namespace mainwindow
