/*
 * Turns the main window's registry, concentrator and collector commands into window runs and core
 * calls. Each window is built on first use with the main window as parent and kept in a QPointer,
 * so later commands reuse it and a destroyed one is built again. Every modal run goes through
 * run(), so a runner set by tests can answer in place of exec(). A command reads the customer
 * selection or the concentrator tree's current node, stops with a message when it does not fit,
 * runs its window or core call, and on acceptance refreshes, renames or removes the rows or tree
 * nodes it touched. installRegistryCommands makes one instance, owned by the main window, and
 * binds each command name to its method.
 */
#include "devices/registrycommands.h"

#include "devices/frmhubs.h"
#include "devices/frminitsingleton.h"
#include "devices/frmmeterinit.h"
#include "devices/frmwarehouse.h"
#include "devices/frmwatermeter.h"
#include "devices/hubs.h"
#include "devices/registry.h"
#include "exchange/listexport.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/hubtree.h"
#include "mainwindow/listsview.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

#include <QTreeView>

using namespace Qt::StringLiterals;

namespace devices {

namespace {
using Slot = TFrmMain::ListSlot;
}

// With the main window as QObject parent, this object lives as long as the main window; the
// installed handlers hold a raw pointer to it.
RegistryCommands::RegistryCommands(TFrmMain& main, mainwindow::MainLists& lists)
    : QObject(&main), m_main(main), m_lists(lists)
{
    // The object name lets it be found among the main window's children with findChild.
    setObjectName(u"RegistryCommands"_s);
}

// Without a runner the window runs modally through exec(). Callers compare the returned code with
// QDialog::Accepted, so a runner must return that code to count as the operator's acceptance.
int RegistryCommands::run(QDialog& d) { return m_runner ? m_runner(d) : d.exec(); }

// Every window getter below works the same way: build on the first call, then hand back the same
// window. Fields set on it by one command (operatestate, customer_id, ...) stay set until the next
// command overwrites them.
TFrmWaterMeter* RegistryCommands::meterWindow()
{
    if (!m_meter) m_meter = new TFrmWaterMeter(m_main.dm(), m_main.notifier(), &m_main);
    return m_meter;
}
TFrmWAREHOUSE* RegistryCommands::warehouse()
{
    if (!m_warehouse) m_warehouse = new TFrmWAREHOUSE(m_main.dm(), m_main.notifier(), &m_main);
    return m_warehouse;
}
TFrmInitSingleTon* RegistryCommands::periodWindow()
{
    if (!m_period) m_period = new TFrmInitSingleTon(m_main.dm(), m_main.notifier(), &m_main);
    return m_period;
}
TFrmjzqInfo* RegistryCommands::hubWindow()
{
    if (!m_hub) m_hub = new TFrmjzqInfo(m_main.dm(), m_main.notifier(), &m_main);
    return m_hub;
}
TFrmCollectorInfo* RegistryCommands::collectorWindow()
{
    if (!m_collector) m_collector = new TFrmCollectorInfo(m_main.dm(), m_main.notifier(), &m_main);
    return m_collector;
}
TFrmWMControlPad* RegistryCommands::pad()
{
    if (!m_pad) m_pad = new TFrmWMControlPad(m_main.dm(), m_main.notifier(), &m_main);
    return m_pad;
}
TFrmJZQSelect* RegistryCommands::jzqSelect()
{
    if (!m_jzq) {
        m_jzq = new TFrmJZQSelect(m_main.dm(), m_main.notifier(), &m_main);
        // The reading callback is installed only once, when the selector is built. It opens the
        // meter initialisation window for the given customer and returns its newReading, or
        // nullopt when the window is not accepted or gives no values.
        m_jzq->askReading = [this](int customerId) -> std::optional<qint64> {
            // The initialisation window is made lazily here too, so it exists only after the
            // selector first asks for a reading.
            if (!m_meterInit) m_meterInit = new TFrmMeterInit(m_main.dm(), m_main.notifier(), &m_main);
            m_meterInit->customer_id = customerId;
            m_meterInit->prepare();
            if (run(*m_meterInit) != QDialog::Accepted || !m_meterInit->values()) return std::nullopt;
            return m_meterInit->values()->newReading;
        };
    }
    return m_jzq;
}
TFrmSelectWaterMeter* RegistryCommands::collectorList()
{
    if (!m_collList) m_collList = new TFrmSelectWaterMeter(m_main.dm(), m_main.notifier(), true, &m_main);
    return m_collList;
}
TFrmSelectSubWM* RegistryCommands::subMeterList()
{
    if (!m_subList) m_subList = new TFrmSelectSubWM(m_main.dm(), m_main.notifier(), &m_main);
    return m_subList;
}

// Gives the single selected customer's id, or 0 after the "no row selected" message. Callers treat
// 0 as "stop". For example, ids {42} without multi give 42; ids {42, 43} with multi, or a first id
// of 0, give 0.
int RegistryCommands::selectedCustomer() const
{
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    if (sel.multi || sel.isEmpty() || sel.ids.first() <= 0) {
        m_main.notifier().showmsg(Str::text(Str::NoRowSelected));
        return 0;
    }
    // The id is narrowed to int because the windows and core calls take int customer ids.
    return int(sel.ids.first());
}

int RegistryCommands::selectedHub() const
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    // Level 1 is a concentrator node. The root, a collector node (level 2) or a non-positive id
    // all fall through to the message.
    if (!t || t->currentLevel() != 1 || t->currentId() <= 0) {
        m_main.notifier().showmsg(u"请选择集中器!"_s);
        return 0;
    }
    return int(t->currentId());
}

