#pragma once
// The device commands of the customer list: what each action sends and over
// which channel, the dispatcher that chooses between the database queue
// (CUSTOMER_SEND_CMD) and the NB-IoT channel, the batch that walks the chosen
// customers on a worker thread, the query batches that queue one statement
// for a searched set, and the texts the operator is shown afterwards.
#include "devices/nbchannel.h"
#include "devices/nbconfig.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <optional>

class TDM_TWO;

namespace shell {
class Job;
}

namespace devices {

// A customer-list row a command acts on.
struct CommandTarget
{
    int customerId = 0;
    QString caption; // the row caption, used in the messages
};

enum class ActionChannel {
    Procedure,    // CUSTOMER_SEND_CMD (clears the channel flag)
    Nb,           // the NB-IoT channel (sets the channel flag)
    Current,      // whatever the previous command action chose
    AccountFrame, // a ready-made account frame over the NB-IoT channel
    QueueQuery,   // one insert into tarn.command for a searched set
    NbQuery,      // base-reading edits over the NB-IoT channel for a searched set
};

enum class ActionInput {
    None,
    BaseReading,  // the base-reading dialog TFrmMeterInit
    WaitTime,     // "请输入等待时长", at least 1800 s
    ClosingCount, // "请输入同步购水数", per customer, pre-filled "8000000"
};

struct CommandAction
{
    QString name;    // "ActValveOpen"
    QString caption; // "开阀门"
    QString group;   // menu group: "非NB命令", "NB命令", "NB其他" or empty
    ActionChannel channel;
    int code;  // command code (frame code for account frames)
    int value; // fixed value (valve code; 0 otherwise)
    ActionInput input;
    QString summary; // batch summary prefix ("发送开阀门命令:"), empty for none
};

const QList<CommandAction>& commandActions();
const CommandAction* findCommandAction(QStringView name);

// The channel flag `misnbcmd` after the action has run its rule: procedure
// actions clear it, NB actions set it, the rest leave it.
bool channelFlagAfter(const CommandAction& a, bool misnbcmd);

// One dispatch.
struct CommandRow
{
    int customerId = 0;
    QString caption;
    int cmd = 0;
    int value = 0;
    int flag = 0; // auto-adjust, or the valve closing parameter
    QString reason;
    int extra = 0; // sub-meter reading, or the valve's allowed days
};

class CommandDispatcher
{
public:
    CommandDispatcher(TDM_TWO& dm, NbChannel& nb, const QString& operatorName);

    // The main window's channel flag: set, the NB channel; clear, the procedure.
    bool misnbcmd = false;

    bool SendMeterCommand(int customerId, int cmd, int value, int flag, const QString& reason, int extra);
    // CUSTOMER_SEND_CMD; true when resval1 > 0.
    bool SendCommandByProcedure(int customerId, int cmd, int value, int flag, const QString& reason);

    NbChannel& nb() { return m_nb; }
    // Why the last dispatch failed, for the log.
    QString lastError() const { return m_error; }

private:
    TDM_TWO& m_dm;
    NbChannel& m_nb;
    QString m_operator;
    QString m_error;
};

// ===================================================================== batches

enum class BatchKind {
    Dispatch,     // SendMeterCommand with the batch's channel flag
    AccountFrame, // SendAccountFrame with `accountFrame`
    ParamFrame,   // sendMeterConfig with `frameText` (a composed parameter frame)
    Cat1,         // sendCat1Command with the row's cmd and value (the MQTT queue)
};

struct BatchPlan
{
    BatchKind kind = BatchKind::Dispatch;
    bool nb = false; // the channel flag for Dispatch
    quint8 accountFrame = 0;
    QString frameText;      // ParamFrame
    QList<CommandRow> rows; // in list order
};

struct BatchFailure
{
    int row = 0; // index in BatchPlan::rows
    int customerId = 0;
    QString caption;
    QString reason; // why the NB channel did not send it (operator's words); empty for the queue
};

struct BatchResult
{
    int total = 0;
    int attempted = 0;
    int succeeded = 0;
    bool cancelled = false;
    QList<BatchFailure> failures; // in row order
    QList<qint64> doneIds;        // customers whose row succeeded, in row order
    bool allSucceeded() const { return !cancelled && attempted == total && failures.isEmpty(); }
};

// Runs the rows in order, on the calling thread, with a channel of its own.
// A failed row never stops the walk; `cancel` stops it before the next row.
// `progress` gets (rows done, total) after each row.
BatchResult runCommandBatch(TDM_TWO& dm, const NbConfig& config, const QString& operatorName,
                            const BatchPlan& plan, const std::function<void(int, int)>& progress = {},
                            const std::atomic_bool* cancel = nullptr);

// The batch as a background job (shell::Job). Lives on the thread that
// starts it; its signals arrive there, progress a few times a second and the
// last count always. The result is complete when finished() is emitted.
class CommandBatchJob : public QObject
{
    Q_OBJECT
public:
    CommandBatchJob(TDM_TWO& dm, const NbConfig& config, const QString& operatorName, BatchPlan plan,
                    QObject* parent = nullptr);
    ~CommandBatchJob() override; // cancels a running batch and waits for it

