#pragma once
// The main window: menus, tool bar and pop-ups built from the command tables,
// the three pages (areas, concentrators, master meters) with their trees on
// the left and lists on the right, the status bar, and the operator session
// that its first showing completes.
//
// The window carries no subsystem itself: the wiring unit (mainwindow/wiring.h)
// installs each subsystem's commands on it. Work on other windows plugs in here:
// - a command gets its behaviour with setCommandHandler(name, fn) once its
//   entry in the command table (mainwindow/commands.cpp) has the state Open;
//   until then it is shown disabled with the tip "尚未开放";
// - commands act on customerSelection() / chosenCustomers();
// - the lists are listView()/listModel() (columns already built from the
//   operator's layout); a list widget of its own can replace one with installList().
#include "mainwindow/commands.h"
#include "mainwindow/selection.h"
#include "shell/session.h"

#include <QHash>
#include <QMainWindow>
#include <QMutex>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class TDM_TWO;
class Notifier;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;

namespace shell {
struct ColumnTable;
class ColumnTableModel;
} // namespace shell

namespace mainwindow {
class TFrmQuery;
class AreaTreePanel;
class HubTreePanel;
class MasterMeterPage;
} // namespace mainwindow

class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    enum Page { AreaPage = 0, HubPage = 1, MasterPage = 2 };
    // Lists of the main window. The hub page shows one of its three lists at a
    // time, by the level of the selected tree node.
    enum class ListSlot { Customers, HubList, HubMeters, CollectorMeters, DayLogs, DayStats };
    enum StatusPanel { OperatorPanel = 0, CommandPanel = 1, MeterSummaryPanel = 2, CustomerSummaryPanel = 3 };

    TFrmMain(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmMain() override;

    TDM_TWO& dm() const { return m_dm; }
    Notifier& notifier() const { return m_notifier; }

    // ---- commands
    QAction* action(QStringView name) const;
    QList<QAction*> commandActions() const;
    // Gives a command its behaviour. The command must have the state Open in
    // the command table; it is then enabled by the operator's permissions.
    void setCommandHandler(QStringView name, std::function<void()> handler);
    // Implemented and connected: permissions decide whether it is enabled.
    bool isCommandOpen(QStringView name) const;
    // The static pop-up of a list (customer, hub meter, hub list).
    QMenu* popupMenu(mainwindow::Bar bar) const;
    // A menu of the main menu or of the customer pop-up by its path ("数据处理/导出数据").
    QMenu* menu(mainwindow::Bar bar, const QString& path) const;
    // The pop-up of a tree for its selected node, built on demand.
    QMenu* buildTreePopup(mainwindow::Bar bar, QWidget* parent) const;

    // ---- session
    // Rereads the permissions (own ones too when `reload`, after the permission
    // manager) and enables the commands anew.
    void applyauths(bool reload);
    const session::CompanyRecord& company() const { return m_company; }
    const session::SessionView& sessionView() const { return m_view; }
    bool sessionStarted() const { return m_sessionStarted; }
    bool litreMode() const;

    // ---- selection (supplied by the customer list)
    void setSelectionSource(std::function<mainwindow::CustomerSelection()> source);
    mainwindow::CustomerSelection customerSelection() const;
    // The customers a command acts on; empty after telling the operator none is chosen.
    QList<qint64> chosenCustomers() const;
    // Unticks the customer list's rows of these customers: what a batch did
    // before it stopped part-way is not repeated when the command runs again.
    void untickCustomers(const QList<qint64>& ids);
    // The selection window "查询窗体" for the commands that act on searched
    // customers: the customers chosen there; empty when the operator leaves
    // it without choosing.
    mainwindow::CustomerSelection pickCustomersByQuery();
    // Runs the selection window instead of exec() and returns its result code
    // (tests answer it in place of the operator).
    void setQueryWindowRunner(std::function<int(mainwindow::TFrmQuery&)> runner)
    {
        m_queryRunner = std::move(runner);
    }

    // ---- pages, lists, status bar
    QTabWidget* pages() const { return m_pages; }
    mainwindow::AreaTreePanel* areaTree() const { return m_areaTree; }
    mainwindow::HubTreePanel* hubTree() const { return m_hubTree; }
    mainwindow::MasterMeterPage* masterPage() const { return m_masterPage; }
    QTreeView* listView(ListSlot slot) const;
    shell::ColumnTableModel* listModel(ListSlot slot) const;
    // Replaces a list's view by another widget (the view stays, hidden).
    void installList(ListSlot slot, QWidget* widget);
    // Rebuilds a list's columns from the operator's layout; empties it.
    void buildListColumns(ListSlot slot);
    QStackedWidget* hubLists() const { return m_hubLists; }
    QTabWidget* detailPages() const { return m_details; }
    bool detailVisible() const;
    bool isIconMode() const;
    void setReportMode();

    QComboBox* locateTypeBox() const { return m_locateType; }
    QLineEdit* locateValueEdit() const { return m_locateValue; }
    QCheckBox* reloadCheck() const { return m_chkReload; }

    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;
    QLabel* exceptLabel() const { return m_exceptLabel; }

    // ---- hooks of the list loading
    // Whether a list load runs (trees refuse to reload meanwhile).
    void setLoadBusyCheck(std::function<bool()> busy) { m_listBusy = std::move(busy); }
    bool isLoadBusy() const { return m_listBusy && m_listBusy(); }
    // Called before the exit question: stop a running load.
    void setStopLoads(std::function<void()> stop) { m_stopLoads = std::move(stop); }
    // Called once the exit is confirmed (after the operator log row).
    void addCloseSaver(std::function<void()> saver) { m_closeSavers.push_back(std::move(saver)); }
    // The load locks shared by the list loaders and the locate thread.
    QMutex& qryLock() { return *m_qryLock; }
    // The same lock for the threads that use it: shared, so a thread still
    // running while the window goes never holds a destroyed lock.
    std::shared_ptr<QMutex> sharedQryLock() const { return m_qryLock; }
    QMutex& commonLoadLock() { return m_commonLock; }

Q_SIGNALS:
    // The show handler finished: operator session complete, trees loaded.
    void sessionReady();
    void pageChanged(int page);
    void viewModeChanged(bool iconMode);
    void detailDisplayChanged(bool visible);
    // The operator confirmed the exit; the window is closing.
    void exitConfirmed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListData;

    void createActions();
    void createMenus();
    void createToolBar();
    void createPages();
    QWidget* createAreaPage();
    QWidget* createHubPage();
    void createStatusBar();
    QTreeView* createListView(ListSlot slot, const QString& objectName);
    QMenu* ensureMenu(mainwindow::Bar bar, const QString& path);
    void startSession();
    void updateCommandStates();
    void refreshSubmenus();
    void scheduleSubmenuRefresh();
    void refreshAction(const QString& name, QAction* a);
    void saveLayouts();
    bool isProfileA() const;
    ListData* listData(ListSlot slot) const;

    TDM_TWO& m_dm;
    Notifier& m_notifier;

    QHash<QString, QAction*> m_actions;
    QHash<QString, QActionGroup*> m_gates;
    QSet<QString> m_handled;
    QHash<QString, QMenu*> m_menus; // "<bar>:<path>"
    QHash<int, QMenu*> m_popups;     // static pop-ups by bar
    QAction* m_iconMode = nullptr;
    QAction* m_reportMode = nullptr;
    QAction* m_detailDisplay = nullptr;
    QAction* m_focusLocate = nullptr;
    bool m_submenusPending = false;
    QToolBar* m_toolBar = nullptr;

    QTabWidget* m_pages = nullptr;
    mainwindow::AreaTreePanel* m_areaTree = nullptr;
    mainwindow::HubTreePanel* m_hubTree = nullptr;
    mainwindow::MasterMeterPage* m_masterPage = nullptr;
    QComboBox* m_locateType = nullptr;
    QLineEdit* m_locateValue = nullptr;
    QToolButton* m_locateButton = nullptr;
    QCheckBox* m_chkReload = nullptr;
    QSplitter* m_customerSplit = nullptr;
    QTabWidget* m_details = nullptr;
    QStackedWidget* m_hubLists = nullptr;
    QHash<int, ListData*> m_lists;

    QLabel* m_panels[4] = {};
    QLabel* m_exceptLabel = nullptr;

    session::SessionView m_view;
    session::CompanyRecord m_company;
    bool m_sessionStarted = false;
    bool m_exitConfirmed = false;

    std::function<mainwindow::CustomerSelection()> m_selection;
    std::function<int(mainwindow::TFrmQuery&)> m_queryRunner;
    std::function<bool()> m_listBusy;
    std::function<void()> m_stopLoads;
    std::vector<std::function<void()>> m_closeSavers;
    std::shared_ptr<QMutex> m_qryLock = std::make_shared<QMutex>();
    QMutex m_commonLock;
};
