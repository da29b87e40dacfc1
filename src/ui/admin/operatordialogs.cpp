/*
 * Provides four small operator dialogs: add an operator, add a group, tick the memberships of a
 * group or operator, and change one's own password. They share maskedEdit for password fields and
 * okRow, which wires OK to a handler and the second button to reject. Each OK handler passes the
 * typed values to addOperator, addGroup, saveMembers or changeOwnPassword and accepts only on
 * success, so a failure keeps the dialog open. Password text is cleared from the edits as soon as
 * it is read and again when a dialog finishes, and local copies are overwritten with NULs after
 * use. Callers reset a reused dialog with clearFields or setup before showing it.
 */
#include "admin/operatordialogs.h"

#include "admin/operators.h"
#include "shell/captions.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

QLineEdit* maskedEdit(QWidget* parent, const QString& objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    // Typed characters show as mask characters.
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// OK as the primary button (Enter) and a second button that closes.
QHBoxLayout* okRow(uihelpers::HouseDialog* dlg, const QString& okText, const QString& cancelText,
                   std::function<void()> onOk)
{
    QPushButton* ok = uihelpers::button(dlg, u"BtnOk"_s, okText);
    QPushButton* cancel = uihelpers::button(dlg, u"BtnCancel"_s, cancelText);
    // dlg is the context object, so the connection ends with the dialog.
    QObject::connect(ok, &QPushButton::clicked, dlg, std::move(onOk));
    QObject::connect(cancel, &QPushButton::clicked, dlg, &uihelpers::HouseDialog::reject);
    dlg->setPrimaryButton(ok);
    return uihelpers::buttonRow({ok, cancel});
}

} // namespace

// ---------------------------------------------------------------- TFrmAddUser

TFrmAddUser::TFrmAddUser(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmAddUser"_s);
    setWindowTitle(u"添加用户"_s);
    m_login = new QLineEdit(this);
    m_login->setObjectName(u"EdtLoginName"_s);
    m_fullName = new QLineEdit(this);
    m_fullName->setObjectName(u"EdtUserName"_s);
    m_password = maskedEdit(this, u"EdtPassword"_s);
    m_password2 = maskedEdit(this, u"EdtPassword2"_s);
    m_admin = new QCheckBox(this);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelLogin"_s, u"登录名字："_s, m_login);
    uihelpers::addRow(this, form, u"LabelFullName"_s, u"全名："_s, m_fullName);
    uihelpers::addRow(this, form, u"LabelPassword"_s, u"密码："_s, m_password);
    uihelpers::addRow(this, form, u"LabelPassword2"_s, u"重复密码："_s, m_password2);
    uihelpers::addRow(this, form, u"LabelAdmin"_s, u"管理员："_s, m_admin);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(okRow(this, u"确定"_s, u"取消"_s, [this] { ok(); }));
    // Runs on every close, whether OK, cancel or Escape. It clears only the passwords; login, name
    // and admin stay until clearFields.
    connect(this, &QDialog::finished, this, [this] {
        m_password->clear();
        m_password2->clear();
    });
    setMinimumWidth(340);
    applyCaptionFile(this);
}

// Also resets m_added, so a caller reading it after a cancelled reuse sees 0 rather than an
// earlier id.
void TFrmAddUser::clearFields()
{
    for (QLineEdit* e : {m_login, m_fullName, m_password, m_password2}) e->clear();
    m_admin->setChecked(false);
    m_added = 0;
    m_login->setFocus();
}

void TFrmAddUser::ok()
{
    NewOperator op;
    op.login = m_login->text();
    op.fullName = m_fullName->text();
    op.password = m_password->text();
    op.password2 = m_password2->text();
    op.admin = m_admin->isChecked();
    // Typed once, used once: the clear password is not kept in the dialog.
    m_password->clear();
    m_password2->clear();
    // Only a positive result closes the dialog. Otherwise login, name and admin stay for
    // correction, but the passwords must be typed again.
    m_added = addOperator(m_dm, m_n, op);
    // Overwrites the local copies with NUL characters once addOperator has returned.
    op.password.fill(u'\0');
    op.password2.fill(u'\0');
    if (m_added > 0) accept();
}

