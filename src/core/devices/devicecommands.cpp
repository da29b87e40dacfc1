/*
 * Maps the main window's meter-command actions to a channel and sends them, one customer at a time
 * or as a batch. A static action table gives each action its channel, command code, value and
 * input kind. CommandDispatcher sends a single command either over the NB channel or through the
 * CUSTOMER_SEND_CMD procedure, depending on misnbcmd. runCommandBatch walks a BatchPlan with the
 * sender its kind selects, counting successes, failures and cancellation, and CommandBatchJob runs
 * it as a shell job. Queue-query actions instead insert rows into the command table, one per
 * meter, for the concentrator that heard it best. Text parsers and message builders turn operator
 * input and batch results into the texts that are shown.
 */
#include "devices/devicecommands.h"
#include "devices/nbtools.h"

#include "db/sql.h"
#include "mainwindow/selection.h"
#include "shell/dmtwo.h"
#include "shell/job.h"
#include "shell/schema.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace devices {

// ===================================================================== actions

const QList<CommandAction>& commandActions()
{
    using C = ActionChannel;
    using I = ActionInput;
    // The table is built on the first call and then shared, so the pointers findCommandAction
    // hands out stay valid. Actions with the same caption differ only in channel: ActValveOpen
    // goes through the procedure, ActValveOpenNB through the NB channel and ActValveOpenQry
    // through the command queue.
    static const QList<CommandAction> table = {
        {u"ActValveOpen"_s, u"开阀门"_s, u"非NB命令"_s, C::Procedure, CmdValve, kValveOpen, I::None,
         u"发送开阀门命令:"_s},
        {u"ActValveClose"_s, u"关阀门"_s, u"非NB命令"_s, C::Procedure, CmdValve, kValveClose, I::None,
         u"发送关阀门命令:"_s},
        {u"ActRealCopy"_s, u"实际抄数"_s, u"非NB命令"_s, C::Procedure, CmdReadNow, 0, I::None,
         u"发送抄数命令:"_s},
        {u"ActEditOriginal"_s,
         u"修改底数"_s,
         u"非NB命令"_s,
         C::Procedure,
         CmdBaseReading,
         0,
         I::BaseReading,
         {}},
        {u"ActSetWaitTime"_s, u"等待时间"_s, u"非NB命令"_s, C::Procedure, CmdInterval, 0, I::WaitTime, {}},
        {u"ActValveOpenNB"_s, u"开阀门"_s, u"NB命令"_s, C::Nb, CmdValve, kValveOpen, I::None,
         u"发送开阀门命令:"_s},
        {u"ActValveCloseNB"_s, u"关阀门"_s, u"NB命令"_s, C::Nb, CmdValve, kValveClose, I::None,
         u"发送关阀门命令:"_s},
        {u"ActRealCopyNB"_s, u"实际抄数"_s, u"NB命令"_s, C::Nb, CmdReadNow, 0, I::None, u"发送抄数命令:"_s},
        {u"ActClearOffsetNB"_s, u"清除模块偏移"_s, u"NB命令"_s, C::Nb, CmdBaseReading, 0, I::BaseReading, {}},
        {u"ActEditOriginalNB"_s, u"直改底数"_s, u"NB命令"_s, C::Nb, CmdAbsolute, 0, I::BaseReading, {}},
        {u"ActWriteSyscton"_s,
         u"写关阀数(部分水表支持)"_s,
         u"NB命令"_s,
         C::Nb,
         CmdInterval,
         0,
         I::ClosingCount,
         {}},
        {u"ActSyscMoney"_s,
         u"同步第三方充值"_s,
         u"NB命令"_s,
         C::AccountFrame,
         kFrameAccountTotal,
         0,
         I::None,
         {}},
        {u"ActSyscMoneyCfg"_s,
         u"同步第三方金额配置"_s,
         u"NB命令"_s,
         C::AccountFrame,
         kFrameAccountPrices,
         0,
         I::None,
         {}},
        {u"ActCancelAutoClose"_s, u"取消自动关阀"_s, u"NB命令"_s, C::Nb, CmdValve, kValveCancelAutoClose,
         I::None, u"发送关阀门命令:"_s},
        {u"ActClearOriginal"_s,
         u"初始化数据(NB_1TM)"_s,
         u"NB其他"_s,
         C::Current,
         CmdInitModule,
         0,
         I::BaseReading,
         {}},
        {u"ActPicGet"_s, u"获取图片(拍照水表专用)"_s, u"NB其他"_s, C::Nb, CmdPicture, 0, I::None,
         u"获取图片:"_s},
        {u"ActValveOpenQry"_s, u"选择开阀门"_s, {}, C::QueueQuery, CmdValve, kValveOpen, I::None, {}},
        {u"ActValveCloseQry"_s, u"选择关阀门"_s, {}, C::QueueQuery, CmdValve, kValveClose, I::None, {}},
        {u"ActRealCopyQry"_s, u"选择实际抄数"_s, {}, C::QueueQuery, CmdReadNow, 0, I::None, {}},
        {u"ActEditOriginalQry"_s, u"选择修改底数"_s, {}, C::NbQuery, CmdBaseReading, 0, I::BaseReading, {}},
    };
    return table;
}

