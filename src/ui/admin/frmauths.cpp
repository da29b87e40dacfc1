/*
 * Runs the permission manager. The upper list holds one item per RightsEntry, and each item
 * carries its index into m_entries under kEntryIndexRole. The lower part shows the current entry's
 * permissions as checkable rows plus an administrator box. Changing the current item calls
 * showEntry, which fills the lower part from m_entries. actApp writes the checked state back
 * through applyRights and updates the cached entry only after that succeeds. reload runs on every
 * show and rebuilds the list and m_entries together, so the stored indexes match; the add and
 * relation dialogs are created once and reused.
 */
#include "admin/frmauths.h"

#include "admin/adminicons.h"
#include "admin/operatordialogs.h"
#include "shell/captions.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// An item's index into m_entries is kept in its own role, so the item text can differ from the
// entry name.
constexpr int kEntryIndexRole = Qt::UserRole + 1;

} // namespace

TFrmAuths::TFrmAuths(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmAuths"_s);
    setWindowTitle(u"权限管理"_s);

    // ---- upper part: the entries
    m_entryList = new QTreeWidget(this);
    m_entryList->setColumnCount(1);
    m_entryList->setHeaderHidden(true);
    m_entryList->setRootIsDecorated(false);
    m_entryList->setIconSize(QSize(20, 20));
    m_entryList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu = new QMenu(this);
    QAction* relGroup = m_menu->addAction(u"隶属于..."_s);
    relGroup->setObjectName(u"ActRelGroup"_s);
    QAction* relUser = m_menu->addAction(u"包含..."_s);
    relUser->setObjectName(u"ActRelUser"_s);
    connect(relGroup, &QAction::triggered, this, &TFrmAuths::actRelGroup);
    connect(relUser, &QAction::triggered, this, &TFrmAuths::actRelUser);
    // A right-click first makes the clicked item current, so the menu actions act on it. A click
    // on empty space shows no menu.
    connect(m_entryList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* it = m_entryList->itemAt(pos)) {
            m_entryList->setCurrentItem(it);
            m_menu->popup(m_entryList->viewport()->mapToGlobal(pos));
        }
    });
    connect(m_entryList, &QTreeWidget::currentItemChanged, this, &TFrmAuths::showEntry);

    QPushButton* addUser = uihelpers::button(this, u"ActAddUser"_s, u"添加用户..."_s);
    QPushButton* addGroup = uihelpers::button(this, u"ActAddGroup"_s, u"添加组..."_s);
    connect(addUser, &QPushButton::clicked, this, &TFrmAuths::actAddUser);
    connect(addGroup, &QPushButton::clicked, this, &TFrmAuths::actAddGroup);
    auto* upper = new QGroupBox(this);
    auto* ul = new QVBoxLayout(upper);
    ul->addWidget(uihelpers::label(this, u"LabelEntries"_s, u"组或用户名"_s));
    ul->addWidget(m_entryList, 1);
    auto* hint = uihelpers::label(this, u"LabelHint"_s, u"要添加组或者用户，请单击\"添加\"。"_s);
    ul->addWidget(hint);
    ul->addLayout(uihelpers::buttonRow({addUser, addGroup}));

    // ---- lower part: the selected entry's permissions
    m_title = uihelpers::label(this, u"LabelTitle"_s, QString());
    m_admin = new QCheckBox(u"管理员"_s, this);
    m_admin->setObjectName(u"ChkAdmin"_s);
    m_perms = new QListWidget(this);
    // Row k stands for permission k; showEntry and checkedPermissions rely on this order.
    for (int i = 0; i < kPermissionCount; ++i) {
        auto* it = new QListWidgetItem(Str::authName(i), m_perms);
        // Checkable but not selectable: a click only toggles the check.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    // All twelve in sight, without scrolling.
    m_perms->setMinimumHeight(m_perms->sizeHintForRow(0) * kPermissionCount + 2 * m_perms->frameWidth() + 4);
    QPushButton* ok = uihelpers::button(this, u"ActOk"_s, u"确定"_s);
    QPushButton* cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    QPushButton* app = uihelpers::button(this, u"ActApp"_s, u"应用"_s);
    connect(ok, &QPushButton::clicked, this, &TFrmAuths::actOk);
    connect(cancel, &QPushButton::clicked, this, &TFrmAuths::reject);
    connect(app, &QPushButton::clicked, this, &TFrmAuths::actApp);
    auto* lower = new QGroupBox(this);
    auto* ll = new QVBoxLayout(lower);
    ll->addWidget(m_title);
    ll->addWidget(m_admin);
    ll->addWidget(m_perms, 1);

    auto* root = new QVBoxLayout(this);
    root->addWidget(upper, 1);
    root->addWidget(lower, 0);
    root->addLayout(uihelpers::buttonRow({ok, cancel, app}));
    setPrimaryButton(ok);
    resize(380, 720);
    applyCaptionFile(this);
}

