#pragma once
// The administration commands of the main window: areas and blocks from the
// area tree's pop-up and the address and block managers, acceptance of tree
// nodes and of the chosen customers, the permission manager and the
// password change, the parameters and the about window. Windows are made on
// first use and kept (the about window is made for each showing).
#include "admin/acceptance.h"
#include "admin/dialogrunner.h"

#include <QObject>

class TFrmMain;

namespace admin {

class TFrmArea;
class TFrmAuths;
class TFrmBuildCheck;
class TFrmBuildInfo;
class TFrmHouse;
class TFrmHouseInfo;
class TFrmParamSet;
class TFrmPasswordEdit;

class AdminWindows : public QObject
{
    Q_OBJECT
public:
    explicit AdminWindows(TFrmMain& main);
    // Shows the dialogs through `runner` instead of exec() (tests).
    void setDialogRunner(DialogRunner runner);

    void actBuildAdd();
    void actHouseAdd();
    void actBuildInfo();
    void actBuildCheck();
    void actVillageManage();
    void actBuildingManage();
    // "验收" (accept) and "取消验收": the chosen customers; ticked rows are
    // walked on a worker with a progress dialog.
    void actCustomerCheck(bool accept);
    void actGroupManage();
    void actPasswordEdit();
    void actParamSet();
    void actAbout();

    // The last walk's result (tests).
    const WalkResult& lastWalk() const { return m_lastWalk; }

    TFrmBuildInfo* areaEditor();
    TFrmHouseInfo* blockEditor();
    TFrmBuildCheck* checkDialog();
    TFrmArea* addressManager();
    TFrmHouse* blockManager();
    TFrmAuths* permissionManager();
    TFrmPasswordEdit* passwordDialog();
    TFrmParamSet* paramDialog();

Q_SIGNALS:
    // Customers whose acceptance changed: the list reads their rows again.
    void customersChanged(const QList<qint64>& ids);

private:
    WalkResult walk(const QList<CustomerRow>& rows, bool accept, bool multi, const AcceptInput& in);

    TFrmMain& m_main;
    DialogRunner m_runner;
    WalkResult m_lastWalk;
    TFrmBuildInfo* m_areaEditor = nullptr;
    TFrmHouseInfo* m_blockEditor = nullptr;
    TFrmBuildCheck* m_check = nullptr;
    TFrmArea* m_address = nullptr;
    TFrmHouse* m_blocks = nullptr;
    TFrmAuths* m_auths = nullptr;
    TFrmPasswordEdit* m_password = nullptr;
    TFrmParamSet* m_params = nullptr;
};

// Connects the administration commands to an AdminWindows owned by the main window.
AdminWindows* installAdminCommands(TFrmMain& mainWindow);

} // namespace admin
