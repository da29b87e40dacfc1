/*
 * Runs the main window's NB-IoT and Cat.1 meter commands on the customers chosen there.
 * installNbToolCommands makes one NbToolCommands parented to the main window, wires its refresh
 * and status callbacks and registers one handler per action name; each handler reads the current
 * selection when triggered. Most commands turn the selection into CommandTarget rows, build a
 * BatchPlan and run it through runBatchWithProgress with the DeviceCommandUi's NB configuration,
 * then report one message for a single customer or a summary built by notSentList for several.
 * Picture conversion and the IMSI export run through runinthread and emit jobDone after their
 * result is shown.
 */
#include "devices/nbtoolcommands.h"

#include "devices/devicecommandui.h"
#include "devices/frmctrlnbiot.h"
#include "devices/frmmeterinit.h"
#include "devices/frmnbtools.h"
#include "devices/meterpicture.h"
#include "devices/nbtools.h"
#include "exchange/filedialogs.h"
#include "exchange/sheetfiles.h"
#include "mainwindow/commonloader.h"
#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QRadioButton>
#include <memory>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

// "N 户未发送：" and the first captions.
QString notSentList(const BatchResult& r)
{
    // Example: seven failures captioned A to G give "7 户未发送：A，B，C，D，E 等", followed by the first
    // failure's reason in brackets if it has one, and, if cancelled with total 10 and attempted 8,
    // "，已取消 2 户".
    QStringList captions;
    for (const BatchFailure& f : r.failures)
        captions << f.caption;
    QString s = u"%1 户未发送："_s.arg(captions.size()) + captions.mid(0, 5).join(u"，"_s);
    if (captions.size() > 5) s += u" 等"_s;
    if (!r.failures.isEmpty() && !r.failures.first().reason.isEmpty())
        s += u"（"_s + r.failures.first().reason + u"）"_s;
    if (r.cancelled) s += u"，已取消 %1 户"_s.arg(r.total - r.attempted);
    return s;
}

} // namespace

NbToolCommands::NbToolCommands(TDM_TWO& dm, Notifier& notifier, DeviceCommandUi& commands, QWidget* parent)
    : QObject(parent), m_dm(dm), m_notifier(notifier), m_commands(commands), m_parent(parent)
{}

NbToolCommands::~NbToolCommands() = default;

QList<CommandTarget> NbToolCommands::targets(const mainwindow::CustomerSelection& sel) const
{
    QList<CommandTarget> out;
    // Single mode uses at most the first id and multi mode uses all of them; an empty id list
    // gives an empty list.
    const qsizetype n = sel.multi ? sel.ids.size() : std::min<qsizetype>(1, sel.ids.size());
    for (qsizetype i = 0; i < n; ++i)
        out << CommandTarget{int(sel.ids[i]), sel.caption(i)};
    return out;
}

void NbToolCommands::status(int panel, const QString& text)
{
    // setStatus is optional; when it is unset, status text is dropped.
    if (setStatus) setStatus(panel, text);
}

TFrmImage* NbToolCommands::imageWindow()
{
    // Made on first use with m_parent as parent, then reused by every later call.
    if (!m_image) m_image = new TFrmImage(m_parent);
    return m_image;
}

TFrmImg* NbToolCommands::qrWindow()
{
    if (!m_qr) m_qr = new TFrmImg(m_notifier, m_parent);
    return m_qr;
}

TFrmNBControlTipByParam* NbToolCommands::valveDialog()
{
    if (!m_valve) m_valve = new TFrmNBControlTipByParam(m_notifier, m_parent);
    return m_valve;
}

// ===================================================================== meter configuration

void NbToolCommands::setMeterCfg(const mainwindow::CustomerSelection& sel)
{
    if (!mainwindow::checkChosen(sel, m_notifier)) return;
    // A new window each time: every opening starts from the defaults.
    auto dlg = std::make_unique<TFrmCtrlNBIOT>(m_dm, m_notifier, m_parent);
    // In multi mode currentid is 0, so the dialog is not tied to one customer.
    dlg->currentid = sel.multi ? 0 : int(sel.ids.first());
    dlg->prepare();
    if (dlg->exec() != QDialog::Accepted) return;
    const QString frame = dlg->commandText();
    // The frame text is copied out before the dialog is destroyed, and the dialog is freed before
    // the batch runs.
    dlg.reset();
    sendMeterCfg(sel.multi, targets(sel), frame);
}

