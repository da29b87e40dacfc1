/*
 * Shows the area tree of root, areas and blocks as a Qt model, a view and a panel. AreaTreeModel
 * holds an AreaTree value and packs each node's position into the index's internal id. Check
 * changes go to the AreaTree and are reported with dataChanged and checksChanged. The view accepts
 * only customer-id drags dropped onto a node, and the model passes the payload and the node's
 * target to dropHandler, which the panel sets to move the customers and emit customersMoved. The
 * panel owns all three, adds the quick-check buttons, and on load replaces the tree while keeping
 * the current node.
 */
#include "mainwindow/areatree.h"

#include "mainwindow/treeicons.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

#include <QButtonGroup>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QToolButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {

// The area index is shifted by 32 bits, so the internal id needs a 64-bit quintptr.
static_assert(sizeof(quintptr) == 8, "node ids pack two 32-bit indexes");

// Internal ids: 0 the root; (area + 1) << 32 an area; | (block + 1) a block.
constexpr quintptr kRootId = 0;
// Adding 1 keeps 0 free for the root and lets low bits of 0 mean "an area". Area 0 gives 1<<32;
// block 2 of area 0 gives (1<<32)|3.
quintptr areaId(int area) { return quintptr(area + 1) << 32; }
quintptr blockId(int area, int block) { return areaId(area) | quintptr(block + 1); }

// Partial maps to PartiallyChecked, and any other value shows as unchecked.
Qt::CheckState toQt(CheckState s)
{
    switch (s) {
    case CheckState::Checked: return Qt::Checked;
    case CheckState::Partial: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

bool isCustomerDrag(const QMimeData* m)
{
    return m && m->hasFormat(QString::fromLatin1(kCustomerIdsMime));
}

} // namespace

// --------------------------------------------------------------------- model

AreaTreeModel::AreaTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    m_tree.clear();
}

void AreaTreeModel::setTree(AreaTree tree)
{
    // setTree replaces the whole structure, so the model is reset; views drop all their indexes
    // and ask again.
    beginResetModel();
    m_tree = std::move(tree);
    endResetModel();
}

// Decodes the internal id into level, area and block. For example, (1<<32)|3 gives area 0 and
// block 2 at level 2, while 1<<32 has low bits 0, so block is -1 and the level is 1.
AreaNodeRef AreaTreeModel::refOf(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    const quintptr id = index.internalId();
    if (id == kRootId) return {0, -1, -1};
    const int area = int(id >> 32) - 1;
    const int block = int(id & 0xFFFFFFFFu) - 1;
    if (block < 0) return {1, area, -1};
    return {2, area, block};
}

// Index rows follow the indexes: the root is row 0, an area's row is its area index, and a block's
// row is its block index.
QModelIndex AreaTreeModel::indexOf(const AreaNodeRef& ref) const
{
    switch (ref.level) {
    case 0: return createIndex(0, 0, kRootId);
    case 1: return createIndex(ref.area, 0, areaId(ref.area));
    case 2: return createIndex(ref.block, 0, blockId(ref.area, ref.block));
    default: return {};
    }
}

QModelIndex AreaTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    // There is a single top-level row, the root node.
    if (!parent.isValid()) return row == 0 ? createIndex(0, 0, kRootId) : QModelIndex();
    const AreaNodeRef p = refOf(parent);
    if (p.level == 0) return row < m_tree.areaCount() ? createIndex(row, 0, areaId(row)) : QModelIndex();
    // Only areas have block children; a block's parent reaches the end and gets no rows.
    if (p.level == 1 && row < int(m_tree.area(p.area).blocks.size()))
        return createIndex(row, 0, blockId(p.area, row));
    return {};
}

QModelIndex AreaTreeModel::parent(const QModelIndex& child) const
{
    const AreaNodeRef r = refOf(child);
    if (r.level == 1) return createIndex(0, 0, kRootId);
    if (r.level == 2) return createIndex(r.area, 0, areaId(r.area));
    return {};
}

int AreaTreeModel::rowCount(const QModelIndex& parent) const
{
    // Columns beyond 0 have no children, as Qt's item views expect.
    if (parent.column() > 0) return 0;
    // The invisible top holds exactly one child, the root node.
    if (!parent.isValid()) return 1;
    const AreaNodeRef p = refOf(parent);
    if (p.level == 0) return m_tree.areaCount();
    if (p.level == 1) return int(m_tree.area(p.area).blocks.size());
    return 0;
}

int AreaTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant AreaTreeModel::data(const QModelIndex& index, int role) const
{
    const AreaNodeRef r = refOf(index);
    if (!r.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return m_tree.label(r);
    case Qt::DecorationRole: return treeIcon(m_tree.icons(r));
    // CheckStateRole gives the Qt value for the checkbox, while TriStateRole gives the tree's own
    // CheckState.
    case Qt::CheckStateRole: return int(toQt(m_tree.state(r)));
    case TriStateRole: return int(m_tree.state(r));
    case NodeLevelRole: return r.level;
    case NormalIconRole: return m_tree.icons(r).normal;
    case SelectedIconRole: return m_tree.icons(r).selected;
    case NodeDataRole: {
        const AreaTarget t = m_tree.target(r);
        // A block reports its houseId; the root and areas report their buildingId.
        return r.level == 2 ? t.houseId : t.buildingId;
    }
    case BuildingIdRole: return m_tree.target(r).buildingId;
    case HouseIdRole: return m_tree.target(r).houseId;
    default: return {};
    }
}

bool AreaTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const AreaNodeRef r = refOf(index);
    if (!r.isValid() || role != Qt::CheckStateRole) return false;
    // Any value other than Qt::Checked, including PartiallyChecked, unchecks the node.
    setChecked(r, Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}

Qt::ItemFlags AreaTreeModel::flags(const QModelIndex& index) const
{
    const AreaNodeRef r = refOf(index);
    // The empty space outside the nodes is only drop-enabled; canDropMimeData still rejects drops
    // there.
    if (!r.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    const AreaTarget t = m_tree.target(r);
    // Drops are allowed only on areas and blocks whose building id is positive, the same test that
    // canDropMimeData applies.
    if (r.level >= 1 && t.buildingId > 0) f |= Qt::ItemIsDropEnabled;
    if (r.level == 2) f |= Qt::ItemNeverHasChildren;
    return f;
}

// The emitted ranges cover every node whose state may have changed: always the root, then the
// touched area and all its blocks, or, for a change at the root, every area and every block.
void AreaTreeModel::checksTouched(const AreaNodeRef& ref)
{
    const QList<int> roles{Qt::CheckStateRole, TriStateRole};
    const QModelIndex root = rootIndex();
    auto blocksOf = [&](int area) {
        const int n = int(m_tree.area(area).blocks.size());
        // Areas with no blocks are skipped, because the range would end at row -1.
        if (n == 0) return;
        const QModelIndex a = indexOf({1, area, -1});
        Q_EMIT dataChanged(index(0, 0, a), index(n - 1, 0, a), roles);
    };
    Q_EMIT dataChanged(root, root, roles);
    if (ref.level <= 0) {
        Q_EMIT dataChanged(index(0, 0, root), index(m_tree.areaCount() - 1, 0, root), roles);
        for (int i = 0; i < m_tree.areaCount(); ++i) blocksOf(i);
    } else {
        const QModelIndex a = indexOf({1, ref.area, -1});
        Q_EMIT dataChanged(a, a, roles);
        blocksOf(ref.area);
    }
    Q_EMIT checksChanged();
}

void AreaTreeModel::setChecked(const AreaNodeRef& ref, bool on)
{
    m_tree.setChecked(ref, on);
    checksTouched(ref);
}

void AreaTreeModel::apply(QuickCheck q)
{
    m_tree.apply(q);
    // A quick check acts on the whole tree, so it is reported as a change at the root.
    checksTouched({0, -1, -1});
}

bool AreaTreeModel::rename(const AreaNodeRef& ref, const QString& name)
{
    if (!m_tree.rename(ref, name)) return false;
    const QModelIndex i = indexOf(ref);
    // A rename changes only that node's text and tooltip.
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}

bool AreaTreeModel::markAccepted(const AreaNodeRef& ref)
{
    if (!m_tree.markAccepted(ref)) return false;
    const QModelIndex i = indexOf(ref);
    // Accepting a node changes only its icons.
    Q_EMIT dataChanged(i, i, {Qt::DecorationRole, NormalIconRole, SelectedIconRole});
    return true;
}

QStringList AreaTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(kCustomerIdsMime)};
}

