#pragma once
// The small dialogs of the permission manager and the password change:
// "添加用户" (TFrmAddUser), "用户组" (TFrmAddGroup), "权限组选择"
// (TFrmGroupSelect) and "密码修改" (TFrmPasswordEdit). Each calls one
// function of admin/operators.h and closes with OK only when it succeeded;
// the password edits are emptied after every use.
#include "shell/housedialog.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmAddUser : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmAddUser(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void clearFields();
    // OK (ActOk)
    void ok();
    qint64 addedId() const { return m_added; }

    QLineEdit* loginEdit() const { return m_login; }
    QLineEdit* fullNameEdit() const { return m_fullName; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* password2Edit() const { return m_password2; }
    QCheckBox* adminBox() const { return m_admin; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    qint64 m_added = 0;
    QLineEdit *m_login, *m_fullName, *m_password, *m_password2;
    QCheckBox* m_admin;
};

class TFrmAddGroup : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmAddGroup(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void clearFields();
    // "保存"
    void save();
    qint64 addedId() const { return m_added; }
    QLineEdit* nameEdit() const { return m_name; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    qint64 m_added = 0;
    QLineEdit* m_name;
};

class TFrmGroupSelect : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmGroupSelect(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // The groups of operator `id` (ofGroup false) or the operators of group `id`.
    bool setup(bool ofGroup, qint64 id);
    // "确定": writes the ticks; the dialog stays open with them on a failure.
    void ok();
    QListWidget* list() const { return m_list; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    bool m_ofGroup = false;
    qint64 m_id = 0;
    QListWidget* m_list;
};

class TFrmPasswordEdit : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPasswordEdit(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void clearFields();
    void ok();
    QLineEdit* oldPasswordEdit() const { return m_old; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* password2Edit() const { return m_password2; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    QLineEdit *m_old, *m_password, *m_password2;
};

} // namespace admin