void NbToolCommands::sendMeterCfg(bool multi, const QList<CommandTarget>& chosen, const QString& frameHex)
{
    // An empty target list or frame sends nothing and says nothing.
    if (chosen.isEmpty() || frameHex.isEmpty()) return;
    BatchPlan plan;
    plan.kind = BatchKind::ParamFrame;
    plan.nb = true;
    plan.frameText = frameHex;
    for (const CommandTarget& t : chosen)
        plan.rows << CommandRow{t.customerId, t.caption, 0, 0, 0, {}, 0};
    const BatchResult r =
        runBatchWithProgress(m_dm, m_commands.nbConfig(), plan, m_parent, u"设置水表配置"_s, multi);
    if (!multi) {
        const bool ok = r.allSucceeded();
        const QString text = meterConfigMessage(chosen.first().caption, ok);
        ok ? m_notifier.showmsg(text) : m_notifier.showwarning(text);
        return;
    }
    // Several customers: the attempted count goes to status panel 1, and a warning appears only if
    // something failed.
    status(1, QString::number(r.attempted));
    if (!r.allSucceeded()) m_notifier.showwarning(u"设置水表配置:"_s + notSentList(r));
}

// ===================================================================== valve with parameters

void NbToolCommands::controlTipByParam(const mainwindow::CustomerSelection& sel)
{
    if (!mainwindow::checkChosen(sel, m_notifier)) return;
    TFrmNBControlTipByParam* dlg = valveDialog();
    // When modal is false the dialog is not shown, and the values it still holds from its last use
    // are sent, since the window is reused.
    if (modal && dlg->exec() != QDialog::Accepted) return;
    const int param = closingParameter(dlg->closingChoice());
    BatchPlan plan;
    plan.nb = true;
    for (const CommandTarget& t : targets(sel))
        plan.rows << CommandRow{t.customerId, t.caption, CmdValve, dlg->valveValue(), param, {}, dlg->days()};
    const BatchResult r =
        runBatchWithProgress(m_dm, m_commands.nbConfig(), plan, m_parent, u"带参数控制阀门"_s, sel.multi);
    // Nothing is said when every command went; a failure is never silent.
    if (!r.allSucceeded()) m_notifier.showwarning(u"带参数控制阀门:"_s + notSentList(r));
}

// ===================================================================== offset

void NbToolCommands::editOffsetNb(const mainwindow::CustomerSelection& sel)
{
    // Only the first selected id is used, and it is checked as a single selection.
    if (!mainwindow::checkChosen({.multi = false, .ids = sel.ids.mid(0, 1)}, m_notifier)) return;
    const std::optional<QString> answer =
        m_notifier.inputText(u"请输入调整值(上传读数减去偏移值要等于机械表读数)"_s, u"0"_s);
    // An empty optional means the input was cancelled.
    if (!answer) return;
    editOffsetNb(int(sel.ids.first()), *answer);
}

void NbToolCommands::editOffsetNb(int customerId, const QString& answer)
{
    if (!devices::editOffsetNb(m_dm, customerId, parseOffsetValue(answer))) {
        m_notifier.showwarning(u"设置失败"_s);
        return;
    }
    // refreshSelected triggers the main window's Actrefreshcustom action, so the list shows the
    // new offset.
    if (refreshSelected) refreshSelected();
    m_notifier.showmsg(u"设置成功"_s);
}

// ===================================================================== Cat.1

void NbToolCommands::cat1Valve(const mainwindow::CustomerSelection& sel, int value)
{
    if (!mainwindow::checkChosen(sel, m_notifier)) return;
    const QList<CommandTarget> chosen = targets(sel);
    BatchPlan plan;
    plan.kind = BatchKind::Cat1;
    for (const CommandTarget& t : chosen)
        plan.rows << CommandRow{t.customerId, t.caption, CmdValve, value, 0, {}, 0};
    // The progress title and the multi-customer heading both follow the value: kValveOpen opens,
    // any other value is labelled as closing.
    const QString title = value == kValveOpen ? u"开阀"_s : u"关阀"_s;
    const BatchResult r = runBatchWithProgress(m_dm, m_commands.nbConfig(), plan, m_parent, title, sel.multi);
    if (!sel.multi) {
        r.allSucceeded() ? m_notifier.showmsg(sentOk(chosen.first().caption))
                         : m_notifier.showwarning(sentFailed(chosen.first().caption));
        return;
    }
    const QString head = value == kValveOpen ? u"发送开阀门命令:"_s : u"发送关阀门命令:"_s;
    if (r.allSucceeded())
        m_notifier.showmsg(head + kAllChosen);
    else
        m_notifier.showwarning(head + notSentList(r));
}

void NbToolCommands::cat1Inits(const mainwindow::CustomerSelection& sel)
{
    if (!mainwindow::checkChosen(sel, m_notifier)) return;
    // Several customers need a confirmation before the dialog opens.
    if (sel.multi && !m_notifier.ask(u"所有选择设备都要更改吗"_s)) return;
    const QList<CommandTarget> chosen = targets(sel);
    // The dialog shows the first target's name and reading, not whichever
    // customer it showed last.
    TFrmMeterInit* dlg = m_commands.meterInitDialog();
    dlg->customer_id = chosen.first().customerId;
    dlg->setContinuousVisible(false);
    dlg->prepare();
    // Nothing is sent unless the dialog is accepted and holds values.
    if (dlg->exec() != QDialog::Accepted || !dlg->values()) return;
    cat1Inits(sel.multi, chosen, dlg->values()->newReading);
}