// ---- meter registry

void RegistryCommands::actMeterAdd()
{
    TFrmWaterMeter* w = meterWindow();
    // The add state and customer 0 are set on every call, because the same window may still hold
    // the values of an earlier edit.
    w->operatestate = kMeterAdd;
    w->customer_id = 0;
    run(*w);
}

void RegistryCommands::actMeterManage()
{
    const int id = selectedCustomer();
    if (!id) return;
    TFrmWaterMeter* w = meterWindow();
    w->operatestate = kMeterEdit;
    w->customer_id = id;
    // Only the edited customer's row is refreshed, and only when the window was accepted.
    if (run(*w) == QDialog::Accepted) m_lists.refreshCustomers({qint64(id)});
}

void RegistryCommands::actStoreManger() { run(*warehouse()); }

void RegistryCommands::actReturnMeter()
{
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    if (!sel.multi && sel.isEmpty()) {
        m_main.notifier().showmsg(Str::text(Str::NoRowSelected));
        return;
    }
    QList<ReturnTarget> targets;
    // Each selected id is paired with its caption from the same position in the selection.
    for (qsizetype i = 0; i < sel.ids.size(); ++i) targets.append({int(sel.ids[i]), sel.caption(i)});
    const ReturnOutcome out = returnMeters(m_main.dm(), m_main.notifier(), targets, sel.multi);
    // Only the ids the core call reports as removed leave the list. In a batch where some returns
    // fail, those customers stay shown.
    if (!out.removedIds.isEmpty()) m_lists.removeCustomers(QList<qint64>(out.removedIds.begin(), out.removedIds.end()));
}

void RegistryCommands::actInitSingleTon()
{
    const int id = selectedCustomer();
    if (!id) return;
    TFrmInitSingleTon* w = periodWindow();
    w->mcustomerid = id;
    // When prepare reports false the window is not run at all.
    if (!w->prepare()) return;
    if (run(*w) == QDialog::Accepted) m_lists.refreshCustomers({qint64(id)});
}

// ---- concentrators

void RegistryCommands::actHubAdd()
{
    TFrmjzqInfo* w = hubWindow();
    w->operatestate = kHubAdd;
    w->prepare();
    // The new concentrator's id is read from the window's form after acceptance, so the tree can
    // add or refresh that node.
    if (run(*w) == QDialog::Accepted) m_main.hubTree()->refreshHubNode(w->form().id);
}

void RegistryCommands::actHubManage()
{
    const int id = selectedHub();
    if (!id) return;
    TFrmjzqInfo* w = hubWindow();
    w->operatestate = kHubEdit;
    w->prepare(id);
    if (run(*w) == QDialog::Accepted) m_main.hubTree()->refreshHubNode(id);
}

void RegistryCommands::actHubDel()
{
    const int id = selectedHub();
    // The tree node is removed only when deleteHub reports success. The node's label is passed
    // along with the id.
    if (id && deleteHub(m_main.dm(), m_main.notifier(), id, m_main.hubTree()->currentLabel()))
        m_main.hubTree()->removeCurrent();
}

// monthOld tells the two installed commands apart: false for ActHubClearRelation, true for
// ActHubClearMonthAgo.
void RegistryCommands::actHubClear(bool monthOld)
{
    const int id = selectedHub();
    if (id) clearHubRelations(m_main.dm(), m_main.notifier(), id, m_main.hubTree()->currentLabel(), monthOld);
}

