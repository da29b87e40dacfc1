#pragma once
// The device commands of the customer list as the operator meets them: the
// selection rule, the prompts (input box, base-reading dialog), the walk over
// the chosen customers on a worker thread behind a progress dialog with
// Cancel, and the messages afterwards. The main window owns one instance and
// calls runAction / runQueryAction from its command handlers.
#include "devices/devicecommands.h"
#include "devices/meterinit.h"

#include <QObject>
#include <QPointer>
#include <optional>

class TDM_TWO;
class Notifier;
class QWidget;
class TFrmMeterInit;

namespace devices {

// Runs `plan` on a worker (CommandBatchJob) behind a window-modal progress
// dialog titled `title` with "取消", and returns the batch's result once it
// has ended. The window stays responsive meanwhile.
BatchResult runBatchWithProgress(TDM_TWO& dm, const NbConfig& config, const BatchPlan& plan, QWidget* parent,
                                 const QString& title, bool multi);

// What the command actions ask the operator. The desktop version shows an
// input box titled "输入框" and the base-reading dialog; tests script it.
class CommandPrompter
{
public:
    virtual ~CommandPrompter() = default;
    // No value on Cancel.
    virtual std::optional<QString> inputText(const QString& prompt, const QString& initial) = 0;
    // The base-reading dialog for one customer; no value on Cancel.
    virtual std::optional<MeterInitValues> baseReading(int customerId, bool continuousVisible) = 0;
};

class DeviceCommandUi : public QObject
{
    Q_OBJECT
public:
    DeviceCommandUi(TDM_TWO& dm, Notifier& notifier, QWidget* parent);
    ~DeviceCommandUi() override;

    // The channel flag: the NB channel when set, the database queue when clear.
    bool misnbcmd = false;

    // Runs a customer-list command action (ActValveOpen, ActEditOriginalNB, …)
    // on `targets`: the selected row in single mode, the ticked rows in list
    // order in multi-select mode (empty when none), each customer once.
    void runAction(QStringView actionName, bool multi, QList<CommandTarget> targets);
    // The query batches (ActValveOpenQry, ActValveCloseQry, ActRealCopyQry,
    // ActEditOriginalQry) for the customers chosen in the selection window.
    void runQueryAction(QStringView actionName, const QList<qint64>& ids);

    void setPrompter(CommandPrompter* p) { m_prompter = p; }
    // The channel settings; read from the session and install.cfg by default.
    void setNbConfig(const NbConfig& c) { m_config = c; }
    const NbConfig& nbConfig() const { return m_config; }
    // The base-reading dialog (created on first use and kept).
    TFrmMeterInit* meterInitDialog();
    const BatchResult& lastResult() const { return m_last; }

Q_SIGNALS:
    // A batch over ticked rows did not do every row: these customers were
    // done and are to be unticked, so running the command again does not
    // repeat them.
    void partlyDone(const QList<qint64>& customerIds);

private:
    void runRows(const CommandAction& a, bool multi, BatchPlan plan, const QString& extraMessage = {},
                 int duplicates = 0);
    std::optional<QString> ask(const QString& prompt, const QString& initial);
    std::optional<MeterInitValues> askBaseReading(int customerId, bool continuousVisible);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QPointer<QWidget> m_parent;
    CommandPrompter* m_prompter = nullptr;
    NbConfig m_config;
    TFrmMeterInit* m_meterInit = nullptr;
    BatchResult m_last;
};

} // namespace devices

class TFrmMain;

namespace devices {

// Gives the main window's device commands their behaviour: every action of
// commandActions() that works on the customer list, and the query batches,
// which act on the customers chosen in the selection window.
// Returns the command object, owned by the main window.
DeviceCommandUi* installDeviceCommands(TFrmMain& mainWindow);

} // namespace devices
