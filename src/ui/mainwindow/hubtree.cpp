/*
 * Builds and keeps a three-level tree: a root, hubs under it and collectors under each hub, where
 * each item carries a level and an id that are read back through NodeLevelRole and NodeDataRole.
 * HubTreeView drops mouse and key input that would change the selection whenever its busy callback
 * returns true. HubTreePanel fills the view from loadHubTree and patches single nodes after
 * commands. It turns every change of the current item into hubActivated(level, id). The node edits
 * look for hubs under topLevelItem(0), so they find nothing until load has built the root.
 */
#include "mainwindow/hubtree.h"

#include "mainwindow/treeicons.h"
#include "shell/dmtwo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

HubTreeView::HubTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    // Nodes are never edited in the view; labels change only through renameCurrent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void HubTreeView::mousePressEvent(QMouseEvent* e)
{
    // Only left presses are swallowed while busy; an unset busy callback counts as never busy. The
    // panel's context-menu handler separately avoids moving the current item while busy.
    if (busy && busy() && e->button() == Qt::LeftButton) return;
    QTreeWidget::mousePressEvent(e);
}

void HubTreeView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (busy && busy()) return;
    QTreeWidget::mouseDoubleClickEvent(e);
}

void HubTreeView::keyPressEvent(QKeyEvent* e)
{
    // Navigation keys and any key that produces text are dropped while busy. Keys without text,
    // such as function keys, still reach the view.
    if (busy && busy()) {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right: return;
        default: break;
        }
        if (!e->text().isEmpty()) return; // keyboard search would move the selection too
    }
    QTreeWidget::keyPressEvent(e);
}

HubTreePanel::HubTreePanel(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_notifier(notifier), m_view(new HubTreeView(this))
{
    setObjectName(u"TVHubPanel"_s);
    m_view->setObjectName(u"TVHub"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Every change of the current item reaches onCurrentChanged, including those made by load,
    // refreshHubNode and removeCurrent. The only exception is the rebuild inside load, which runs
    // with signals blocked.
    connect(m_view, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* cur, QTreeWidgetItem*) { onCurrentChanged(cur); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is still requested while busy, but then for the existing selection. A click on
        // an empty spot also leaves the selection as it is.
        if (QTreeWidgetItem* it = m_view->itemAt(pos); it && !(m_view->busy && m_view->busy()))
            m_view->setCurrentItem(it);
        Q_EMIT contextMenuRequested(m_view->viewport()->mapToGlobal(pos));
    });
}

int HubTreePanel::load()
{
    const HubTreeData data = loadHubTree(m_dm);
    {
        // Signals are blocked during clear and rebuild, so passing current-item changes emit no
        // hubActivated for items about to be deleted.
        const QSignalBlocker block(m_view);
        m_view->clear();
        // The root has level 0 and id 0, which onCurrentChanged passes on as hubActivated(0, 0).
        auto* root = makeTreeItem(rootLabel(), 0, 0, {1, 2}, true);
        QList<QTreeWidgetItem*> hubs;
        hubs.reserve(qsizetype(data.hubs.size()));
        for (const HubNode& h : data.hubs) {
            auto* hub = makeTreeItem(h.label, 1, h.id, h.icons, true);
            QList<QTreeWidgetItem*> cols;
            cols.reserve(qsizetype(h.collectors.size()));
            for (const CollectorNode& c : h.collectors) cols << makeTreeItem(c.label, 2, c.id, {3, 2}, true);
            hub->addChildren(cols);
            hubs << hub;
        }
        root->addChildren(hubs);
        m_view->addTopLevelItem(root);
        root->setExpanded(true);
    }
    // Selecting the root is what shows the hub list.
    m_view->setCurrentItem(nullptr);
    m_view->setCurrentItem(m_view->topLevelItem(0));
    Q_EMIT loaded(data.result);
    return data.result;
}

bool HubTreePanel::addCollectorNode(qint64 hubId, qint64 address, const QString& label)
{
    // Only hubs directly under the root are searched. With no root the loop never runs and the
    // result is false.
    QTreeWidgetItem* root = m_view->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* hub = root->child(i);
        if (hub->data(0, NodeDataRole).toLongLong() != hubId) continue;
        hub->addChild(makeTreeItem(label, 2, address, {3, 2}, true));
        hub->setExpanded(true);
        return true;
    }
    return false;
}

void HubTreePanel::refreshHubNode(qint64 hubId)
{
    QTreeWidgetItem* root = m_view->topLevelItem(0);
    // The hub is read before the tree is touched. If there is no root or the read fails, the whole
    // tree is rebuilt instead.
    const std::optional<HubNode> h = loadHubNode(m_dm, hubId);
    if (!root || !h) {
        load();
        return;
    }
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < root->childCount() && !node; ++i)
        if (root->child(i)->data(0, NodeDataRole).toLongLong() == hubId) node = root->child(i);
    auto* fresh = makeTreeItem(h->label, 1, h->id, h->icons, true);
    for (const CollectorNode& c : h->collectors) fresh->addChild(makeTreeItem(c.label, 2, c.id, {3, 2}, true));
    if (node) {
        // The new node is inserted at the old node's index, which pushes the old one down by one;
        // only then is the old one deleted. The expanded state carries over.
        const bool expanded = node->isExpanded();
        root->insertChild(root->indexOfChild(node), fresh);
        delete node;
        fresh->setExpanded(expanded);
    } else {
        root->addChild(fresh);
    }
    // A new item is always a different current item, so this emits hubActivated with the level and
    // id of the new node.
    m_view->setCurrentItem(fresh);
}

void HubTreePanel::renameCurrent(const QString& label)
{
    // The root has no parent and keeps its label.
    if (QTreeWidgetItem* it = m_view->currentItem(); it && it->parent()) {
        it->setText(0, label);
        it->setToolTip(0, label);
    }
}

void HubTreePanel::removeCurrent()
{
    QTreeWidgetItem* it = m_view->currentItem();
    if (!it || !it->parent()) return;
    QTreeWidgetItem* parent = it->parent();
    // The parent becomes current before the delete, so the selection moves to a live item and
    // hubActivated reports the parent.
    m_view->setCurrentItem(parent);
    delete it;
}

int HubTreePanel::currentLevel() const
{
    const QTreeWidgetItem* it = m_view->currentItem();
    return it ? it->data(0, NodeLevelRole).toInt() : -1;
}

qint64 HubTreePanel::currentId() const
{
    const QTreeWidgetItem* it = m_view->currentItem();
    return it ? it->data(0, NodeDataRole).toLongLong() : 0;
}

QString HubTreePanel::currentLabel() const
{
    const QTreeWidgetItem* it = m_view->currentItem();
    return it ? it->text(0) : QString();
}

qint64 HubTreePanel::currentHubId() const
{
    const QTreeWidgetItem* it = m_view->currentItem();
    if (!it) return 0;
    const int level = it->data(0, NodeLevelRole).toInt();
    // Example: collector 7 under hub 3 gives 3, and hub 3 itself gives 3. The root, or a collector
    // without a parent, gives 0.
    if (level == 2 && it->parent()) return it->parent()->data(0, NodeDataRole).toLongLong();
    return level == 1 ? it->data(0, NodeDataRole).toLongLong() : 0;
}

void HubTreePanel::onCurrentChanged(QTreeWidgetItem* current)
{
    // A null current item, as when the tree is cleared, emits nothing, so the lists keep showing
    // what they show.
    if (!current) return;
    Q_EMIT hubActivated(current->data(0, NodeLevelRole).toInt(), current->data(0, NodeDataRole).toLongLong());
}

} // namespace mainwindow