// A linear search by exact name; it returns nullptr for a name that is not in the table.
const CommandAction* findCommandAction(QStringView name)
{
    for (const CommandAction& a : commandActions())
        if (a.name == name) return &a;
    return nullptr;
}

// Gives the value misnbcmd takes after the action runs. Procedure forces false, and Nb and
// AccountFrame force true. Current, QueueQuery and NbQuery keep the current value, so
// ActClearOriginal goes through whichever channel was used last.
bool channelFlagAfter(const CommandAction& a, bool misnbcmd)
{
    switch (a.channel) {
    case ActionChannel::Procedure:
        return false;
    case ActionChannel::Nb:
    case ActionChannel::AccountFrame:
        return true;
    default:
        return misnbcmd;
    }
}

// ===================================================================== dispatcher

CommandDispatcher::CommandDispatcher(TDM_TWO& dm, NbChannel& nb, const QString& operatorName)
    : m_dm(dm), m_nb(nb), m_operator(operatorName)
{}

bool CommandDispatcher::SendMeterCommand(int customerId, int cmd, int value, int flag, const QString& reason,
                                         int extra)
{
    // Only the NB path takes `extra`. On that path m_error is cleared on success and otherwise
    // gets the channel's own last error.
    if (misnbcmd) {
        const bool ok = m_nb.SendCommandDirect(customerId, cmd, value, flag, reason, extra);
        m_error = ok ? QString() : m_nb.lastError();
        return ok;
    }
    return SendCommandByProcedure(customerId, cmd, value, flag, reason);
}

bool CommandDispatcher::SendCommandByProcedure(int customerId, int cmd, int value, int flag,
                                               const QString& reason)
{
    // The procedure answers with a number: above 0 means the command was queued. Three schema
    // codes get their own texts, any other result of 0 or below reports the raw number, and a
    // success clears m_error.
    const int r = m_dm.callproc(u"CUSTOMER_SEND_CMD"_s, {{u"customer_id1"_s, customerId},
                                                         {u"cmd1"_s, cmd},
                                                         {u"username1"_s, m_operator},
                                                         {u"value1"_s, value},
                                                         {u"reserve1"_s, flag},
                                                         {u"reason1"_s, reason}});
    switch (r) {
    case schema::kSendCmdUnknownCustomer:
        m_error = u"no such customer"_s;
        break;
    case schema::kSendCmdNoHub:
        m_error = u"no concentrator hears the meter"_s;
        break;
    case schema::kSendCmdNotCarried:
        m_error = u"command %1 value %2 not queued"_s.arg(cmd).arg(value);
        break;
    default:
        m_error = r > 0 ? QString() : u"CUSTOMER_SEND_CMD result %1"_s.arg(r);
        break;
    }
    return r > 0;
}

// ===================================================================== batches