void TFrmAuths::showEvent(QShowEvent* e)
{
    // The contents are filled before the base handler runs.
    reload();
    HouseDialog::showEvent(e);
}

int TFrmAuths::reload()
{
    // The permission names again, so that a changed string table shows.
    for (int i = 0; i < kPermissionCount && i < m_perms->count(); ++i) m_perms->item(i)->setText(Str::authName(i));
    m_entryList->clear();
    m_entries.clear();
    QList<RightsEntry> entries;
    // The count from loadRightsEntries is what reload returns; the entries are listed in the order
    // they were loaded.
    const int n = loadRightsEntries(m_dm, entries);
    for (const RightsEntry& e : entries) appendEntry(e);
    // The first entry is shown, or the lower part is cleared when there are none.
    selectEntry(0);
    return n;
}

void TFrmAuths::appendEntry(const RightsEntry& e)
{
    auto* it = new QTreeWidgetItem(m_entryList, {e.name});
    it->setIcon(0, entryIcon(e.isGroup ? kGroupIcon : kOperatorIcon));
    // The index is the entry's position before it is appended, so the third entry gets 2 and
    // points at m_entries[2].
    it->setData(0, kEntryIndexRole, int(m_entries.size()));
    // The tooltip gives an operator's login name and a group's own name.
    it->setToolTip(0, e.isGroup ? e.name : e.loginname);
    m_entries << e;
}

void TFrmAuths::selectEntry(int index)
{
    // An out-of-range index leaves no current item, and showEntry then clears the lower part.
    QTreeWidgetItem* it = index >= 0 && index < m_entryList->topLevelItemCount() ? m_entryList->topLevelItem(index)
                                                                                 : nullptr;
    m_entryList->setCurrentItem(it);
    showEntry();
}

int TFrmAuths::currentEntry() const
{
    const QTreeWidgetItem* it = m_entryList->currentItem();
    return it ? it->data(0, kEntryIndexRole).toInt() : -1;
}

