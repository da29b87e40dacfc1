#pragma once
// The permission manager "权限管理" (TFrmAuths): the company's groups (icon
// 1) and operators (icon 0); for the selected entry its 12 permissions and,
// for an operator, "管理员". "应用" writes them after a question, "确定"
// writes and closes only when that succeeded; "添加用户...", "添加组..." and
// the pop-up "隶属于..." / "包含..." open the small dialogs.
#include "admin/dialogrunner.h"
#include "admin/operators.h"

#include "shell/housedialog.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmAddUser;
class TFrmAddGroup;
class TFrmGroupSelect;

class TFrmAuths : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmAuths(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void setDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

    // Rebuilds the permission list and the entries; selects the first.
    int reload();
    void selectEntry(int index);
    int currentEntry() const;
    const QList<RightsEntry>& entries() const { return m_entries; }

    // ActApp, ActOk, ActAddUser, ActAddGroup, ActRelGroup, ActRelUser
    void actApp();
    void actOk();
    void actAddUser();
    void actAddGroup();
    void actRelGroup();
    void actRelUser();
    bool saved() const { return m_saved; }

    QTreeWidget* entryList() const { return m_entryList; }
    QListWidget* permissionList() const { return m_perms; }
    QCheckBox* adminBox() const { return m_admin; }
    QLabel* titleLabel() const { return m_title; }
    QMenu* entryMenu() const { return m_menu; }
    TFrmAddUser* addUserDialog();
    TFrmAddGroup* addGroupDialog();
    TFrmGroupSelect* groupSelectDialog();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void appendEntry(const RightsEntry& e);
    void showEntry();
    Permissions checkedPermissions() const;

    TDM_TWO& m_dm;
    Notifier& m_n;
    DialogRunner m_runner;
    QList<RightsEntry> m_entries;
    bool m_saved = false;
    QTreeWidget* m_entryList;
    QListWidget* m_perms;
    QCheckBox* m_admin;
    QLabel* m_title;
    QMenu* m_menu;
    TFrmAddUser* m_addUser = nullptr;
    TFrmAddGroup* m_addGroup = nullptr;
    TFrmGroupSelect* m_groupSelect = nullptr;
};

} // namespace admin