BatchResult runCommandBatch(TDM_TWO& dm, const NbConfig& config, const QString& operatorName,
                            const BatchPlan& plan, const std::function<void(int, int)>& progress,
                            const std::atomic_bool* cancel)
{
    // A new channel and dispatcher are made for each batch, and plan.nb decides the dispatcher's
    // route for the plain command rows.
    NbChannel nb(dm, config);
    nb.setOperatorName(operatorName);
    CommandDispatcher dispatcher(dm, nb, operatorName);
    dispatcher.misnbcmd = plan.nb;

    BatchResult r;
    r.total = int(plan.rows.size());
    for (int i = 0; i < r.total; ++i) {
        // Cancellation is only checked between rows, so the row being sent always finishes. Rows
        // after it are neither attempted nor failures, and total minus attempted counts them.
        if (cancel && cancel->load()) {
            r.cancelled = true;
            break;
        }
        const CommandRow& row = plan.rows[i];
        bool ok = false;
        QString why;
        QString failure; // what the operator is told, when not the channel's words
        // The plan's kind picks the sender. AccountFrame and ParamFrame rows always go over the NB
        // channel, and Cat1 has its own sender and failure text. Any other kind goes to the
        // dispatcher, which chooses between NB and the procedure.
        if (plan.kind == BatchKind::AccountFrame) {
            ok = nb.SendAccountFrame(row.customerId, plan.accountFrame);
            why = nb.lastError();
        } else if (plan.kind == BatchKind::ParamFrame) {
            ok = sendMeterConfig(dm, nb, row.customerId, plan.frameText);
            why = nb.lastError();
        } else if (plan.kind == BatchKind::Cat1) {
            const Cat1Outcome o = sendCat1Command(dm, row.customerId, row.cmd, row.value);
            ok = o == Cat1Outcome::Sent;
            failure = cat1FailureText(o);
            why = failure;
        } else {
            ok = dispatcher.SendMeterCommand(row.customerId, row.cmd, row.value, row.flag, row.reason,
                                             row.extra);
            why = dispatcher.lastError();
        }
        ++r.attempted;
        if (ok) {
            ++r.succeeded;
            r.doneIds.append(row.customerId);
        } else {
            // The operator hears why an NB post failed; the queue's reasons stay in the log.
            const bool viaNb =
                plan.kind == BatchKind::AccountFrame || plan.kind == BatchKind::ParamFrame || plan.nb;
            // For NB failures the frame code is passed only for account frames; other NB rows pass
            // 0, so an empty send reads as no top-up or no pricing scheme in force. Procedure
            // failures get an empty reason, and `why` is always written to the log.
            r.failures.append(
                {i, row.customerId, row.caption,
                 plan.kind == BatchKind::Cat1
                     ? failure
                     : viaNb ? nbFailureText(nb, plan.kind == BatchKind::AccountFrame ? plan.accountFrame : 0)
                             : QString()});
            dm.mylog(2, u"SendCmdByCustomerFailed:"_s + row.caption + u" "_s + why);
        }
        // Progress is reported after every attempted row, failed ones included.
        if (progress) progress(r.attempted, r.total);
    }
    return r;
}

CommandBatchJob::CommandBatchJob(TDM_TWO& dm, const NbConfig& config, const QString& operatorName,
                                 BatchPlan plan, QObject* parent)
    : QObject(parent), m_plan(std::move(plan))
{
    // The job's function captures dm by reference and config and operatorName by copy, so dm must
    // outlive the job. m_result only holds this batch's result once the function has returned.
    m_job = new shell::Job(
        [this, &dm, config, operatorName](shell::JobControl& c) {
            m_result = runCommandBatch(
                dm, config, operatorName, m_plan, [&c](int done, int total) { c.progress(done, total); },
                c.cancelFlag());
        },
        this);
    // The job's 64-bit counts are narrowed to int for this object's signal.
    connect(m_job, &shell::Job::progress, this,
            [this](qint64 done, qint64 total) { Q_EMIT progress(int(done), int(total)); });
    connect(m_job, &shell::Job::finished, this, &CommandBatchJob::finished);
}

CommandBatchJob::~CommandBatchJob()
{
    delete m_job;
}

void CommandBatchJob::start()
{
    m_job->start();
}

void CommandBatchJob::cancel()
{
    m_job->cancel();
}

bool CommandBatchJob::isRunning() const
{
    return m_job->isRunning();
}

void CommandBatchJob::wait()
{
    m_job->wait();
}

// ===================================================================== operator input

