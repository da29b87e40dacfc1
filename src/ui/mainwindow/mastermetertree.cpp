/*
 * Builds the master-meter page: a tree whose root stands for all masters and whose children are
 * master meters, next to a sortable, multi-select list that uses the customer list's columns and
 * fill rules. Each command is a QAction kept in m_actions by name and reached from a tool button
 * or the list's popup menu. Most commands pass the selected master and the highlighted or checked
 * rows to m_cmds, then mirror the outcome in the list model. The tree is built on first show, a
 * double-click on a master fills the list with its sub-meters, and the multi switch turns on row
 * check boxes and the two batch commands.
 */
#include "mainwindow/mastermetertree.h"

#include "mainwindow/lists.h"
#include "mainwindow/treeicons.h"
#include "shell/dmtwo.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/strings.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

// The list is configured and given its model before applyLayout, because applyLayout resizes the
// header sections of the view that shows m_model.
MasterMeterPage::MasterMeterPage(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_notifier(notifier), m_cmds(dm, notifier), m_tree(new QTreeWidget(this)),
      m_list(new QTreeView(this)), m_chkMulti(new QCheckBox(this)), m_model(new shell::ColumnTableModel(this))
{
    setObjectName(u"TabSumDevice"_s);
    m_tree->setObjectName(u"TVSumDevice"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_list->setObjectName(u"LvRelDevice"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->setModel(m_model);
    uihelpers::useListTips(m_list);

    applyLayout();

    m_chkMulti->setObjectName(u"chkSDMulti"_s);
    m_chkMulti->setText(Str::action(u"ActSDMultiSwitch"));

    addCommand(u"ActSDReLoad"_s, &MasterMeterPage::reload);
    addCommand(u"ActSyncArea"_s, nullptr);
    // ActSyncArea has no slot of its own: the page only emits syncRequested and leaves it to the
    // owner to answer with syncFrom.
    connect(m_actions.value(u"ActSyncArea"_s), &QAction::triggered, this, &MasterMeterPage::syncRequested);
    QAction* multi = addCommand(u"ActSDMultiSwitch"_s, nullptr);
    multi->setCheckable(true);
    connect(multi, &QAction::toggled, this, &MasterMeterPage::setMulti);
    // The check box and the action stay in step in both directions: the box sets the action, and
    // the action's toggled signal runs setMulti, which sets the box back only when it differs, so
    // the pair never loops.
    connect(m_chkMulti, &QCheckBox::toggled, multi, &QAction::setChecked);
    addCommand(u"ActSDAddSelected"_s, &MasterMeterPage::addSelected);
    addCommand(u"ActSdAddMuti"_s, &MasterMeterPage::addChecked);
    addCommand(u"ActSDDelSelected"_s, &MasterMeterPage::delSelected);
    addCommand(u"ActSdDelMuti"_s, &MasterMeterPage::delChecked);
    addCommand(u"ActSDClearAll"_s, &MasterMeterPage::clearAll);
    addCommand(u"ActSdCompare"_s, &MasterMeterPage::compare);
    addCommand(u"ActSDSelectAll"_s, &MasterMeterPage::selectAll);
    addCommand(u"ActSDUnSelectAll"_s, &MasterMeterPage::unselectAll);
    addCommand(u"ActSDSelectArea"_s, &MasterMeterPage::selectArea);
    addCommand(u"ActSDUnSelectArea"_s, &MasterMeterPage::unselectArea);

    // Tool row above the list; the buttons only point at the commands.
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    auto button = [&](const QString& name) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(m_actions.value(name));
        // The button's name drops the three-letter prefix of the action name, so "ActSDReLoad"
        // gives "btnSDReLoad".
        b->setObjectName(u"btn"_s + name.mid(3));
        tools->addWidget(b);
    };
    for (const QString& n : {u"ActSDReLoad"_s, u"ActSyncArea"_s}) button(n);
    tools->addWidget(m_chkMulti);
    for (const QString& n : {u"ActSDAddSelected"_s, u"ActSdAddMuti"_s, u"ActSDDelSelected"_s, u"ActSdDelMuti"_s})
        button(n);
    button(u"ActSdCompare"_s);
    // Removing every relation of a master stands apart from the row buttons.
    tools->addStretch(1);
    button(u"ActSDClearAll"_s);

    // The selection commands live in the list's popup menu.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const QString& n :
         {u"ActSDSelectAll"_s, u"ActSDUnSelectAll"_s, u"ActSDSelectArea"_s, u"ActSDUnSelectArea"_s})
        m_list->addAction(m_actions.value(n));

    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    rl->addLayout(tools);
    rl->addWidget(m_list, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Only level-1 nodes (masters) list sub-meters; the root, at level 0 with data 0, ignores
    // double-clicks.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (it && it->data(0, NodeLevelRole).toInt() == 1) showSubMeters(it->data(0, NodeDataRole).toLongLong());
    });
    // The check box starts unchecked, so the two batch commands start disabled.
    updateMultiActions();
}

