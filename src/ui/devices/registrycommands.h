#pragma once
// The main window's commands of the meter registry ("添加水表", "水表管理",
// "仓库管理", "退表", "初始周期原始数") and of the concentrators and
// collectors (the concentrator tree's pop-up, the concentrator list, the
// customer list's "其他" items). Each opens its window or runs its core call
// on the main window's selection.
#include <QObject>
#include <QPointer>
#include <functional>

class QDialog;

class TFrmMain;
class TFrmWaterMeter;
class TFrmWAREHOUSE;
class TFrmInitSingleTon;
class TFrmjzqInfo;
class TFrmCollectorInfo;
class TFrmWMControlPad;
class TFrmJZQSelect;
class TFrmSelectWaterMeter;
class TFrmSelectSubWM;
class TFrmMeterInit;

namespace mainwindow {
class MainLists;
}

namespace devices {

class RegistryCommands : public QObject
{
    Q_OBJECT
public:
    RegistryCommands(TFrmMain& main, mainwindow::MainLists& lists);

    TFrmWaterMeter* meterWindow();
    TFrmWAREHOUSE* warehouse();
    TFrmInitSingleTon* periodWindow();
    TFrmjzqInfo* hubWindow();
    TFrmCollectorInfo* collectorWindow();
    TFrmWMControlPad* pad();
    TFrmJZQSelect* jzqSelect();
    TFrmSelectWaterMeter* collectorList();
    TFrmSelectSubWM* subMeterList();

    void actMeterAdd();
    void actMeterManage();
    void actStoreManger();
    void actReturnMeter();
    void actInitSingleTon();
    void actHubAdd();
    void actHubManage();
    void actHubDel();
    void actHubClear(bool monthOld);
    void actHubCheck();
    void actCollectorAdd();
    void actCollectorEdt();
    void actCollectorDel();
    void actCollectorWM();
    void actExportJZQ();
    void actHubControlPad();
    void actReadByJzqID();
    void actWMControlPad();
    void actJzqSelect();
    void actClearJzqRelete();
    void actSubWMManger();

    // Runs a window instead of exec() (tests answer it in place of the operator).
    void setDialogRunner(std::function<int(QDialog&)> runner) { m_runner = std::move(runner); }

private:
    int run(QDialog& d);
    int selectedCustomer() const;
    // The selected concentrator node's id (level 1), or 0 after "请选择集中器!".
    int selectedHub() const;
    TFrmMain& m_main;
    mainwindow::MainLists& m_lists;
    std::function<int(QDialog&)> m_runner;
    QPointer<TFrmWaterMeter> m_meter;
    QPointer<TFrmWAREHOUSE> m_warehouse;
    QPointer<TFrmInitSingleTon> m_period;
    QPointer<TFrmjzqInfo> m_hub;
    QPointer<TFrmCollectorInfo> m_collector;
    QPointer<TFrmWMControlPad> m_pad;
    QPointer<TFrmJZQSelect> m_jzq;
    QPointer<TFrmSelectWaterMeter> m_collList;
    QPointer<TFrmSelectSubWM> m_subList;
    QPointer<TFrmMeterInit> m_meterInit;
};

RegistryCommands* installRegistryCommands(TFrmMain& main, mainwindow::MainLists& lists);

} // namespace devices
