/*
 * Carries out the main window's administration commands. AdminWindows is a child object of the
 * main window; each getter creates its dialog once, parented to the main window, and keeps the
 * pointer for later showings. The action methods read the area tree's current target or the
 * customer selection, show a dialog through runDialog with the stored runner, then rename or mark
 * the tree node, show a message, or emit customersChanged. installAdminCommands creates the object
 * and registers one handler per command name with the main window. Customer acceptance walks the
 * rows in the calling thread for a single customer, and on a worker job behind a progress dialog
 * for ticked rows.
 */
#include "admin/admincommands.h"

#include "admin/areaeditors.h"
#include "admin/areas.h"
#include "admin/frmarea.h"
#include "admin/frmauths.h"
#include "admin/frmbuildcheck.h"
#include "admin/frmhouse.h"
#include "admin/frmparamset.h"
#include "admin/operatordialogs.h"
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/selection.h"
#include "shell/dmtwo.h"
#include "shell/job.h"
#include "shell/notifier.h"

#include <QEventLoop>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace admin {

// Parented to the main window, so Qt deletes it, and with it every dialog it made, together with
// the window.
AdminWindows::AdminWindows(TFrmMain& main) : QObject(&main), m_main(main) {}

// Only the address and permission managers take a runner; ones already made get it here, ones made
// later get it in their getters.
void AdminWindows::setDialogRunner(DialogRunner runner)
{
    m_runner = std::move(runner);
    if (m_address) m_address->setDialogRunner(m_runner);
    if (m_auths) m_auths->setDialogRunner(m_runner);
}

TFrmBuildInfo* AdminWindows::areaEditor()
{
    if (!m_areaEditor) m_areaEditor = new TFrmBuildInfo(m_main.dm(), m_main.notifier(), &m_main);
    return m_areaEditor;
}

TFrmHouseInfo* AdminWindows::blockEditor()
{
    if (!m_blockEditor) m_blockEditor = new TFrmHouseInfo(m_main.dm(), m_main.notifier(), &m_main);
    return m_blockEditor;
}

TFrmBuildCheck* AdminWindows::checkDialog()
{
    if (!m_check) m_check = new TFrmBuildCheck(m_main.dm(), m_main.notifier(), &m_main);
    return m_check;
}

TFrmArea* AdminWindows::addressManager()
{
    if (!m_address) {
        m_address = new TFrmArea(m_main.dm(), m_main.notifier(), &m_main);
        m_address->setDialogRunner(m_runner);
    }
    return m_address;
}

TFrmHouse* AdminWindows::blockManager()
{
    if (!m_blocks) m_blocks = new TFrmHouse(m_main.dm(), m_main.notifier(), &m_main);
    return m_blocks;
}

TFrmAuths* AdminWindows::permissionManager()
{
    if (!m_auths) {
        m_auths = new TFrmAuths(m_main.dm(), m_main.notifier(), &m_main);
        m_auths->setDialogRunner(m_runner);
    }
    return m_auths;
}

TFrmPasswordEdit* AdminWindows::passwordDialog()
{
    if (!m_password) m_password = new TFrmPasswordEdit(m_main.dm(), m_main.notifier(), &m_main);
    return m_password;
}

TFrmParamSet* AdminWindows::paramDialog()
{
    if (!m_params) m_params = new TFrmParamSet(&m_main.dm(), m_main.notifier(), m_main.dm().programDir(), &m_main);
    return m_params;
}

// ---------------------------------------------------------------- area tree

void AdminWindows::actBuildAdd()
{
    TFrmBuildInfo* dlg = areaEditor();
    // The kept editor is switched to add mode before each showing.
    dlg->setAddMode();
    // The tree is not reloaded: the operator reloads it when ready.
    if (runDialog(m_runner, *dlg) == QDialog::Accepted) m_main.notifier().showmsg(QString::fromUtf16(kAddedReload));
}

void AdminWindows::actHouseAdd()
{
    const mainwindow::AreaTarget t = m_main.areaTree()->currentTarget();
    // Needs a node at level 1 or deeper with a positive building id; otherwise nothing is shown.
    if (t.level < 1 || t.buildingId <= 0) return;
    TFrmHouseInfo* dlg = blockEditor();
    dlg->setAddMode(t.buildingId);
    if (runDialog(m_runner, *dlg) == QDialog::Accepted) m_main.notifier().showmsg(QString::fromUtf16(kAddedReload));
}

void AdminWindows::actBuildInfo()
{
    const mainwindow::AreaTarget t = m_main.areaTree()->currentTarget();
    QString name;
    if (t.level == 1 && t.buildingId != 0) {
        TFrmBuildInfo* dlg = areaEditor();
        // A false setEditMode ends the command without showing the dialog.
        if (!dlg->setEditMode(t.buildingId) || runDialog(m_runner, *dlg) != QDialog::Accepted) return;
        name = dlg->savedName();
    } else if (t.level == 2 && t.houseId != 0) {
        TFrmHouseInfo* dlg = blockEditor();
        if (!dlg->setEditMode(t.houseId) || runDialog(m_runner, *dlg) != QDialog::Accepted) return;
        name = dlg->savedName();
    } else {
        return;
    }
    // Only the current node's label changes; the tree is not reloaded.
    m_main.areaTree()->renameCurrent(name);
}