    void start();
    void cancel();
    bool isRunning() const;
    // Blocks until the worker has ended (used at shutdown and by tests).
    void wait();
    const BatchResult& result() const { return m_result; }
    const BatchPlan& plan() const { return m_plan; }

Q_SIGNALS:
    void progress(int done, int total);
    void finished();

private:
    BatchPlan m_plan;
    BatchResult m_result;
    shell::Job* m_job; // uses the two above: ends before they go
};

// ===================================================================== operator input

// The interval typed for ActSetWaitTime: an integer of at least 1800 seconds.
std::optional<int> parseWaitTime(const QString& text);
// The closing count typed for ActWriteSyscton: an integer of 0 or more.
std::optional<int> parseClosingCount(const QString& text);
// A reading typed in the base-reading dialog: an integer; empty gives 0.
std::optional<int> parseReading(const QString& text);

// ===================================================================== messages

inline const QString kAllChosen = QStringLiteral("所有选择的用户");
// Why the channel's last account frame (`frameCode`) was not sent, as the
// synchronisation messages name it.
QString accountFrameFailure(const NbChannel& channel, quint8 frameCode);
// Why the channel's last post was not sent, in the operator's words
// (`frameCode` names the account frame, 0 for a command).
QString nbFailureText(const NbChannel& channel, quint8 frameCode = 0);
QString sentOk(const QString& caption);     // "发送命令成功:" + caption
QString sentFailed(const QString& caption); // "发送命令失败:" + caption

// The message shown after an action's batch (single or multi mode); empty
// when the action shows nothing. Failures are always listed, and a batch cut
// short says how many rows were left.
QString batchMessage(const CommandAction& a, bool multi, const BatchPlan& plan, const BatchResult& r);

// The money frames ("同步第三方充值" 0xA8, "同步第三方金额配置" 0xAB) for the
// chosen customers, each customer once (`duplicates` gets the repeats left out).
BatchPlan accountFramePlan(QList<CommandTarget> customers, quint8 frameCode, int* duplicates = nullptr);
// Their closing message: "命令已发送!" when every one went; for one customer
// "命令发送失败!" with the reason; for several the number not sent, the first
// five of them and the first reason, the ones cancelled, and the batch notes
// (repeats, and the sent rows unticked when not all went).
QString accountFramesMessage(const BatchPlan& plan, const BatchResult& r, int duplicates);

// Targets for customer ids when the list gives no captions: the customer's
// name (its payment number, then its meter address, when it has none), in
// the order of `ids`; ids the database does not know keep their number.
QList<CommandTarget> targetsFor(TDM_TWO& dm, const QList<qint64>& ids);

// ===================================================================== query batches

struct QueueBatchResult
{
    int queued = -1;      // rows inserted; -1 when the statement failed
    QStringList unrouted; // meters (hexadecimal address) that no concentrator hears
};

// One queue row per listed customer's meter, through the concentrator that
// heard it last (newest node_updatetime, then strongest rssi). `valve` is the
// change_switch of cmd 8; none for cmd 16.
QueueBatchResult queueQueryBatch(TDM_TWO& dm, const QString& operatorName, int cmd, std::optional<int> valve,
                                 const QList<int>& customerIds);
// "发送 %d 条开阀命令!" and its siblings, and the meters left out.
QString queueBatchMessage(const CommandAction& a, const QueueBatchResult& r);
// A query batch action (ActValveOpenQry, ActValveCloseQry, ActRealCopyQry)
// for the chosen customers, queued in the operator's name; the message to show.
QString runQueueBatch(TDM_TWO& dm, QStringView actionName, const QList<qint64>& customerIds);

} // namespace devices
