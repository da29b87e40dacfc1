/*
 * Turns a device action name and its target customers into a BatchPlan and runs it behind a
 * progress dialog. runAction serves the selection-based commands. It collects any per-command
 * input (a wait time, a closing count or a base reading) and builds one CommandRow per customer.
 * runQueryAction serves the queue and NB query actions for customers picked by condition. Both end
 * in runRows, which runs the batch, builds one message from results, duplicates and skipped
 * customers, and emits partlyDone so the main window can untick the customers that were done.
 * installDeviceCommands registers every action from commandActions() except the two money frames.
 */
#include "devices/devicecommandui.h"

#include "devices/frmmeterinit.h"
#include "devices/nbtoolcommands.h"
#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

#include <QEventLoop>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace devices {

// The NB configuration is read once, at construction, from the session and the program directory.
DeviceCommandUi::DeviceCommandUi(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QObject(parent), m_dm(dm), m_notifier(notifier), m_parent(parent),
      m_config(nbConfigFromSession(dm, dm.programDir()))
{}

DeviceCommandUi::~DeviceCommandUi() = default;

TFrmMeterInit* DeviceCommandUi::meterInitDialog()
{
    if (!m_meterInit) m_meterInit = new TFrmMeterInit(m_dm, m_notifier, m_parent);
    return m_meterInit;
}

std::optional<QString> DeviceCommandUi::ask(const QString& prompt, const QString& initial)
{
    // A prompter, when set, answers instead of the notifier.
    if (m_prompter) return m_prompter->inputText(prompt, initial);
    return m_notifier.inputText(prompt, initial);
}

std::optional<MeterInitValues> DeviceCommandUi::askBaseReading(int customerId, bool continuousVisible)
{
    if (m_prompter) return m_prompter->baseReading(customerId, continuousVisible);
    // Otherwise the meter-init dialog is reused: the customer and the continuous option are set
    // before prepare(), and a cancel gives no value.
    TFrmMeterInit* dlg = meterInitDialog();
    dlg->customer_id = customerId;
    dlg->setContinuousVisible(continuousVisible);
    dlg->prepare();
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!ok) return std::nullopt;
    return dlg->values();
}

