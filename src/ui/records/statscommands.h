#pragma once
// The usage statistics commands of the main window: ActDayTotal, ActUseWater,
// ActWaterDetail, ActAreaTotal, ActCustMonthTotal, ActSonAreaValidPercent and
// ActSelfAreaValidPercent open "用水统计" in the mode their node or customer
// calls for (records::chooseStatsMode). The window is created on first use,
// kept and shown modally; other subsystems open their own modes (the
// purchase totals) through open(). ActComparativeStatistics opens the
// by-type comparison for the selected area, ActSdCompare (and the master
// page's compare request) the master meter's comparison, ActIntervalQry the
// interval inspection, whose "导入主窗体" loads its customers into the main list.
#include "records/recordlist.h"
#include "records/usestats.h"

#include <QObject>
#include <QPointer>

class QMutex;
class QWidget;
class TDM_TWO;
class Notifier;
class TFrmMain;
class TFrmUseWaterTotal;
class TFrmComparativeStatistics;
class TFrmIntervalUseQry;
namespace mainwindow {
class MainLists;
}

namespace records {

class StatsWindows : public QObject
{
    Q_OBJECT
public:
    StatsWindows(TDM_TWO& dm, Notifier& notifier, QWidget* parentWindow);

    // Shows the statistics window in mode `item` for the input.
    void open(int item, const StatsInput& input);
    // A command for the node or customer: the mode it calls for, or the message saying what is missing.
    void openFor(StatsAction action, const StatsInput& input);

    // "小区对比统计" by meter type for a node at level 0 (every area) or 1; "请选择小区!" otherwise.
    void openTypeComparison(int level, qint64 buildingId);

    // "关联汇总对比" for a master meter (customer id): a window for this use only.
    void openMasterComparison(qint64 masterId);

    // "间隔用水稽查"; the "(id,…)" text of "导入主窗体", or empty.
    QString openIntervalInspection(QMutex* commonLock);

    TFrmUseWaterTotal* useWaterWindow();
    TFrmComparativeStatistics* typeComparisonWindow();
    void setDialogRunner(ui::DialogRunner runner) { m_runner = std::move(runner); }

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QPointer<QWidget> m_parent;
    ui::DialogRunner m_runner;
    TFrmUseWaterTotal* m_useWater = nullptr;
    TFrmComparativeStatistics* m_types = nullptr;
    TFrmIntervalUseQry* m_interval = nullptr;
};

// `lists`: where "导入主窗体" loads the inspected customers (null: nowhere).
StatsWindows* installStatsCommands(TFrmMain& mainWindow, mainwindow::MainLists* lists);

} // namespace records
