/*
 * Connects the usage-statistics commands of the main window to lazily created statistics windows.
 * Node commands read the area tree's current target, and customer commands read the first selected
 * customer. Both read at the moment the command fires, and openFor then turns the input into a
 * mode through chooseStatsMode or shows its message. The use-water and by-type windows are created
 * once and reused. The master comparison window is built for each call and destroyed when its
 * dialog returns. The interval inspection hands its imported ids back to the installer's handler,
 * which reloads the main customer list with them.
 */
#include "records/statscommands.h"

#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mastermetertree.h"
#include "records/frmcomparativestatistics.h"
#include "records/frmcomparativesum.h"
#include "records/frmintervaluseqry.h"
#include "mainwindow/listsview.h"
#include "mainwindow/lists.h"
#include "shell/session.h"
#include "mainwindow/selection.h"
#include "records/frmusewatertotal.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

using namespace Qt::StringLiterals;

namespace records {

StatsWindows::StatsWindows(TDM_TWO& dm, Notifier& notifier, QWidget* parentWindow)
    : QObject(parentWindow), m_dm(dm), m_notifier(notifier), m_parent(parentWindow)
{
}

TFrmUseWaterTotal* StatsWindows::useWaterWindow()
{
    // Created on first use and then kept; every statistics mode reuses this one window.
    if (!m_useWater) m_useWater = new TFrmUseWaterTotal(m_dm, m_notifier, m_parent);
    return m_useWater;
}

TFrmComparativeStatistics* StatsWindows::typeComparisonWindow()
{
    if (!m_types) m_types = new TFrmComparativeStatistics(m_dm, m_notifier, m_parent);
    return m_types;
}

void StatsWindows::openTypeComparison(int level, qint64 buildingId)
{
    // Only levels 0 and 1 are accepted. Level 0 passes area 0 and level 1 passes the building id,
    // so a level-1 node compares only its own building.
    if (level != 0 && level != 1) {
        m_notifier.showmsg(u"请选择小区!"_s);
        return;
    }
    TFrmComparativeStatistics* w = typeComparisonWindow();
    w->setArea(level == 0 ? 0 : buildingId);
    ui::runDialog(m_runner, *w);
}

void StatsWindows::openMasterComparison(qint64 masterId)
{
    // A master id of 0 or below is ignored silently. The window lives on the stack and is
    // destroyed as soon as the dialog returns.
    if (masterId <= 0) return;
    TFrmComparativeSum w(m_dm, m_notifier, masterId, m_parent);
    ui::runDialog(m_runner, w);
}

QString StatsWindows::openIntervalInspection(QMutex* commonLock)
{
    // The window keeps the lock it was created with, so commonLock from any later call is ignored.
    if (!m_interval) m_interval = new TFrmIntervalUseQry(m_dm, m_notifier, commonLock, m_parent);
    // Only an accepted dialog yields ids; closing it any other way returns an empty string.
    if (ui::runDialog(m_runner, *m_interval) != QDialog::Accepted) return {};
    return m_interval->importedIds();
}

void StatsWindows::open(int item, const StatsInput& input)
{
    // An item that isn't in the mode table opens nothing.
    if (!findStatsMode(item)) return;
    TFrmUseWaterTotal* w = useWaterWindow();
    w->setMode(item, input);
    ui::runDialog(m_runner, *w);
}

void StatsWindows::openFor(StatsAction action, const StatsInput& input)
{
    // A non-empty message means no mode could be chosen for this input; the message is shown and
    // no window opens.
    const StatsChoice c = chooseStatsMode(action, input.level, input.customerId);
    if (!c.message.isEmpty()) {
        m_notifier.showmsg(c.message);
        return;
    }
    StatsInput in = input;
    // selfArea is true only for SelfAreaValidPercent, whatever the caller's input held.
    in.selfArea = action == StatsAction::SelfAreaValidPercent;
    open(c.item, in);
}

StatsWindows* installStatsCommands(TFrmMain& mainWindow, mainwindow::MainLists* lists)
{
    auto* w = new StatsWindows(mainWindow.dm(), mainWindow.notifier(), &mainWindow);
    TFrmMain* main = &mainWindow;
    // The area tree is read when the command fires, so each run uses the node selected at that
    // moment.
    auto nodeInput = [main] {
        StatsInput in;
        const mainwindow::AreaTarget t = main->areaTree()->currentTarget();
        in.level = t.level;
        in.buildingId = t.buildingId;
        in.houseId = t.houseId;
        in.nodeText = main->areaTree()->currentLabel();
        return in;
    };
    auto customerInput = [main] {
        StatsInput in;
        const mainwindow::CustomerSelection s = main->customerSelection();
        // The first selected customer is used, or 0 when nothing is selected; chooseStatsMode
        // decides what 0 means.
        in.customerId = s.isEmpty() ? 0 : s.ids.first();
        return in;
    };
    // byNode picks the input: true reads the area tree, false reads the customer selection.
    const struct
    {
        QStringView command;
        StatsAction action;
        bool byNode;
    } commands[] = {
        {u"ActDayTotal", StatsAction::DayTotal, true},
        {u"ActAreaTotal", StatsAction::AreaTotal, true},
        {u"ActSonAreaValidPercent", StatsAction::SonAreaValidPercent, true},
        {u"ActSelfAreaValidPercent", StatsAction::SelfAreaValidPercent, true},
        {u"ActUseWater", StatsAction::UseWater, false},
        {u"ActWaterDetail", StatsAction::WaterDetail, false},
        {u"ActCustMonthTotal", StatsAction::CustMonthTotal, false},
    };
    for (const auto& c : commands) {
        mainWindow.setCommandHandler(c.command, [w, nodeInput, customerInput, action = c.action, byNode = c.byNode] {
            w->openFor(action, byNode ? nodeInput() : customerInput());
        });
    }
    mainWindow.setCommandHandler(u"ActComparativeStatistics", [w, main] {
        const mainwindow::AreaTarget t = main->areaTree()->currentTarget();
        w->openTypeComparison(t.level, t.buildingId);
    });
    mainWindow.setCommandHandler(u"ActIntervalQry", [w, main, lists] {
        const QString ids = w->openIntervalInspection(&main->commonLoadLock());
        if (ids.isEmpty() || !lists) return;
        // Through the operator's own view: the inspection read every customer.
        QStringView inner(ids);
        // Example: "(12,34)" becomes "12,34". Text that lacks either bracket is passed on whole.
        if (inner.startsWith(u'(') && inner.endsWith(u')')) inner = inner.sliced(1, inner.size() - 2);
        const std::optional<QList<qint64>> found = mainwindow::parseIdList(inner);
        // Text that doesn't parse, or parses to no ids, leaves the list as it was.
        if (!found || found->isEmpty()) return;
        lists->loadCustomers(mainwindow::refreshCustomersSql(session::customerView(main->dm()), *found), true);
    });
    // Without a master page, ActSdCompare gets no handler and no compare requests are connected.
    if (mainwindow::MasterMeterPage* page = main->masterPage()) {
        QObject::connect(page, &mainwindow::MasterMeterPage::compareRequested, w,
                         [w](qint64 masterId) { w->openMasterComparison(masterId); });
        mainWindow.setCommandHandler(u"ActSdCompare", [page] { page->compare(); });
    }
    return w;
}

} // namespace records