namespace {

std::optional<qint64> integerText(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // The text is trimmed, then parsed as 64-bit, and anything outside int is refused:
    // "3000000000" and "12a" both give none.
    if (!ok || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return v;
}

} // namespace

std::optional<int> parseWaitTime(const QString& text)
{
    const auto v = integerText(text);
    // The lowest accepted wait time is 1800, so "1799" gives none and "1800" gives 1800.
    if (!v || *v < 1800) return std::nullopt;
    return int(*v);
}

std::optional<int> parseClosingCount(const QString& text)
{
    const auto v = integerText(text);
    // Zero is accepted as a closing count; negatives are not.
    if (!v || *v < 0) return std::nullopt;
    return int(*v);
}

std::optional<int> parseReading(const QString& text)
{
    // A blank text means a reading of 0. Negatives pass here; the NB channel reports them as
    // BadValue.
    if (text.trimmed().isEmpty()) return 0;
    const auto v = integerText(text);
    if (!v) return std::nullopt;
    return int(*v);
}

// ===================================================================== messages

QString accountFrameFailure(const NbChannel& channel, quint8 frameCode)
{
    // This only forwards to nbFailureText, with the same outcome-to-text mapping.
    return nbFailureText(channel, frameCode);
}

QString nbFailureText(const NbChannel& channel, quint8 frameCode)
{
    // The text follows the channel's last outcome, so it only describes the most recent send. For
    // NothingToSend, the total frame mentions only the missing top-up, and any other code also
    // mentions the pricing scheme. PostFailed adds the channel's error text. An outcome not listed
    // falls back to that error.
    switch (channel.lastOutcome()) {
    case NbOutcome::Sent:
        return {};
    case NbOutcome::NothingToSend:
        return frameCode == kFrameAccountTotal ? u"没有充值记录"_s : u"没有充值记录或没有生效的计价方案"_s;
    case NbOutcome::Disabled:
        return u"未启用直接下发"_s;
    case NbOutcome::NoDevice:
        return u"找不到NB设备"_s;
    case NbOutcome::NoFamily:
        return u"NB设备标识的长度不对"_s;
    case NbOutcome::UnknownCommand:
        return u"此命令不能发给NB表"_s;
    case NbOutcome::DoesNotFit:
        return u"金额超出表能保存的范围"_s;
    case NbOutcome::BadValue:
        return u"读数不能为负数"_s;
    case NbOutcome::BadIdentifier:
        return u"NB设备标识含有字母和数字以外的字符"_s;
    case NbOutcome::DatabaseError:
        return u"网络或数据库错误"_s;
    case NbOutcome::PostFailed:
        return u"NB平台未接受："_s + channel.lastError();
    }
    return channel.lastError();
}

QString sentOk(const QString& caption)
{
    return u"发送命令成功:"_s + caption;
}
QString sentFailed(const QString& caption)
{
    return u"发送命令失败:"_s + caption;
}

namespace {

// The failed rows, one line each, at most `max` of them.
QString failureLines(const BatchResult& r, int max = 20)
{
    QStringList lines;
    for (const BatchFailure& f : r.failures) {
        // At most `max` failure lines are shown, then one count line. For 25 failures this gives
        // 20 lines plus "……共 25 户失败".
        if (lines.size() == max) {
            lines << u"……共 %1 户失败"_s.arg(r.failures.size());
            break;
        }
        lines << (f.reason.isEmpty() ? sentFailed(f.caption) : sentFailed(f.caption) + u"（"_s + f.reason + u"）"_s);
    }
    return lines.join(u'\n');
}

QString batchTail(const BatchResult& r)
{
    QString s = u"成功 %1 户，失败 %2 户"_s.arg(r.succeeded).arg(r.failures.size());
    // With 10 rows and a cancel after 4 attempts, this adds "已取消 6 户".
    if (r.cancelled) s += u"，已取消 %1 户"_s.arg(r.total - r.attempted);
    if (!r.failures.isEmpty()) s += u"\n"_s + failureLines(r);
    return s;
}

} // namespace

QString batchMessage(const CommandAction& a, bool multi, const BatchPlan& plan, const BatchResult& r)
{
    const bool edit = a.input == ActionInput::BaseReading;
    const bool account = a.channel == ActionChannel::AccountFrame;
    // A single target is described by the first row's caption. An empty plan gives an empty text.
    if (!multi) {
        if (plan.rows.isEmpty()) return {};
        const QString caption = plan.rows.first().caption;
        const bool ok = r.allSucceeded();
        // A failure says why on a second line when the channel told.
        const QString why = !ok && !r.failures.isEmpty() && !r.failures.first().reason.isEmpty()
                                ? u"\n"_s + r.failures.first().reason
                                : QString();
        // Account frames use the generic sent/failed texts instead of the caption, with the
        // channel's reason on a second line when it gave one.
        if (account) return ok ? u"命令已发送!"_s : u"命令发送失败!"_s + why;
        if (!ok) return sentFailed(caption) + why;
        if (a.name == u"ActPicGet"_s) return a.summary + kAllChosen;
        // The queue path only says the command was queued, not sent.
        if (edit && !plan.nb) return u"命令已发送!"_s;
        return sentOk(caption);
    }
    if (r.allSucceeded()) {
        if (edit || account) return u"命令已发送!"_s;
        // If a batch succeeds for an action with no summary and no base-reading input, the text is
        // empty; ActSetWaitTime is one such action.
        if (!a.summary.isEmpty()) return a.summary + kAllChosen;
        return {};
    }
    // An action without a summary heads its failures with its caption and a colon, as in "等待时间:"
    // followed by the counts.
    const QString head = a.summary.isEmpty() ? a.caption + u":"_s : a.summary;
    return head + batchTail(r);
}

BatchPlan accountFramePlan(QList<CommandTarget> customers, quint8 frameCode, int* duplicates)
{
    // Customers repeated by id are dropped, keeping the first. The number dropped goes to
    // `duplicates` only when a pointer is given.
    const int dropped =
        mainwindow::keepFirstOfEach(customers, [](const CommandTarget& t) { return t.customerId; });
    if (duplicates) *duplicates = dropped;
    BatchPlan plan;
    plan.kind = BatchKind::AccountFrame;
    plan.nb = true;
    plan.accountFrame = frameCode;
    for (const CommandTarget& t : customers)
        plan.rows.append(CommandRow{t.customerId, t.caption, int(frameCode), 0, 0, {}, 0});
    return plan;
}

QString accountFramesMessage(const BatchPlan& plan, const BatchResult& r, int duplicates)
{
    if (r.allSucceeded()) return u"命令已发送!"_s + mainwindow::batchNotes(duplicates, 0);
    const QString firstWhy = r.failures.isEmpty() ? QString() : r.failures.first().reason;
    if (plan.rows.size() == 1) {
        // A single row that was cancelled before it was tried has no failure, so it is reported as
        // not sent instead of failed.
        if (r.cancelled && r.failures.isEmpty()) return u"命令未发送（已取消）"_s;
        return firstWhy.isEmpty() ? u"命令发送失败!"_s : u"命令发送失败!"_s + u"（"_s + firstWhy + u"）"_s;
    }
    // notSent counts both failed and cancelled rows. With 10 rows, 6 sent, 2 failed and 2
    // cancelled, it says 4 not sent, then "已取消 2 户".
    const int notSent = int(plan.rows.size()) - r.succeeded;
    QString s = u"命令发送失败：%1 个用户未发送，已发送 %2 个"_s.arg(notSent).arg(r.succeeded);
    if (r.cancelled) s += u"，已取消 %1 户"_s.arg(r.total - r.attempted);
    s += u"。"_s;
    QStringList captions;
    for (const BatchFailure& f : r.failures)
        captions << f.caption;
    // Only the first five failed captions are listed, with " 等" when there are more. The reason
    // shown is the first failure's.
    s += captions.mid(0, 5).join(u"，"_s);
    if (captions.size() > 5) s += u" 等"_s;
    if (!firstWhy.isEmpty()) s += u"（"_s + firstWhy + u"）"_s;
    return s + mainwindow::batchNotes(duplicates, r.succeeded);
}

// ===================================================================== query batches

namespace {

QString idListSql(const QList<int>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

QList<CommandTarget> targetsFor(TDM_TWO& dm, const QList<qint64>& ids)
{
    QList<CommandTarget> out;
    // An empty id list returns at once without running a query.
    if (ids.isEmpty()) return out;
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    QHash<qint64, QString> names;
    Query q;
    // The caption falls back from an empty or null name to charge_id, then to watermeter_logic.
    const int n = dm.openRecord(
        q, u"select id, ifnull(nullif(name,''), ifnull(nullif(charge_id,''), watermeter_logic)) "
           u"as caption from `customer` where id in ("_s +
               parts.join(u',') + u")"_s);
    for (int i = 0; i < n; ++i, q.next())
        names.insert(q.intValue(u"id"), q.value(u"caption"));
    // The output follows the order of `ids`, repeats included. An id with no customer row takes
    // its number as its caption.
    for (qint64 id : ids)
        out.append({int(id), names.value(id, QString::number(id))});
    return out;
}

QueueBatchResult queueQueryBatch(TDM_TWO& dm, const QString& operatorName, int cmd, std::optional<int> valve,
                                 const QList<int>& customerIds)
{
    QueueBatchResult r;
    // An empty list queues nothing and runs no SQL.
    if (customerIds.isEmpty()) {
        r.queued = 0;
        return r;
    }
    // The ids are integers written by us; the list cannot carry anything else.
    const QString ids = idListSql(customerIds);
    // rn = 1 picks one concentrator per meter MAC: the most recent node_updatetime first, then the
    // strongest rssi, then the highest concentrator id. A meter heard by several concentrators
    // therefore gets only one command row.
    const QString route =
        u"select jizhongqi_id, watermeter_mac, row_number() over (partition by watermeter_mac "
        u"order by node_updatetime desc, rssi desc, jizhongqi_id desc) as rn from "
        u"`tarn`.`jizhongqi_watermeter` "
        u"where watermeter_mac in (select watermeter_mac from `customer` where id in ("_s +
        ids + u"))"_s;
    QString text;
    // Only valve commands fill change_switch, with the open or close value; other commands leave
    // that column out.
    if (valve) {
        text = sql::format(
            u"insert into `tarn`.`command`(cmd,username,change_switch,cmd_status,jizhongqi_id,addtime,"
            u"cmd_type,watermeter_mac) select ?,?,?,0,r.jizhongqi_id,now(),187,r.watermeter_mac from (",
            {cmd, operatorName, *valve});
    } else {
        text =
            sql::format(u"insert into `tarn`.`command`(cmd,username,cmd_status,jizhongqi_id,addtime,cmd_type,"
                        u"watermeter_mac) select ?,?,0,r.jizhongqi_id,now(),187,r.watermeter_mac from (",
                        {cmd, operatorName});
    }
    text += route + u") as r where r.rn = 1 order by r.watermeter_mac"_s;
    // The statement's result is kept as the queued count. A negative count means it failed, and
    // unrouted meters are then not looked up.
    r.queued = dm.executesql(text);
    if (r.queued < 0) return r;

    Query q;
    // Unrouted meters are customers whose MAC has no concentrator row, so the insert above could
    // not reach them. They are listed once each, sorted.
    const int n =
        dm.openRecord(q, u"select distinct c.watermeter_logic from `customer` as c where c.id in ("_s + ids +
                             u") and not exists (select 1 from `tarn`.`jizhongqi_watermeter` as w "
                             u"where w.watermeter_mac = c.watermeter_mac) order by c.watermeter_logic"_s);
    for (int i = 0; i < n; ++i, q.next())
        r.unrouted << q.value(u"watermeter_logic");
    return r;
}

QString queueBatchMessage(const CommandAction& a, const QueueBatchResult& r)
{
    if (r.queued < 0) return u"写入命令失败，没有发送任何命令!"_s;
    QString s;
    // Valve actions are worded by their value as open or close. Every other queued command uses
    // the read-parameters wording.
    if (a.code == CmdValve)
        s = (a.value == kValveOpen ? u"发送 %1 条开阀命令!"_s : u"发送 %1 条关阀命令!"_s).arg(r.queued);
    else
        s = u"发送 %1 条读参数命令!"_s.arg(r.queued);
    if (!r.unrouted.isEmpty()) {
        // At most 20 unrouted meters are listed, plus a count line when there are more.
        QStringList shown = r.unrouted.mid(0, 20);
        if (r.unrouted.size() > 20) shown << u"……共 %1 个"_s.arg(r.unrouted.size());
        s += u"\n以下水表没有集中器收到，未发送:\n"_s + shown.join(u'\n');
    }
    return s;
}

QString runQueueBatch(TDM_TWO& dm, QStringView actionName, const QList<qint64>& customerIds)
{
    const CommandAction* a = findCommandAction(actionName);
    // Only QueueQuery actions run here. An unknown name or any other channel returns an empty text
    // and queues nothing; ActEditOriginalQry is one such action, since it is NbQuery.
    if (!a || a->channel != ActionChannel::QueueQuery) return {};
    const std::optional<int> valve = a->code == CmdValve ? std::optional<int>(a->value) : std::nullopt;
    QList<int> ids;
    // Ids are narrowed to int for the SQL list. The session's user name is recorded as the
    // operator.
    for (qint64 id : customerIds) ids << int(id);
    return queueBatchMessage(*a, queueQueryBatch(dm, dm.globalusername, a->code, valve, ids));
}

} // namespace devices