void RegistryCommands::actHubCheck()
{
    const int id = selectedHub();
    if (id && acceptHub(m_main.dm(), m_main.notifier(), id, m_main.hubTree()->currentLabel()))
        m_main.hubTree()->refreshHubNode(id);
}

void RegistryCommands::actCollectorAdd()
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    const int level = t->currentLevel();
    // A collector can be added from a concentrator node (level 1) or from one of its collector
    // nodes (level 2). In both cases the hub is taken from currentHubId.
    if (level != 1 && level != 2) {
        m_main.notifier().showmsg(u"请选择集中器!"_s);
        return;
    }
    TFrmCollectorInfo* w = collectorWindow();
    const qint64 hub = t->currentHubId();
    w->prepare(true, int(hub));
    // When the new collector node cannot be inserted in place, the whole tree is reloaded instead.
    if (run(*w) == QDialog::Accepted && !t->addCollectorNode(hub, qint64(w->address()), w->alias())) t->reload();
}

void RegistryCommands::actCollectorEdt()
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    // The collector commands that edit, delete or list meters do nothing, with no message, unless
    // a collector node is current.
    if (t->currentLevel() != 2) return;
    TFrmCollectorInfo* w = collectorWindow();
    w->prepare(false, int(t->currentHubId()), quint64(t->currentId()));
    if (run(*w) == QDialog::Accepted) t->renameCurrent(w->alias());
}

void RegistryCommands::actCollectorDel()
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    if (t->currentLevel() != 2) return;
    if (deleteCollector(m_main.dm(), m_main.notifier(), quint64(t->currentId()))) t->removeCurrent();
}

void RegistryCommands::actCollectorWM()
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    if (t->currentLevel() != 2) return;
    TFrmSelectWaterMeter* w = collectorList();
    // The collector's address and its hub go to prepare; when it reports false no window opens.
    if (!w->prepare(quint64(t->currentId()), int(t->currentHubId()))) return;
    if (run(*w) == QDialog::Accepted) t->reload();
}

void RegistryCommands::actExportJZQ()
{
    // The proposed name is <programDir>/files/EXJZQ followed by today's yyyyMMdd. Without a
    // concentrator list model nothing happens.
    if (shell::ColumnTableModel* m = m_main.listModel(Slot::HubList))
        exchange::ui::exportlist(&m_main, m_main.dm(), m_main.notifier(), *m,
                                 exchange::ui::listExportName(m_main.dm().programDir(), u"EXJZQ"_s, QDate::currentDate()));
}

void RegistryCommands::actHubControlPad()
{
    TFrmWMControlPad* p = pad();
    // The shared pad window is switched to concentrator mode before prepare, because the same pad
    // also serves the meter command.
    p->mcmd_type = kPadHubMode;
    p->prepare();
    // A cancelled pad, or one that gives no command, ends here before the list is looked at.
    if (run(*p) != QDialog::Accepted || !p->command()) return;
    QTreeView* v = m_main.listView(Slot::HubList);
    shell::ColumnTableModel* m = m_main.listModel(Slot::HubList);
    const QModelIndex i = v ? v->currentIndex() : QModelIndex();
    if (!m || !i.isValid()) {
        m_main.notifier().showmsg(u"未选择用户"_s);
        return;
    }
    const QString caption = m->text(i.row(), 0);
    // The target is the concentrator list's current row, not the tree node. The row's data is the
    // id passed to runPad, and a result above 0 counts as success.
    const int r = runPad(m_main.dm(), *p->command(), int(m->rowData(i.row())));
    m_main.notifier().showmsg((r > 0 ? u"设置成功"_s : u"设置失败"_s) + u":"_s + caption);
}

void RegistryCommands::actReadByJzqID()
{
    mainwindow::HubTreePanel* t = m_main.hubTree();
    QTreeView* v = m_main.listView(Slot::HubMeters);
    shell::ColumnTableModel* m = m_main.listModel(Slot::HubMeters);
    const QModelIndex i = v ? v->currentIndex() : QModelIndex();
    std::optional<quint64> meter;
    if (m && i.isValid()) meter = quint64(m->rowData(i.row()));
    // The concentrator id is passed only when a level-1 node is current, and 0 otherwise. The
    // meter comes from the concentrator meter list's current row and stays empty when no row is
    // current.
    readThroughHub(m_main.dm(), m_main.notifier(), t->currentLevel() == 1 ? int(t->currentId()) : 0, meter);
}

