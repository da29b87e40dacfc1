#pragma once
// The records commands of the main window: the log window in its modes,
// the exception record screen and dialog, and the abnormal meter screen.
// Each window is created on first use, kept and shown modally.
// installRecordsCommands connects ActWatermeterLog, ActNoDataMeter,
// ActNotifyLog, ActWriteReport, ActDaySumLimit, ActReturnWMQuery,
// ActExceptMeter, Actmanualexceptlog and ActExceptManualWrite.
//
// Other subsystems open the log window in their own modes through the
// RecordsWindows the installer returns (openLog), after adding the mode to
// the mode table (records::addLogMode).
#include "records/recordlist.h"

#include <QObject>
#include <QPointer>

class QMutex;
class QWidget;
class TDM_TWO;
class Notifier;
class TFrmMain;
class TFrmLogCommon;
class TFrmExceptManualLog;
class TFrmQryExcept;

namespace records {

class RecordsWindows : public QObject
{
    Q_OBJECT
public:
    // `commonLock`: the load lock the windows' loaders share (null: each its own).
    RecordsWindows(TDM_TWO& dm, Notifier& notifier, QWidget* parentWindow, QMutex* commonLock = nullptr);

    // Shows the log window in mode `item` for a customer (0 for none). A mode
    // that needs a customer says "未选择用户" without one; an unknown mode does nothing.
    void openLog(int item, qint64 customerId = 0);
    // "异常水表", "异常日志".
    void openAbnormalMeters();
    void openExceptionRecords();
    // "录入异常信息" for a customer; true when a record was written (the
    // count label is then refreshed).
    bool enterException(qint64 customerId);

    TFrmLogCommon* logWindow();
    TFrmExceptManualLog* exceptionRecords();
    TFrmQryExcept* abnormalMeters();
    // How the windows are run (tests answer them in place of the operator).
    void setDialogRunner(ui::DialogRunner runner) { m_runner = std::move(runner); }

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QPointer<QWidget> m_parent;
    QMutex* m_commonLock;
    ui::DialogRunner m_runner;
    TFrmLogCommon* m_log = nullptr;
    TFrmExceptManualLog* m_records = nullptr;
    TFrmQryExcept* m_abnormal = nullptr;
};

RecordsWindows* installRecordsCommands(TFrmMain& mainWindow);

} // namespace records