void NbToolCommands::cat1Inits(bool multi, const QList<CommandTarget>& chosen, int reading)
{
    if (chosen.isEmpty()) return;
    BatchPlan plan;
    plan.kind = BatchKind::Cat1;
    for (const CommandTarget& t : chosen)
        plan.rows << CommandRow{t.customerId, t.caption, CmdAbsolute, reading, 0, {}, 0};
    const BatchResult r =
        runBatchWithProgress(m_dm, m_commands.nbConfig(), plan, m_parent, u"修改底数"_s, multi);
    if (!multi) {
        const QString caption = chosen.first().caption;
        r.allSucceeded() ? m_notifier.showmsg(u"修改初始数成功:"_s + caption)
                         : m_notifier.showwarning(u"修改初始数失败:"_s + caption);
        return;
    }
    // The failed count adds failures and rows never attempted; for example, total 10, attempted 8
    // and one failure give 3.
    const QString text = u"修改初始数命令:"_s + kAllChosen + u" failed:"_s +
                         QString::number(r.failures.size() + (r.total - r.attempted));
    r.allSucceeded() ? m_notifier.showmsg(text) : m_notifier.showwarning(text + u"\n"_s + notSentList(r));
}

// ===================================================================== IMSI

void NbToolCommands::getImsi(const mainwindow::CustomerSelection& sel)
{
    // Only the first selected customer is looked up.
    if (!mainwindow::checkChosen({.multi = false, .ids = sel.ids.mid(0, 1)}, m_notifier)) return;
    m_notifier.showmsg(imsiLookupMessage(m_dm, int(sel.ids.first())));
}

void NbToolCommands::imsiAll()
{
    // The suggested file is files/otsv plus today's date in the program directory; mkpath creates
    // the files folder first so the save dialog can open there.
    const QString name =
        QDir(m_dm.programDir()).filePath(u"files/otsv"_s + QDate::currentDate().toString(u"yyyyMMdd"_s));
    QDir(m_dm.programDir()).mkpath(u"files"_s);
    const QString path = exchange::ui::selectsavefile(m_parent, name, u"CSVFile(*.csv)|*.csv"_s, u".csv"_s,
                                                      [this](const QString& q) { return m_notifier.ask(q); });
    if (path.isEmpty()) return;
    // False means runinthread did not start the job, which is reported as busy.
    if (!exportImsiTo(path)) m_notifier.showmsg(u"工作中，不能提交！"_s);
}

bool NbToolCommands::exportImsiTo(const QString& fileName)
{
    // The result sits in a shared pointer so the worker and the completion lambda share it; the
    // worker captures the data module by pointer rather than this.
    auto result = std::make_shared<ImsiExportResult>();
    const exchange::CsvEncoding enc = exchange::csvEncoding(m_dm);
    TDM_TWO* dm = &m_dm;
    return mainwindow::runinthread(
        [dm, fileName, enc, result] { *result = exportImsi(*dm, fileName, enc); }, this,
        [this, result] {
            result->ok ? m_notifier.showmsg(result->message) : m_notifier.showwarning(result->message);
            Q_EMIT jobDone();
        });
}

// ===================================================================== pictures

void NbToolCommands::picQry(const mainwindow::CustomerSelection& sel)
{
    // An empty selection or a customer with no picture row ends silently; any other non-ready
    // status shows its message.
    if (sel.ids.isEmpty()) return;
    const StoredPicture p = loadStoredPicture(m_dm, int(sel.ids.first()));
    if (p.status == StoredPicture::Status::NoRow) return;
    if (p.status != StoredPicture::Status::Ready) {
        m_notifier.showmsg(p.message);
        return;
    }
    const QDir dir(m_dm.programDir());
    const QString text = dir.filePath(QString::fromUtf16(kPictureTextFile));
    const QString jpeg = dir.filePath(QString::fromUtf16(kPictureFile));
    QString why;
    // The text file is written on the calling thread; only the conversion to JPEG runs in the
    // worker.
    if (!writePictureText(text, p.pieces, &why)) {
        m_notifier.showwarning(u"不能写入文件%1: %2"_s.arg(text, why));
        return;
    }
    auto converted = std::make_shared<bool>(false);
    const QString lasttime = p.lasttime;
    if (!mainwindow::runinthread([text, jpeg, converted] { *converted = convertPictureText(text, jpeg); },
                                 this,
                                 [this, lasttime, jpeg, converted] {
                                     showPicture(lasttime, jpeg, *converted);
                                     Q_EMIT jobDone();
                                 }))
        m_notifier.showmsg(u"正在操作中,请稍后..."_s);
}

