/*
 * Creates the records windows lazily, keeps each one, and connects the main window's records
 * commands to them. Each accessor builds its window on the first call from the shared data module,
 * notifier and parent, and every later call returns the same object. The installer creates one
 * RecordsWindows owned by the main window and registers one handler per command. Those handlers
 * read the selected customers when the command fires, not at install time.
 */
#include "records/recordscommands.h"

#include "mainwindow/frmmain.h"
#include "records/exceptlog.h"
#include "records/frmexceptloginfo.h"
#include "records/frmexceptmanuallog.h"
#include "records/frmlogcommon.h"
#include "records/frmqryexcept.h"
#include "records/logmodes.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

namespace records {

RecordsWindows::RecordsWindows(TDM_TWO& dm, Notifier& notifier, QWidget* parentWindow, QMutex* commonLock)
    : QObject(parentWindow), m_dm(dm), m_notifier(notifier), m_parent(parentWindow), m_commonLock(commonLock)
{
}

TFrmLogCommon* RecordsWindows::logWindow()
{
    // The window is created once with the parent window as its owner.
    if (!m_log) m_log = new TFrmLogCommon(m_dm, m_notifier, m_parent);
    return m_log;
}

TFrmExceptManualLog* RecordsWindows::exceptionRecords()
{
    if (!m_records) m_records = new TFrmExceptManualLog(m_dm, m_notifier, m_parent);
    // The runner is applied again on every fetch, so a runner set after the window was created
    // still reaches it.
    m_records->setDialogRunner(m_runner);
    return m_records;
}

TFrmQryExcept* RecordsWindows::abnormalMeters()
{
    // A null commonLock is passed through unchanged.
    if (!m_abnormal) m_abnormal = new TFrmQryExcept(m_dm, m_notifier, m_commonLock, m_parent);
    return m_abnormal;
}

void RecordsWindows::openLog(int item, qint64 customerId)
{
    const LogMode* mode = findLogMode(item);
    if (!mode) return;
    // Only modes flagged needsCustomer require an id; for them an id of 0 or below shows the
    // no-selection message.
    if (mode->needsCustomer && customerId <= 0) {
        m_notifier.showmsg(Str::text(Str::NoRowSelected));
        return;
    }
    TFrmLogCommon* w = logWindow();
    // Modes that don't use a customer always get 0, so a leftover id from an earlier call never
    // reaches them.
    w->setMode(item, mode->needsCustomer ? customerId : 0);
    w->setDialogRunner(m_runner);
    ui::runDialog(m_runner, *w);
}

void RecordsWindows::openAbnormalMeters()
{
    ui::runDialog(m_runner, *abnormalMeters());
}

void RecordsWindows::openExceptionRecords()
{
    ui::runDialog(m_runner, *exceptionRecords());
}

bool RecordsWindows::enterException(qint64 customerId)
{
    // A small dialog, made for each entry.
    TFrmExceptLogInfo dlg(m_dm, m_notifier, m_parent);
    dlg.setup(ExceptMode::Entry, customerId);
    // The unhandled-exception count is refreshed only when the dialog is accepted; any other
    // result returns false and skips the refresh.
    if (ui::runDialog(m_runner, dlg) != QDialog::Accepted) return false;
    m_dm.displayNoDealedExceptcount();
    return true;
}

RecordsWindows* installRecordsCommands(TFrmMain& mainWindow)
{
    auto* w = new RecordsWindows(mainWindow.dm(), mainWindow.notifier(), &mainWindow, &mainWindow.commonLoadLock());
    TFrmMain* main = &mainWindow;
    // The log window's own modes; the customer ones take the selected customer.
    for (int item : {kReadingLogItem, kNoDataItem, kNoticeItem, kManualReadingItem, kDaySumLimitItem,
                     kReturnedMeterItem}) {
        // For each of these built-in items the mode table supplies the command name, and its
        // needsCustomer flag is copied into the handler at install time.
        const LogMode* mode = findLogMode(item);
        mainWindow.setCommandHandler(mode->action, [w, main, item, needs = mode->needsCustomer] {
            qint64 customer = 0;
            if (needs) {
                const QList<qint64> chosen = main->chosenCustomers();
                // With no customer selected the command does nothing and shows no message; with
                // several selected, only the first is used.
                if (chosen.isEmpty()) return;
                customer = chosen.first();
            }
            w->openLog(item, customer);
        });
    }
    mainWindow.setCommandHandler(u"ActExceptMeter", [w] { w->openAbnormalMeters(); });
    mainWindow.setCommandHandler(u"Actmanualexceptlog", [w] { w->openExceptionRecords(); });
    mainWindow.setCommandHandler(u"ActExceptManualWrite", [w, main] {
        const QList<qint64> chosen = main->chosenCustomers();
        // As with the log modes, only the first selected customer gets an entry dialog, and an
        // empty selection is ignored.
        if (!chosen.isEmpty()) w->enterException(chosen.first());
    });
    return w;
}

} // namespace records