void DeviceCommandUi::runAction(QStringView actionName, bool multi, QList<CommandTarget> targets)
{
    const CommandAction* a = findCommandAction(actionName);
    // Query channels never run from here; they go through runQueryAction.
    if (!a || a->channel == ActionChannel::QueueQuery || a->channel == ActionChannel::NbQuery) return;
    if (targets.isEmpty()) {
        // With no targets, only the no-selection message for the current mode is shown.
        mainwindow::checkChosen({.multi = multi}, m_notifier);
        return;
    }
    // Ticked mode keeps the first target per customer id (5,7,5 leaves 5,7) and counts the rest
    // for the closing notes. Single mode uses only the first target.
    const int duplicates =
        multi ? mainwindow::keepFirstOfEach(targets, [](const CommandTarget& t) { return t.customerId; }) : 0;
    const QList<CommandTarget> chosen = multi ? targets : targets.mid(0, 1);
    BatchPlan plan;
    // Account-frame actions carry their code as the frame byte of the plan.
    if (a->channel == ActionChannel::AccountFrame) {
        plan.kind = BatchKind::AccountFrame;
        plan.accountFrame = quint8(a->code);
    }
    // Each row gets the action code; the flag, reason and extra value default to 0, empty and 0.
    auto row = [&](const CommandTarget& t, int value, int flag = 0, const QString& reason = {},
                   int extra = 0) {
        plan.rows.append(CommandRow{t.customerId, t.caption, a->code, value, flag, reason, extra});
    };

    QString extraMessage;
    switch (a->input) {
    case ActionInput::None:
        for (const CommandTarget& t : chosen)
            row(t, a->value);
        break;
    case ActionInput::WaitTime: {
        // One wait time is asked for and applied to every target. A cancel ends the command; bad
        // input shows the data error.
        const auto text = ask(u"请输入等待时长"_s, QString());
        if (!text) return;
        const auto seconds = parseWaitTime(*text);
        if (!seconds) {
            m_notifier.showmsg(Str::text(Str::DataError));
            return;
        }
        for (const CommandTarget& t : chosen)
            row(t, *seconds);
        break;
    }
    case ActionInput::ClosingCount: {
        QStringList skipped;
        for (const CommandTarget& t : chosen) {
            // Asked once per customer, defaulting to 8000000. A cancel in single mode reports the
            // customer and stops. In ticked mode it skips the customer and adds its caption to a
            // message shown after the batch.
            const auto text = ask(u"请输入同步购水数"_s, u"8000000"_s);
            if (!text) {
                if (!multi) {
                    m_notifier.showmsg(u"此设备未充值没有发送命令:"_s + t.caption);
                    return;
                }
                skipped << t.caption;
                continue;
            }
            const auto count = parseClosingCount(*text);
            if (!count) {
                // What was entered before still goes; the walk ends here.
                m_notifier.showmsg(Str::text(Str::DataError));
                break;
            }
            row(t, *count);
        }
        if (!skipped.isEmpty()) extraMessage = u"此设备未充值没有发送命令:"_s + skipped.join(u',');
        break;
    }
    case ActionInput::BaseReading: {
        std::optional<MeterInitValues> reuse;
        for (const CommandTarget& t : chosen) {
            // In ticked mode, a reading marked continuous is reused for the remaining customers
            // without asking again. A cancel stops the walk, but rows already collected are still
            // sent.
            std::optional<MeterInitValues> v = reuse;
            if (!v) v = askBaseReading(t.customerId, multi);
            if (!v) break; // Cancel ends the walk
            if (multi && v->continuous) reuse = v;
            // A single customer gets no sub-meter reading, as the dialog was always used there.
            row(t, v->newReading, v->autoAdjust ? 1 : 0, v->reason, multi ? v->subReading : 0);
        }
        break;
    }
    }

    // The channel flag is updated from the action and its previous value, kept in misnbcmd for the
    // next command, and copied into the plan.
    misnbcmd = channelFlagAfter(*a, misnbcmd);
    plan.nb = misnbcmd;
    // With nothing to send, only the skipped-customer message, if any, is shown.
    if (plan.rows.isEmpty()) {
        if (!extraMessage.isEmpty()) m_notifier.showmsg(extraMessage);
        return;
    }
    runRows(*a, multi, std::move(plan), extraMessage, duplicates);
}

void DeviceCommandUi::runQueryAction(QStringView actionName, const QList<qint64>& ids)
{
    const CommandAction* a = findCommandAction(actionName);
    if (!a || ids.isEmpty()) return;

    // Queue queries run as a batch of their own, and their result text is shown.
    if (a->channel == ActionChannel::QueueQuery) {
        m_notifier.showmsg(runQueueBatch(m_dm, actionName, ids));
        return;
    }
    if (a->channel != ActionChannel::NbQuery) return;
    const QList<CommandTarget> targets = targetsFor(m_dm, ids);
    BatchPlan plan;
    plan.nb = true; // straight to the NB channel, whatever the channel flag says
    for (const CommandTarget& t : targets) {
        // Each customer gets a base-reading dialog without the continuous option. A cancel stops,
        // and the rows so far are run as a ticked batch.
        const auto v = askBaseReading(t.customerId, false);
        if (!v) break;
        plan.rows.append(
            CommandRow{t.customerId, t.caption, a->code, v->newReading, v->autoAdjust ? 1 : 0, v->reason, 0});
    }
    if (plan.rows.isEmpty()) return;
    runRows(*a, true, std::move(plan));
}

