#pragma once
// The operator's choice of list columns from the main window: "用户界面"
// (customer list), "集中器界面" (hub list) and "集中器表界面" (hub meter list)
// open the column chooser and rebuild the list from the chosen layout; the
// hub list's "刷新" rebuilds its columns and loads it again.
#include <QObject>
#include <functional>

class TFrmMain;
class TFrmTitleSelect;

namespace mainwindow {

class ListLoader;
class MainLists;

class ColumnChoice : public QObject
{
    Q_OBJECT
public:
    // `reloadHubList` loads the hub list again (the hub tree's root).
    ColumnChoice(TFrmMain& frm, ListLoader& loader, std::function<void()> reloadHubList);

    // Chooser items of the commands.
    static constexpr int kCustomerItem = 0;
    static constexpr int kHubMeterItem = 3;
    static constexpr int kHubListItem = 12;

    // Shows the chooser for `item` and, after "确定", rebuilds its list.
    // Returns the chooser's result.
    int chooseColumns(int item);
    // ActRefreshLVHub.
    void refreshHubList();

    // Runs the chooser instead of exec() (tests answer it in place of the operator).
    void setRunner(std::function<int(TFrmTitleSelect&)> runner) { m_runner = std::move(runner); }

private:
    TFrmMain& m_frm;
    ListLoader& m_loader;
    std::function<void()> m_reloadHubList;
    std::function<int(TFrmTitleSelect&)> m_runner;
};

// Gives the four commands their behaviour, on the lists' loader.
ColumnChoice* installColumnChoiceCommands(TFrmMain& frm, MainLists& lists);

} // namespace mainwindow