// Every command gets tag 0 and, when a slot is given, is connected to it; the name is both the
// object name and the key in m_actions, so a repeated name would replace the earlier entry in the
// hash.
QAction* MasterMeterPage::addCommand(const QString& name, void (MasterMeterPage::*slot)())
{
    // The arrow buttons say what they do.
    static const QHash<QString, QString> tips{
        {u"ActSDAddSelected"_s, u"把选中的表关联到当前总表"_s},
        {u"ActSdAddMuti"_s, u"把勾选的表都关联到当前总表"_s},
        {u"ActSDDelSelected"_s, u"解除选中表与总表的关联"_s},
        {u"ActSdDelMuti"_s, u"解除勾选的表与总表的关联"_s},
        {u"ActSDClearAll"_s, u"清除当前总表的所有关联（根节点：所有总表）"_s},
    };
    auto* a = new QAction(Str::action(name), this);
    a->setObjectName(name);
    if (const QString tip = tips.value(name); !tip.isEmpty()) {
        a->setToolTip(tip);
        // The tip is copied to the "houseTip" property as well, so it survives when the main
        // window overwrites the tool tips of its commands.
        a->setProperty("houseTip", tip); // kept when the main window sets the tips of its commands
    }
    a->setProperty("tag", 0);
    if (slot) connect(a, &QAction::triggered, this, slot);
    m_actions.insert(name, a);
    return a;
}

void MasterMeterPage::applyLayout()
{
    const shell::ColumnTable& table = shell::customerColumns();
    const shell::ColumnLayout layout =
        shell::TitleDisplay::inDirectory(m_dm.programDir()).load(table, shell::layoutkey::customer.toString());
    m_model->setColumns(table, layout.tags, session::litreMode(m_dm.guints));
    // Widths are applied by column position, so the first layout.size() header sections take the
    // saved widths in order.
    for (int i = 0; i < layout.size(); ++i) m_list->header()->resizeSection(i, layout.widths[size_t(i)]);
    // The rows come from the customer view: they are filled exactly as the
    // customer list fills them.
    m_fill = customerFill(session::litreMode(m_dm.guints));
}

int MasterMeterPage::load()
{
    // The session (unit mode) and the operator's layout are known by now.
    applyLayout();
    // The count from loadMasterMeters is returned unchanged, even if the masters vector comes back
    // shorter.
    std::vector<MasterMeter> masters;
    const int n = loadMasterMeters(m_dm, masters);
    m_tree->clear();
    // The root uses images 1 and 2 and each master uses 3 and 2 (normal, selected), as described
    // in treeicons.cpp; the root carries data 0, which selectedMaster reports as 0.
    auto* root = makeTreeItem(Str::text(Str::AllMasterMeters), 0, 0, {1, 2});
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(masters.size()));
    for (const MasterMeter& m : masters) items << makeTreeItem(m.label, 1, m.id, {3, 2});
    root->addChildren(items);
    m_tree->addTopLevelItem(root);
    root->setExpanded(true);
    // Making the root current means selectedMaster returns 0 right after a load, not nullopt.
    m_tree->setCurrentItem(root);
    return n;
}

bool MasterMeterPage::isLoaded() const
{
    // A loaded tree always has its root, so any top-level item means load has run.
    return m_tree->topLevelItemCount() > 0;
}

void MasterMeterPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The tree is filled only on the first show; later shows keep it until reload.
    if (!isLoaded()) load();
    updateMultiActions();
}

std::optional<qint64> MasterMeterPage::selectedMaster() const
{
    const QTreeWidgetItem* it = m_tree->currentItem();
    if (!it) return std::nullopt;
    return it->data(0, NodeDataRole).toLongLong();
}

QString MasterMeterPage::selectedMasterLabel() const
{
    const QTreeWidgetItem* it = m_tree->currentItem();
    return it ? it->text(0) : QString();
}

bool MasterMeterPage::isMulti() const
{
    return m_chkMulti->isChecked();
}

std::optional<qint64> MasterMeterPage::selectedRow() const
{
    const QModelIndex cur = m_list->currentIndex();
    // The current index alone is not enough: after a Ctrl-click deselects it, the row is still
    // current but no longer selected, and this returns nullopt.
    if (!cur.isValid() || !m_list->selectionModel()->isRowSelected(cur.row(), cur.parent())) return std::nullopt;
    return m_model->rowData(cur.row());
}

std::vector<int> MasterMeterPage::highlightedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows()) rows.push_back(i.row());
    // selectedRows follows selection order, so the rows are sorted ascending before use.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MasterMeterPage::updateMultiActions()
{
    const bool on = isMulti();
    // Both batch commands follow the multi switch; addChecked and delChecked also check it
    // themselves in case they are triggered while disabled.
    m_actions.value(u"ActSdAddMuti"_s)->setEnabled(on);
    m_actions.value(u"ActSdDelMuti"_s)->setEnabled(on);
}