void AdminWindows::actBuildCheck()
{
    const mainwindow::AreaTarget t = m_main.areaTree()->currentTarget();
    const bool node = (t.level == 1 && t.buildingId != 0) || (t.level == 2 && t.houseId != 0);
    if (!node) return;
    TFrmBuildCheck* dlg = checkDialog();
    // The block id is passed only for a level-2 node; a level-1 node gets 0.
    dlg->setNode(t.buildingId, t.level == 2 ? t.houseId : 0, m_main.areaTree()->currentLabel());
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    // The node is marked before the note; the note is shown only when nodeAcceptMessage returns
    // text.
    m_main.areaTree()->markCurrentAccepted();
    const QString note = nodeAcceptMessage(dlg->nodeResult());
    if (!note.isEmpty()) m_main.notifier().showmsg(note);
}

void AdminWindows::actVillageManage()
{
    runDialog(m_runner, *addressManager());
}

void AdminWindows::actBuildingManage()
{
    runDialog(m_runner, *blockManager());
}

// ---------------------------------------------------------------- customers

WalkResult AdminWindows::walk(const QList<CustomerRow>& rows, bool accept, bool multi, const AcceptInput& in)
{
    TDM_TWO& dm = m_main.dm();
    // A single customer is walked in the calling thread without a progress dialog or a cancel
    // flag.
    if (!multi) return walkCustomers(dm, rows, accept, multi, in);
    // Ticked rows: one call each on a worker, the window showing how far it got.
    QProgressDialog progress(accept ? u"正在验收..."_s : u"正在取消验收..."_s, u"取消"_s, 0, int(rows.size()),
                             &m_main);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the walk lasts longer than 300 ms.
    progress.setMinimumDuration(300);
    WalkResult result;
    QEventLoop loop;
    shell::Job* job = shell::runJob(
        this,
        [&dm, rows, accept, multi, in](shell::JobControl& c) {
            return walkCustomers(dm, rows, accept, multi, in, c.cancelFlag(),
                                 [&c](int done, int total) { c.progress(done, total); });
        },
        [&result, &loop](WalkResult r) {
            result = std::move(r);
            loop.quit();
        });
    connect(job, &shell::Job::progress, &progress, [&progress](qint64 done, qint64) { progress.setValue(int(done)); });
    // Cancel sets the job's cancel flag, which walkCustomers receives; the walk stops early and
    // result reports how far it got.
    connect(&progress, &QProgressDialog::canceled, job, &shell::Job::cancel);
    // Runs a nested event loop so progress and cancel signals are handled while the worker walks.
    loop.exec();
    // Hides the progress dialog if it is still shown.
    progress.reset();
    return result;
}

void AdminWindows::actCustomerCheck(bool accept)
{
    Notifier& n = m_main.notifier();
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    if (!mainwindow::checkChosen(sel, n)) return;
    // Order: confirm, take the input from the check dialog, then walk.
    if (!n.ask(QString::fromUtf16(accept ? kAskAccept : kAskWithdraw))) return;
    TFrmBuildCheck* dlg = checkDialog();
    dlg->setCustomers(accept);
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    QList<CustomerRow> rows;
    for (qsizetype i = 0; i < sel.ids.size(); ++i) rows.append({sel.ids[i], sel.caption(i)});
    m_lastWalk = walk(rows, accept, sel.multi, dlg->input());
    n.showmsg(walkMessage(m_lastWalk));
    // Emits the first done ids, which treats rows as finished in list order.
    if (m_lastWalk.done > 0) Q_EMIT customersChanged(sel.ids.mid(0, m_lastWalk.done));
}

// ---------------------------------------------------------------- operators and parameters

void AdminWindows::actGroupManage()
{
    runDialog(m_runner, *permissionManager());
    // Whatever was changed, the session's own flags are read again.
    m_main.applyauths(true);
}

void AdminWindows::actPasswordEdit()
{
    TFrmPasswordEdit* dlg = passwordDialog();
    // The dialog is kept, so the previous entries are cleared before each showing.
    dlg->clearFields();
    runDialog(m_runner, *dlg);
}

void AdminWindows::actParamSet()
{
    runDialog(m_runner, *paramDialog());
}

void AdminWindows::actAbout()
{
    // A new about window each time, destroyed when the command returns.
    TFrmAbout dlg(m_main.dm().gsystemtitle, &m_main);
    runDialog(m_runner, dlg);
}

AdminWindows* installAdminCommands(TFrmMain& mainWindow)
{
    auto* w = new AdminWindows(mainWindow);
    // The lambdas hold w as a raw pointer; it lives as long as the main window that owns it.
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActBuildAdd", [w] { w->actBuildAdd(); }},
        {u"ActHouseAdd", [w] { w->actHouseAdd(); }},
        {u"ActBuildInfo", [w] { w->actBuildInfo(); }},
        {u"ActBuildCheck", [w] { w->actBuildCheck(); }},
        {u"ActVillageManage", [w] { w->actVillageManage(); }},
        {u"ActBuildingManage", [w] { w->actBuildingManage(); }},
        {u"ActCustomerCheck", [w] { w->actCustomerCheck(true); }},
        {u"ActCustomerUnCheck", [w] { w->actCustomerCheck(false); }},
        {u"ActGroupManage", [w] { w->actGroupManage(); }},
        {u"ActPasswordEdit", [w] { w->actPasswordEdit(); }},
        {u"ActParamSet", [w] { w->actParamSet(); }},
        {u"ActAbout", [w] { w->actAbout(); }},
    };
    for (const auto& [name, fn] : handlers) mainWindow.setCommandHandler(QString::fromUtf16(name), fn);
    return w;
}

} // namespace admin
