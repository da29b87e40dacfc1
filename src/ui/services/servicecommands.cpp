/*
 * Runs the outside-service commands of the main window as background walks. upload, sendSms and
 * sendAccountMessage copy what they need on the UI thread, then pass it to startWalk. startWalk
 * hands the work to runinthread and, once the work ends, runs the optional done callback and emits
 * walkFinished. Progress is posted back to the main window through a queued call. unbind runs
 * directly for the current row and triggers a list refresh when it succeeds.
 */
#include "services/servicecommands.h"

#include "devices/httpsync.h"
#include "mainwindow/commonloader.h"
#include "mainwindow/frmmain.h"
#include "services/forwardnotifier.h"
#include "services/messaging.h"
#include "services/relays.h"
#include "services/uploads.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QAction>
#include <QPointer>
#include <QTreeView>
#include <memory>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The same busy message is used both for the pre-check in upload and for a refused start.
const QString kBusy = u"正在操作中,请稍后..."_s;

} // namespace

ServiceCommands::ServiceCommands(TFrmMain& mainWindow) : QObject(&mainWindow), m_main(mainWindow) {}

bool ServiceCommands::startWalk(std::function<void()> work, std::function<void()> done)
{
    // When runinthread refuses to start, the operator sees the busy message and startWalk returns
    // false.
    const bool started = mainwindow::runinthread(std::move(work), this, [this, done = std::move(done)] {
        if (done) done();
        Q_EMIT walkFinished();
    });
    if (!started) m_main.notifier().showmsg(kBusy);
    return started;
}

void ServiceCommands::showProgress(int position, int total)
{
    // With a total, the position and total are shown as "7/12"; with a total of 0 only "7" is
    // shown.
    const QString text = total > 0 ? u"%1/%2"_s.arg(position).arg(total) : QString::number(position);
    // The call is queued onto the main window's thread so it can come from the worker. The
    // QPointer skips it if the window is gone by the time it runs.
    QPointer<TFrmMain> win(&m_main);
    QMetaObject::invokeMethod(
        &m_main,
        [win, text] {
            if (win) win->setStatusText(TFrmMain::CommandPanel, text);
        },
        Qt::QueuedConnection);
}

void ServiceCommands::upload(QStringView action)
{
    const UploadAction* a = findUploadAction(action);
    if (!a) return;
    TDM_TWO& dm = m_main.dm();
    Notifier& notifier = m_main.notifier();
    // The busy check comes before the selection and configuration are read, so a busy state is
    // reported even without a selection.
    if (mainwindow::isThreadJobRunning()) {
        notifier.showmsg(kBusy);
        return;
    }
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    if (!mainwindow::checkChosen(sel, notifier)) return;
    const RelayConfig config = relayConfigFromSession(dm, dm.programDir());
    const QString url = uploadUrl(config, a->path);
    // An empty URL means the relay has no address for this action, so the not-configured message
    // is shown.
    if (url.isEmpty()) {
        notifier.showmsg(notConfiguredText());
        return;
    }

    // The snapshot: every row of the list in multi mode (the status bar
    // counts them all), the selected one otherwise.
    QList<UploadRow> rows;
    const shell::ColumnTableModel* model = m_main.listModel(TFrmMain::ListSlot::Customers);
    // Multi mode copies every row with a 1-based position, its id, its checked state and its first
    // column; row 0 becomes position 1. The single path relies on checkChosen having passed, since
    // it reads sel.ids.first().
    if (sel.multi && model) {
        rows.reserve(model->rowCount());
        for (int r = 0; r < model->rowCount(); ++r)
            rows.append({r + 1, model->rowData(r), model->isChecked(r), model->text(r, 0)});
    } else {
        rows.append({1, sel.ids.first(), true, sel.caption(0)});
    }
    const bool multi = sel.multi;
    const QString caption = sel.caption(0);
    const nlohmann::ordered_json tmpl = uploadTemplate(*a, dm.gforwardaddr);
    auto outcome = std::make_shared<UploadOutcome>();
    std::function<void(int)> progress;
    // Only multi mode reports progress, and it shows the position alone because the total is
    // passed as 0.
    if (multi) progress = [this](int position) { showProgress(position, 0); };
    startWalk(
        [&dm, config, url, tmpl, rows, outcome, progress] {
            devices::SyncHttpClient http(config.http);
            *outcome = UploadSelection(http, dm, url, tmpl, rows, progress);
        },
        [this, multi, caption, outcome] {
            const QString text = uploadMessage(multi, caption, *outcome);
            // Any failed row turns the summary into a warning; otherwise it is a plain message.
            if (outcome->failed > 0)
                m_main.notifier().showwarning(text);
            else
                m_main.notifier().showmsg(text);
        });
}

void ServiceCommands::sendSms()
{
    TDM_TWO& dm = m_main.dm();
    Notifier& notifier = m_main.notifier();
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    const RelayConfig config = relayConfigFromSession(dm, dm.programDir());
    const int total = int(sel.ids.size());
    // Unlike upload, there is no busy pre-check or selection check here; a running job is reported
    // only through startWalk's refusal. Progress is shown as done out of the selection's size.
    startWalk([this, &dm, &notifier, config, sel, total] {
        devices::SyncHttpClient http(config.http);
        ForwardNotifier tell(notifier, this);
        runSmsReminders(dm, tell, http, config, sel.multi, sel.ids,
                        [this, total](int done) { showProgress(done, total); });
    });
}

void ServiceCommands::sendAccountMessage()
{
    TDM_TWO& dm = m_main.dm();
    Notifier& notifier = m_main.notifier();
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    const RelayConfig config = relayConfigFromSession(dm, dm.programDir());
    const int total = int(sel.ids.size());
    startWalk([this, &dm, &notifier, config, sel, total] {
        devices::SyncHttpClient http(config.http);
        ForwardNotifier tell(notifier, this);
        runAccountReminders(dm, tell, http, config, sel.multi, sel.ids,
                            [this, total](int done) { showProgress(done, total); });
    });
}

void ServiceCommands::unbind()
{
    // One customer: the list's current row, in either mode.
    qint64 id = 0;
    // The id stays 0 when there is no valid current row, and 0 is passed to unbindAccount as it
    // is.
    const shell::ColumnTableModel* model = m_main.listModel(TFrmMain::ListSlot::Customers);
    const QTreeView* view = m_main.listView(TFrmMain::ListSlot::Customers);
    if (model && view && view->currentIndex().isValid() && view->currentIndex().row() < model->rowCount())
        id = model->rowData(view->currentIndex().row());
    if (!unbindAccount(m_main.dm(), m_main.notifier(), id)) return;
    // The customer list is refreshed only after a successful unbind, and only if the refresh
    // action exists.
    if (QAction* refresh = m_main.action(u"Actrefreshcustom")) refresh->trigger();
}

ServiceCommands* installServiceCommands(TFrmMain& mainWindow)
{
    auto* c = new ServiceCommands(mainWindow);
    // Each upload action gets its own handler; its name is stored as a QString, so the view passed
    // to upload points at live text.
    for (const UploadAction& a : uploadActions()) {
        const QString name = a.name.toString();
        mainWindow.setCommandHandler(name, [c, name] { c->upload(name); });
    }
    mainWindow.setCommandHandler(u"ActSENDMSG", [c] { c->sendSms(); });
    mainWindow.setCommandHandler(u"ActSendwxmsg", [c] { c->sendAccountMessage(); });
    mainWindow.setCommandHandler(u"ActWXuntie", [c] { c->unbind(); });
    return c;
}

} // namespace services
