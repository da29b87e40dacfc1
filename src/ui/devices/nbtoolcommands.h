#pragma once
// The NB and Cat.1 tools of the customer list as the operator meets them:
// the meter configuration window and its sending, valve control with
// parameters, the offset adjustment, the Cat.1 queue commands, the IMSI
// look-up and export, the stored picture and the QR codes. The main window
// owns one instance; installNbToolCommands gives its commands their handlers.
#include "devices/devicecommands.h"
#include "mainwindow/selection.h"

#include <QObject>
#include <QPointer>
#include <functional>

class TDM_TWO;
class Notifier;
class QWidget;
class TFrmMain;
class TFrmImage;
class TFrmImg;
class TFrmNBControlTipByParam;

namespace devices {

class DeviceCommandUi;

class NbToolCommands : public QObject
{
    Q_OBJECT
public:
    NbToolCommands(TDM_TWO& dm, Notifier& notifier, DeviceCommandUi& commands, QWidget* parent);
    ~NbToolCommands() override;

    // "刷新选择" of the list and a status-bar panel (set by the main window).
    std::function<void()> refreshSelected;
    std::function<void(int panel, const QString& text)> setStatus;

    void setMeterCfg(const mainwindow::CustomerSelection& sel);
    // The sending once the window gave `frameHex`.
    void sendMeterCfg(bool multi, const QList<CommandTarget>& targets, const QString& frameHex);
    void controlTipByParam(const mainwindow::CustomerSelection& sel);
    void editOffsetNb(const mainwindow::CustomerSelection& sel);
    void editOffsetNb(int customerId, const QString& answer);
    void cat1Valve(const mainwindow::CustomerSelection& sel, int value);
    void cat1Inits(const mainwindow::CustomerSelection& sel);
    void cat1Inits(bool multi, const QList<CommandTarget>& targets, int reading);
    void getImsi(const mainwindow::CustomerSelection& sel);
    void imsiAll();
    // Exports to `fileName` on the job worker; false when a job was running.
    bool exportImsiTo(const QString& fileName);
    void picQry(const mainwindow::CustomerSelection& sel);
    void qrCode(const mainwindow::CustomerSelection& sel, bool thirdParty);
    // showqrcodebyid: 0 shown, -1 no data, -2 no picture.
    int showqrcodebyid(int customerId, const QString& word);

    TFrmImage* imageWindow();
    TFrmImg* qrWindow();
    TFrmNBControlTipByParam* valveDialog();
    // Set by tests: windows are prepared but not run modally.
    bool modal = true;

Q_SIGNALS:
    // A job of ours (export, picture) has ended and told the operator.
    void jobDone();

private:
    QList<CommandTarget> targets(const mainwindow::CustomerSelection& sel) const;
    void status(int panel, const QString& text);
    void showPicture(const QString& lasttime, const QString& path, bool converted);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    DeviceCommandUi& m_commands;
    QPointer<QWidget> m_parent;
    TFrmImage* m_image = nullptr;
    TFrmImg* m_qr = nullptr;
    TFrmNBControlTipByParam* m_valve = nullptr;
};

// Installs the handlers of the NB tool commands on the main window.
NbToolCommands* installNbToolCommands(TFrmMain& mainWindow, DeviceCommandUi& commands);

} // namespace devices