// ---------------------------------------------------------------- TFrmAddGroup

TFrmAddGroup::TFrmAddGroup(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmAddGroup"_s);
    setWindowTitle(u"用户组"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"EdtGroupName"_s);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelGroup"_s, u"用户组信息"_s, m_name);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(okRow(this, u"保存"_s, u"取消"_s, [this] { save(); }));
    setMinimumWidth(300);
    applyCaptionFile(this);
}

void TFrmAddGroup::clearFields()
{
    m_name->clear();
    m_added = 0;
    m_name->setFocus();
}

void TFrmAddGroup::save()
{
    // The name goes to addGroup untrimmed; only a positive result closes.
    m_added = addGroup(m_dm, m_n, m_name->text());
    if (m_added > 0) accept();
}

// ---------------------------------------------------------------- TFrmGroupSelect

TFrmGroupSelect::TFrmGroupSelect(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmGroupSelect"_s);
    setWindowTitle(u"权限组选择"_s);
    m_list = new QListWidget(this);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_list);
    root->addLayout(okRow(this, u"确定"_s, u"退出"_s, [this] { ok(); }));
    resize(300, 360);
    applyCaptionFile(this);
}

// Records the target for ok() and fills the list from loadMembers. A negative result shows a
// message and returns false with the list left empty.
bool TFrmGroupSelect::setup(bool ofGroup, qint64 id)
{
    m_ofGroup = ofGroup;
    m_id = id;
    m_list->clear();
    QList<MemberItem> items;
    if (loadMembers(m_dm, ofGroup, id, items) < 0) {
        m_n.showmsg(u"读取失败！"_s);
        return false;
    }
    for (const MemberItem& m : items) {
        auto* it = new QListWidgetItem(m.name, m_list);
        it->setData(Qt::UserRole, m.id);
        // No editable flag, so names can be ticked but not retyped. The id rides in Qt::UserRole
        // for ok().
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        it->setCheckState(m.checked ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

void TFrmGroupSelect::ok()
{
    // Collects the ids of checked rows in list order. With none ticked, an empty list goes to
    // saveMembers.
    QList<qint64> ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) ticked << m_list->item(i)->data(Qt::UserRole).toLongLong();
    // Written before the dialog closes: a failure keeps it open with its ticks.
    if (saveMembers(m_dm, m_n, m_ofGroup, m_id, ticked)) accept();
}

// ---------------------------------------------------------------- TFrmPasswordEdit

TFrmPasswordEdit::TFrmPasswordEdit(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPasswordEdit"_s);
    setWindowTitle(u"密码修改"_s);
    m_old = maskedEdit(this, u"EdtOldPassword"_s);
    m_password = maskedEdit(this, u"EdtPassword"_s);
    m_password2 = maskedEdit(this, u"EdtPassword2"_s);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelOldPassword"_s, u"原密码："_s, m_old);
    uihelpers::addRow(this, form, u"LabelPassword"_s, u"密码："_s, m_password);
    uihelpers::addRow(this, form, u"LabelPassword2"_s, u"重复密码："_s, m_password2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(okRow(this, u"确定"_s, u"取消"_s, [this] { ok(); }));
    // Clears all three fields on any close, including cancel.
    connect(this, &QDialog::finished, this, &TFrmPasswordEdit::clearFields);
    setMinimumWidth(300);
    applyCaptionFile(this);
}

void TFrmPasswordEdit::clearFields()
{
    for (QLineEdit* e : {m_old, m_password, m_password2}) e->clear();
    m_old->setFocus();
}

void TFrmPasswordEdit::ok()
{
    // Copied out and cleared at once, so the edits hold no password during changeOwnPassword.
    PasswordChange c{m_old->text(), m_password->text(), m_password2->text()};
    clearFields();
    const bool done = changeOwnPassword(m_dm, m_n, c);
    // Overwrites the copies with NULs, whether or not the change succeeded.
    for (QString* s : {&c.oldPassword, &c.password, &c.password2}) s->fill(u'\0');
    if (done) accept();
}

} // namespace admin