// --------------------------------------------------------------------- commands

void MasterMeterPage::reload()
{
    load();
}

void MasterMeterPage::syncFrom(const shell::ColumnTableModel& customers)
{
    // With no column table on the customer side, the list is emptied instead of copied.
    if (!customers.table()) {
        m_model->clear();
        return;
    }
    m_model->setColumns(*customers.table(), customers.tags(), session::litreMode(m_dm.guints));
    std::vector<shell::ListRow> rows;
    rows.reserve(size_t(customers.rowCount()));
    for (int r = 0; r < customers.rowCount(); ++r) {
        shell::ListRow row = customers.rowAt(r);
        // Copied rows start unchecked, whatever their check state was in the customer list.
        row.checked = false;
        rows.push_back(std::move(row));
    }
    m_model->appendRows(std::move(rows));
}

void MasterMeterPage::setMulti(bool on)
{
    // Each control is set only when it differs, so a call from either the action or the check box
    // does not echo back through the other.
    if (m_chkMulti->isChecked() != on) m_chkMulti->setChecked(on);
    if (QAction* a = m_actions.value(u"ActSDMultiSwitch"_s); a->isChecked() != on) a->setChecked(on);
    m_model->setCheckable(on);
    updateMultiActions();
}

int MasterMeterPage::showSubMeters(qint64 masterId)
{
    const QString sqlText = subMetersSql(m_dm, masterId);
    // An empty query leaves the list as it was and returns -1; a query that finds nothing or fails
    // empties the list.
    if (sqlText.isEmpty()) return -1;
    const int n = shell::fillFromQuery(m_dm, sqlText, *m_model, m_fill);
    if (n <= 0) m_model->clear();
    return n;
}

void MasterMeterPage::addSelected()
{
    m_cmds.addSelected(selectedMaster(), selectedRow());
}

void MasterMeterPage::addChecked()
{
    // Nothing is done outside multi mode, since row check boxes only exist there.
    if (!isMulti()) return;
    const std::vector<qint64> data = m_model->checkedData();
    m_cmds.addChecked(selectedMaster(), QList<qint64>(data.begin(), data.end()));
}

void MasterMeterPage::delSelected()
{
    const std::optional<qint64> row = selectedRow();
    // The row removed is the current one, the same row selectedRow reported, and only when the
    // command reports success.
    if (m_cmds.delSelected(row)) m_model->removeRowsAt({m_list->currentIndex().row()});
}

void MasterMeterPage::delChecked()
{
    if (!isMulti()) return;
    const std::vector<int> rows = m_model->checkedRows();
    QList<qint64> ids;
    for (int r : rows) ids << m_model->rowData(r);
    const QList<qint64> done = m_cmds.delChecked(ids);
    // The checked rows whose relations are gone, from the last one.
    std::vector<int> remove;
    // As many rows are removed as the command reports done, taken from the end of the checked
    // rows; checked rows {2, 5, 7} with two done remove rows 7 and 5.
    for (qsizetype i = 0; i < done.size() && i < qsizetype(rows.size()); ++i)
        remove.push_back(rows[rows.size() - 1 - size_t(i)]);
    m_model->removeRowsAt(std::move(remove));
}

void MasterMeterPage::clearAll()
{
    const std::optional<qint64> master = selectedMaster();
    if (!m_cmds.clearAll(master)) return;
    QTreeWidgetItem* it = m_tree->currentItem();
    // After a successful clear the current node is deleted; deleting the root also deletes every
    // master under it, and isLoaded stays true only if other top-level items remain.
    if (!it) return;
    // The cleared node leaves the tree (the root takes every master with it)
    // until the next reload.
    delete it;
}

void MasterMeterPage::compare()
{
    const std::optional<qint64> master = selectedMaster();
    // The root (0) and an empty selection both get the "no master selected" message instead of a
    // comparison.
    if (!master || *master <= 0) {
        m_notifier.showmsg(QString::fromUtf16(kNoMasterSelected));
        return;
    }
    Q_EMIT compareRequested(*master);
}

void MasterMeterPage::selectAll()
{
    m_model->setAllChecked(true);
}

void MasterMeterPage::unselectAll()
{
    // Every row's check state is inverted rather than cleared, so rows that were unchecked become
    // checked.
    m_model->invertAll();
}

void MasterMeterPage::selectArea()
{
    // Only the rows highlighted in the list are checked; rows that were already checked stay
    // checked.
    m_model->setRowsChecked(highlightedRows(), true);
}

void MasterMeterPage::unselectArea()
{
    m_model->invertRows(highlightedRows());
}

} // namespace mainwindow