BatchResult runBatchWithProgress(TDM_TWO& dm, const NbConfig& config, const BatchPlan& plan, QWidget* parent,
                                 const QString& title, bool multi)
{
    // The job runs under the current global user name.
    CommandBatchJob job(dm, config, dm.globalusername, plan);
    // The range is one step per row. The dialog appears only after 300 ms for ticked runs or 800
    // ms for single ones, and it stays open until closed here.
    QProgressDialog progress(u"正在发送命令..."_s, u"取消"_s, 0, int(plan.rows.size()), parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(multi ? 300 : 800);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QEventLoop loop;
    QObject::connect(&job, &CommandBatchJob::progress, &progress,
                     [&progress](int done, int) { progress.setValue(done); });
    // Cancel asks the job to stop; the loop still waits for its finished signal.
    QObject::connect(&progress, &QProgressDialog::canceled, &job, [&job] { job.cancel(); });
    QObject::connect(&job, &CommandBatchJob::finished, &loop, &QEventLoop::quit);
    job.start();
    // The loop runs only while the job is still running, so a job that finished during start()
    // cannot leave it waiting forever. wait() then joins the job before its result is read.
    if (job.isRunning()) loop.exec();
    job.wait();
    progress.close();
    return job.result();
}

void DeviceCommandUi::runRows(const CommandAction& a, bool multi, BatchPlan plan, const QString& extraMessage,
                              int duplicates)
{
    m_last = runBatchWithProgress(m_dm, m_config, plan, m_parent, a.caption, multi);
    // True only for a ticked run where some customers succeeded and others did not.
    const bool partly = multi && !m_last.allSucceeded() && !m_last.doneIds.isEmpty();
    QString message = batchMessage(a, multi, plan, m_last);
    const QString notes = mainwindow::batchNotes(duplicates, partly ? int(m_last.doneIds.size()) : 0);
    // With no batch message, the notes are shown without their first character; otherwise they are
    // appended.
    if (!notes.isEmpty()) message = message.isEmpty() ? notes.mid(1) : message + notes;
    if (!extraMessage.isEmpty())
        message = message.isEmpty() ? extraMessage : message + u"\n"_s + extraMessage;
    // The ids that succeeded go to the main window, which unticks them.
    if (partly) Q_EMIT partlyDone(m_last.doneIds);
    if (message.isEmpty()) return;
    // Failures carry the warning icon.
    if (m_last.allSucceeded())
        m_notifier.showmsg(message);
    else
        m_notifier.showwarning(message);
}

} // namespace devices

// ===================================================================== main window

namespace devices {

DeviceCommandUi* installDeviceCommands(TFrmMain& mainWindow)
{
    TDM_TWO& dm = mainWindow.dm();
    auto* ui = new DeviceCommandUi(dm, mainWindow.notifier(), &mainWindow);
    // Partly finished batches untick their finished customers in the main window.
    QObject::connect(ui, &DeviceCommandUi::partlyDone, &mainWindow, &TFrmMain::untickCustomers);
    for (const CommandAction& a : commandActions()) {
        const QString name = a.name;
        // Query actions ask the operator for customers by condition each time they run.
        if (a.channel == ActionChannel::QueueQuery || a.channel == ActionChannel::NbQuery) {
            // The operator picks the customers by condition in the selection window.
            mainWindow.setCommandHandler(name, [ui, &mainWindow, name] {
                ui->runQueryAction(name, mainWindow.pickCustomersByQuery().ids);
            });
            continue;
        }
        // The money frames are sent by the top-up side, which reports per customer.
        if (a.name == u"ActSyscMoney"_s || a.name == u"ActSyscMoneyCfg"_s) continue;
        mainWindow.setCommandHandler(name, [ui, &mainWindow, &dm, name] {
            const mainwindow::CustomerSelection sel = mainWindow.customerSelection();
            // The selection is read when the command runs, and its ids are turned into targets
            // from the data module.
            ui->runAction(name, sel.multi, targetsFor(dm, sel.ids));
        });
    }
    // The NB tool commands are installed last and share this same DeviceCommandUi.
    installNbToolCommands(mainWindow, *ui);
    return ui;
}

} // namespace devices