void RegistryCommands::actWMControlPad()
{
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    if (sel.multi && sel.isEmpty()) {
        m_main.notifier().showmsg(u"未选择用户!"_s);
        return;
    }
    TFrmWMControlPad* p = pad();
    // The pad is switched to meter mode here because the concentrator command leaves it in
    // concentrator mode.
    p->mcmd_type = kPadMeterMode;
    p->prepare();
    if (run(*p) != QDialog::Accepted || !p->command()) return;
    QList<PadTarget> targets;
    for (qsizetype i = 0; i < sel.ids.size(); ++i) targets.append({int(sel.ids[i]), sel.caption(i)});
    // The progress callback shows the running count n in the command panel of the status bar while
    // the batch runs.
    const QString msg = runMeterPad(m_main.dm(), *p->command(), targets, sel.multi, [this](int n) {
        m_main.setStatusText(TFrmMain::CommandPanel, QString::number(n));
    });
    m_main.notifier().showmsg(msg);
}

void RegistryCommands::actJzqSelect()
{
    const int id = selectedCustomer();
    if (!id) return;
    TFrmJZQSelect* w = jzqSelect();
    w->customer_id = id;
    // The customer is set before reload so that the reload reads this customer's data.
    w->reload();
    run(*w);
}

void RegistryCommands::actClearJzqRelete()
{
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    QList<ClearTarget> targets;
    for (qsizetype i = 0; i < sel.ids.size(); ++i) targets.append({int(sel.ids[i]), sel.caption(i)});
    // Every selected id, with its caption, goes to the core call together with the multi flag.
    clearCustomerRelations(m_main.dm(), m_main.notifier(), targets, sel.multi);
}

void RegistryCommands::actSubWMManger()
{
    const int id = selectedCustomer();
    if (!id) return;
    const std::optional<quint64> mac = customerMeterMac(m_main.dm(), id);
    // Without a meter MAC for the customer the command ends here and opens no window.
    if (!mac) return;
    TFrmSelectSubWM* w = subMeterList();
    // A meter beyond 32 bits cannot hold a sub-meter list: the window does not open.
    if (!w->prepare(*mac, 0, id)) {
        m_main.notifier().showmsg(u"该水表不支持子表管理！"_s);
        return;
    }
    run(*w);
}

RegistryCommands* installRegistryCommands(TFrmMain& main, mainwindow::MainLists& lists)
{
    auto* c = new RegistryCommands(main, lists);
    // The names must match the main window's command names exactly, including spellings such as
    // ActhubAdd and ActHubMange. Each lambda captures the instance pointer, which stays valid
    // while the main window lives.
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActMeterAdd", [c] { c->actMeterAdd(); }},
        {u"ActMeterManage", [c] { c->actMeterManage(); }},
        {u"ActStoreManger", [c] { c->actStoreManger(); }},
        {u"ActReturnMeter", [c] { c->actReturnMeter(); }},
        {u"ActInitSingleTon", [c] { c->actInitSingleTon(); }},
        {u"ActhubAdd", [c] { c->actHubAdd(); }},
        {u"ActHubMange", [c] { c->actHubManage(); }},
        {u"ActHubDel", [c] { c->actHubDel(); }},
        {u"ActHubClearRelation", [c] { c->actHubClear(false); }},
        {u"ActHubClearMonthAgo", [c] { c->actHubClear(true); }},
        {u"ActHubCheck", [c] { c->actHubCheck(); }},
        {u"ActCollectorAdd", [c] { c->actCollectorAdd(); }},
        {u"ActCollectorEdt", [c] { c->actCollectorEdt(); }},
        {u"ActCollectorDel", [c] { c->actCollectorDel(); }},
        {u"ActCollectorWM", [c] { c->actCollectorWM(); }},
        {u"ActExportJZQ", [c] { c->actExportJZQ(); }},
        {u"ActHubControlPad", [c] { c->actHubControlPad(); }},
        {u"ActReadByJzqID", [c] { c->actReadByJzqID(); }},
        {u"ActWMControlPad", [c] { c->actWMControlPad(); }},
        {u"ActJzqSelect", [c] { c->actJzqSelect(); }},
        {u"ActClearJzqRelete", [c] { c->actClearJzqRelete(); }},
        {u"ActSubWMManger", [c] { c->actSubWMManger(); }},
    };
    // Each name is registered as a QStringView over the static UTF-16 literal.
    for (const auto& [name, fn] : handlers) main.setCommandHandler(QStringView(name), fn);
    return c;
}

} // namespace devices