Qt::DropActions AreaTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool AreaTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const
{
    // On a node only (not between nodes), and only on an area or a block.
    if (!isCustomerDrag(data) || row != -1) return false;
    const AreaNodeRef r = refOf(parent);
    return r.level >= 1 && m_tree.target(r).buildingId > 0;
}

bool AreaTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    // The drop is reported as handled even when no dropHandler is set. The payload is the raw
    // bytes of the customer-id format.
    if (dropHandler) dropHandler(data->data(QString::fromLatin1(kCustomerIdsMime)), m_tree.target(refOf(parent)));
    return true;
}

// --------------------------------------------------------------------- view

AreaTreeView::AreaTreeView(QWidget* parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true); // keeps a tree of 20,000 blocks quick to lay out
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The tree only takes drops and never starts a drag.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDragDropOverwriteMode(true); // a drop always lands on the node under the pointer
    setDropIndicatorShown(true);
    // The menu itself is built by the panel's owner from contextMenuRequested.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void AreaTreeView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!isCustomerDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    // The base class runs first for its drag state, then the action is forced to Copy, so the drag
    // source does not treat the drop as a move.
    QTreeView::dragEnterEvent(e);
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void AreaTreeView::dragMoveEvent(QDragMoveEvent* e)
{
    QTreeView::dragMoveEvent(e); // auto-scroll, auto-expand and the indicator
    const QModelIndex at = indexAt(e->position().toPoint());
    // Each position is tested with row -1, so only drops onto a node are accepted, never drops
    // between nodes.
    if (model() && at.isValid() && model()->canDropMimeData(e->mimeData(), Qt::CopyAction, -1, -1, at)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void AreaTreeView::dropEvent(QDropEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    // The base dropEvent is not called, so the drag state and the drop indicator are cleared here
    // by hand.
    setState(NoState);
    viewport()->update();
    // The node under the pointer is the drop target; row and column -1 mean "onto it".
    if (model() && at.isValid() && model()->dropMimeData(e->mimeData(), Qt::CopyAction, -1, -1, at)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// --------------------------------------------------------------------- widget

AreaTreePanel::AreaTreePanel(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_notifier(notifier), m_model(new AreaTreeModel(this)),
      m_view(new AreaTreeView(this)), m_quick(new QButtonGroup(this))
{
    setObjectName(u"TVVillagePanel"_s);
    m_view->setObjectName(u"TVVillage"_s);
    m_view->setModel(m_model);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    struct Quick
    {
        QuickCheck q;
        const char16_t* text;
        const char16_t* tip;
        const char16_t* name;
    };
    // Each button's id in the group is its QuickCheck value, which quickCheck casts back.
    static const Quick quicks[] = {
        {QuickCheck::Clear, u"清空", u"清除所有小区的选择", u"btnCheckClear"},
        {QuickCheck::Invert, u"反选", u"反选所有小区", u"btnCheckInvert"},
        {QuickCheck::OddMonths, u"单月", u"选择单月抄的小区", u"btnCheckOdd"},
        {QuickCheck::EvenMonths, u"双月", u"选择双月抄的小区", u"btnCheckEven"},
        {QuickCheck::EveryMonth, u"月月", u"选择月月抄的小区", u"btnCheckMonthly"},
    };
    m_quick->setExclusive(true);
    for (const Quick& q : quicks) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf16(q.name));
        b->setText(QString::fromUtf16(q.text));
        b->setToolTip(QString::fromUtf16(q.tip));
        b->setCheckable(true);
        b->setAutoRaise(true);
        m_quick->addButton(b, int(q.q));
        buttons->addWidget(b);
    }
    // Clear starts as the checked button, matching a tree with no checks.
    m_quick->button(int(QuickCheck::Clear))->setChecked(true);
    connect(m_quick, &QButtonGroup::idClicked, this, [this](int id) { quickCheck(QuickCheck(id)); });
    buttons->addStretch(1);
    auto* refresh = new QToolButton(this);
    refresh->setObjectName(u"btnRefreshBuild"_s);
    refresh->setText(Str::action(u"ActRefreshbuild"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, &AreaTreePanel::reload);
    buttons->addWidget(refresh);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    m_model->dropHandler = [this](const QByteArray& payload, const AreaTarget& t) { dropCustomers(payload, t); };
    connect(m_model, &AreaTreeModel::checksChanged, this, &AreaTreePanel::checkedAreasChanged);
    connect(m_view, &QTreeView::doubleClicked, this, &AreaTreePanel::onDoubleClicked);
    // Enter on a node loads it, as a double-click does: the tree works without the mouse.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // WidgetShortcut makes Enter act only while the tree view has focus.
        auto* enter = new QShortcut(key, m_view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { onDoubleClicked(m_view->currentIndex()); });
    }
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = m_view->indexAt(pos);
        // A right-click first makes the node under the pointer current, so the menu's actions act
        // on that node.
        if (at.isValid()) m_view->setCurrentIndex(at);
        Q_EMIT contextMenuRequested(m_view->viewport()->mapToGlobal(pos));
    });
}

int AreaTreePanel::load()
{
    // The current node is read before the tree is replaced, because the reset drops every index.
    const AreaTarget before = currentTarget();
    AreaTree tree;
    const int n = tree.load(m_dm);
    m_model->setTree(std::move(tree));
    const QModelIndex root = m_model->rootIndex();
    m_view->expand(root);
    // Check states do not survive a reload; the node the operator was on does.
    m_quick->button(int(QuickCheck::Clear))->setChecked(true);
    // The view falls back to the root when the root was current or when the earlier node no longer
    // exists.
    if (before.level < 1 || !selectNode(before.buildingId, before.houseId)) m_view->setCurrentIndex(root);
    // The model reset does not emit checksChanged, so listeners are told here that all checks were
    // cleared.
    Q_EMIT checkedAreasChanged();
    Q_EMIT loaded(n);
    return n;
}

void AreaTreePanel::reload()
{
    // m_busy is optional; when it is set and reports busy, the tree is left as it is.
    if (m_busy && m_busy()) {
        m_notifier.showmsg(u"加载中，请稍后刷新!"_s);
        return;
    }
    load();
}

void AreaTreePanel::quickCheck(QuickCheck q)
{
    // The button is checked here as well, so a call from code keeps the button group in step with
    // the checks.
    if (QAbstractButton* b = m_quick->button(int(q))) b->setChecked(true);
    m_model->apply(q);
}

void AreaTreePanel::dropCustomers(const QByteArray& payload, const AreaTarget& target)
{
    // A payload that cannot be parsed shows the bad-ids message and moves nothing.
    const auto ids = parseCustomerIds(payload);
    if (!ids) {
        m_notifier.showmsg(QString::fromUtf16(kMoveBadIds));
        return;
    }
    const MoveResult r = moveCustomers(m_dm, *ids, target.buildingId, target.houseId);
    if (!r.ok) {
        m_notifier.showmsg(r.message);
        return;
    }
    // Only the ids the move reports are emitted, together with the building and house they moved
    // to.
    Q_EMIT customersMoved(r.ids, target.buildingId, target.houseId);
}

AreaTarget AreaTreePanel::currentTarget() const
{
    return m_model->tree().target(m_model->refOf(m_view->currentIndex()));
}

QString AreaTreePanel::currentLabel() const
{
    const AreaNodeRef r = m_model->refOf(m_view->currentIndex());
    return r.isValid() ? m_model->tree().label(r) : QString();
}

bool AreaTreePanel::selectNode(qint64 buildingId, qint64 houseId)
{
    // find maps the building and house pair back to a node; when no node matches, the current node
    // does not change.
    const AreaNodeRef r = m_model->tree().find(buildingId, houseId);
    if (!r.isValid()) return false;
    const QModelIndex i = m_model->indexOf(r);
    m_view->setCurrentIndex(i);
    m_view->scrollTo(i);
    return true;
}

bool AreaTreePanel::renameCurrent(const QString& name)
{
    return m_model->rename(m_model->refOf(m_view->currentIndex()), name);
}

bool AreaTreePanel::markCurrentAccepted()
{
    return m_model->markAccepted(m_model->refOf(m_view->currentIndex()));
}

void AreaTreePanel::onDoubleClicked(const QModelIndex& index)
{
    const AreaNodeRef r = m_model->refOf(index);
    if (r.level < 1) return; // the root lists nothing
    const AreaTarget t = m_model->tree().target(r);
    // The root was excluded above; an area gives its building id, and a block gives its building
    // and house ids.
    Q_EMIT areaActivated(t.buildingId, t.houseId);
}

} // namespace mainwindow