void NbToolCommands::showPicture(const QString& lasttime, const QString& path, bool converted)
{
    QImage image;
    // Fails when the conversion reported false or the JPEG will not load; both cases show on
    // status panel 3 and as a warning.
    if (!converted || !image.load(path)) {
        const QString text = u"数据不正常，不能生成图片文件!"_s;
        status(3, text);
        m_notifier.showwarning(text);
        return;
    }
    status(3, lasttime + u"生成图片文件:"_s + path);
    TFrmImage* w = imageWindow();
    w->setImage(image);
    if (modal)
        w->exec();
    else
        w->show();
}

// ===================================================================== QR codes

int NbToolCommands::showqrcodebyid(int customerId, const QString& word)
{
    QrCustomer c;
    // Returns -1 when no customer data loads, -2 when the fetch fails (logged at level 2) or the
    // PNG does not decode, and 0 once the code is shown.
    if (loadQrCustomer(m_dm, customerId, c) <= 0) return -1;
    const NbConfig& cfg = m_commands.nbConfig();
    // The service host falls back to aepHost when qrHost is empty, while the link content always
    // uses aepHost.
    const QString host = cfg.qrHost.isEmpty() ? cfg.aepHost : cfg.qrHost;
    SyncHttpClient http(cfg.http);
    const QrImage img =
        fetchQrImage(http, qrServiceUrl(host, cfg.qrPort, qrLinkContent(cfg.aepHost, word, c.serial)));
    if (img.result != 0) {
        m_dm.mylog(2, u"QR code: "_s + img.error);
        return -2;
    }
    const QImage code = QImage::fromData(img.png, "PNG");
    if (code.isNull()) return -2;
    TFrmImg* w = qrWindow();
    w->showCode(c.name, c.meterAddress, c.chargeId, c.serial, code);
    if (modal)
        w->exec();
    else
        w->show();
    return 0;
}

void NbToolCommands::qrCode(const mainwindow::CustomerSelection& sel, bool thirdParty)
{
    if (sel.ids.isEmpty()) {
        m_notifier.showmsg(u"未选择用户"_s);
        return;
    }
    const int r = showqrcodebyid(int(sel.ids.first()), qrPathWord(thirdParty, m_dm.gcompanyid));
    if (r == -1) m_notifier.showmsg(u"获取数据失败！"_s);
    // Return 0 shows nothing more, because the QR window itself is the result.
    if (r == -2) m_notifier.showmsg(thirdParty ? u"获取图片失败！"_s : u"获取图片失败:"_s);
}

// ===================================================================== main window

NbToolCommands* installNbToolCommands(TFrmMain& mainWindow, DeviceCommandUi& commands)
{
    auto* tools = new NbToolCommands(mainWindow.dm(), mainWindow.notifier(), commands, &mainWindow);
    TFrmMain* w = &mainWindow;
    tools->refreshSelected = [w] {
        // Triggers the refresh action only if the main window has it.
        if (QAction* a = w->action(u"Actrefreshcustom")) a->trigger();
    };
    tools->setStatus = [w](int panel, const QString& text) { w->setStatusText(panel, text); };
    auto on = [w, tools](QStringView name, std::function<void(const mainwindow::CustomerSelection&)> f) {
        // The selection is read when the action fires, not when the handler is registered.
        w->setCommandHandler(name, [w, f] { f(w->customerSelection()); });
        Q_UNUSED(tools);
    };
    on(u"ActSetMeterCfg", [tools](const auto& s) { tools->setMeterCfg(s); });
    on(u"ActControlTipByParam", [tools](const auto& s) { tools->controlTipByParam(s); });
    on(u"ActEditOffsetNB", [tools](const auto& s) { tools->editOffsetNb(s); });
    on(u"ActCat1OpenTip", [tools](const auto& s) { tools->cat1Valve(s, kValveOpen); });
    on(u"ActCat1CloseTip", [tools](const auto& s) { tools->cat1Valve(s, kValveClose); });
    on(u"ActCat1Inits", [tools](const auto& s) { tools->cat1Inits(s); });
    on(u"ActGetImsi", [tools](const auto& s) { tools->getImsi(s); });
    on(u"ActPicQry", [tools](const auto& s) { tools->picQry(s); });
    on(u"ActGetQrCode", [tools](const auto& s) { tools->qrCode(s, false); });
    on(u"ActGetDTQrCode", [tools](const auto& s) { tools->qrCode(s, true); });
    // The IMSI export covers every meter, so its handler takes no selection.
    mainWindow.setCommandHandler(u"ActImsiAll", [tools] { tools->imsiAll(); });
    return tools;
}

} // namespace devices