void TFrmAuths::showEntry()
{
    const int i = currentEntry();
    if (i < 0 || i >= m_entries.size()) {
        m_title->clear();
        m_admin->setChecked(false);
        for (int p = 0; p < m_perms->count(); ++p) m_perms->item(p)->setCheckState(Qt::Unchecked);
        return;
    }
    const RightsEntry& e = m_entries[i];
    m_title->setText(e.name + u"的权限"_s);
    // p is indexed by permission number, the same as the rows of m_perms.
    const Permissions p = permissionsOf(e.auths);
    for (int k = 0; k < kPermissionCount && k < m_perms->count(); ++k)
        m_perms->item(k)->setCheckState(p[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    // A group has no administrator flag.
    m_admin->setChecked(!e.isGroup && e.isadmin == 1);
    m_admin->setEnabled(!e.isGroup);
    // What the entry holds is not a change of the operator's.
    markUnchanged();
}

Permissions TFrmAuths::checkedPermissions() const
{
    // Zero-initialised, so any permission without a row in the list reads false.
    Permissions p{};
    for (int k = 0; k < kPermissionCount && k < m_perms->count(); ++k)
        p[size_t(k)] = m_perms->item(k)->checkState() == Qt::Checked;
    return p;
}

void TFrmAuths::actApp()
{
    const int i = currentEntry();
    if (i < 0 || i >= m_entries.size()) return;
    if (!m_n.ask(u"确定要修改"_s + m_title->text() + u"吗？"_s)) return;
    RightsEntry& e = m_entries[i];
    const Permissions p = checkedPermissions();
    // A group is never saved with the administrator flag, whatever the box shows.
    const bool admin = !e.isGroup && m_admin->isChecked();
    const int r = applyRights(m_dm, e, p, admin);
    if (r <= 0) {
        // kProcNotAllowed gets its own message; every other result of zero or below gets a general
        // failure message.
        m_n.showmsg(r == schema::kProcNotAllowed ? QString::fromUtf16(kNotAllowed) : u"保存失败！"_s);
        return;
    }
    // The cached entry is updated only after success, so switching away and back shows what was
    // stored, without a reload.
    e.auths = permissionText(p);
    if (!e.isGroup) e.isadmin = admin ? 1 : 0;
    m_saved = true;
    markUnchanged();
}

void TFrmAuths::actOk()
{
    // Reset so that only a save made by this call closes the dialog; a declined question or a
    // failed save keeps it open.
    m_saved = false;
    actApp();
    if (m_saved) accept();
}

TFrmAddUser* TFrmAuths::addUserDialog()
{
    // Created on first use, parented to this window and reused; clearFields empties it before each
    // run.
    if (!m_addUser) m_addUser = new TFrmAddUser(m_dm, m_n, this);
    return m_addUser;
}

TFrmAddGroup* TFrmAuths::addGroupDialog()
{
    if (!m_addGroup) m_addGroup = new TFrmAddGroup(m_dm, m_n, this);
    return m_addGroup;
}

TFrmGroupSelect* TFrmAuths::groupSelectDialog()
{
    if (!m_groupSelect) m_groupSelect = new TFrmGroupSelect(m_dm, m_n, this);
    return m_groupSelect;
}

void TFrmAuths::actAddUser()
{
    TFrmAddUser* dlg = addUserDialog();
    dlg->clearFields();
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    // Appended, not selected: the entry being edited stays in front.
    if (const auto e = loadRightsEntry(m_dm, false, dlg->addedId())) appendEntry(*e);
}

void TFrmAuths::actAddGroup()
{
    TFrmAddGroup* dlg = addGroupDialog();
    dlg->clearFields();
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    if (const auto e = loadRightsEntry(m_dm, true, dlg->addedId())) {
        // Unlike a new operator, a new group becomes the current entry at once.
        appendEntry(*e);
        selectEntry(m_entryList->topLevelItemCount() - 1);
    }
}

void TFrmAuths::actRelGroup()
{
    const int i = currentEntry();
    // "隶属于..." applies to operators only; groups are refused here, and a false setup means the
    // dialog is not run.
    if (i < 0 || i >= m_entries.size() || m_entries[i].isGroup) return;
    TFrmGroupSelect* dlg = groupSelectDialog();
    if (dlg->setup(false, m_entries[i].id)) runDialog(m_runner, *dlg);
}

void TFrmAuths::actRelUser()
{
    const int i = currentEntry();
    // "包含..." is the group side of the same relation; operators are refused.
    if (i < 0 || i >= m_entries.size() || !m_entries[i].isGroup) return;
    TFrmGroupSelect* dlg = groupSelectDialog();
    if (dlg->setup(true, m_entries[i].id)) runDialog(m_runner, *dlg);
}

} // namespace admin
