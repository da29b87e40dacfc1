#pragma once
// The area tree of the main window ("小区" page): areas with their blocks,
// tri-state check boxes with quick-check buttons below, double-click to list
// an area's customers and drops of customer rows to move them.
#include "mainwindow/trees.h"

#include <QAbstractItemModel>
#include <QTreeView>
#include <QWidget>
#include <functional>

class TDM_TWO;
class Notifier;
class QButtonGroup;
class QToolButton;

namespace mainwindow {

// The tree as an item model: one root "所有小区(n)", the areas and "未分小区"
// below it, blocks below their areas.
class AreaTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit AreaTreeModel(QObject* parent = nullptr);

    void setTree(AreaTree tree);
    const AreaTree& tree() const { return m_tree; }

    AreaNodeRef refOf(const QModelIndex& index) const;
    QModelIndex indexOf(const AreaNodeRef& ref) const;
    QModelIndex rootIndex() const { return index(0, 0); }

    void setChecked(const AreaNodeRef& ref, bool on);
    void apply(QuickCheck q);
    bool rename(const AreaNodeRef& ref, const QString& name);
    bool markAccepted(const AreaNodeRef& ref);

    // Called with the payload and the node a customer drag was dropped on.
    std::function<void(const QByteArray&, const AreaTarget&)> dropHandler;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void checksChanged();

private:
    // Repaints the check boxes a change can reach: the node's subtree and its parents
    // (everything for the root and the quick checks).
    void checksTouched(const AreaNodeRef& ref);

    AreaTree m_tree;
};

// The view: drops are taken on a node only and always as a copy, so the
// source list never removes rows by itself; it learns of a move by the
// widget's customersMoved signal.
class AreaTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit AreaTreeView(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class AreaTreePanel : public QWidget
{
    Q_OBJECT
public:
    AreaTreePanel(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    // Builds the tree from the operator's tree view (one query). Returns the
    // openRecord result; on a failure only the root and "未分小区" remain.
    int load();

    // Whether a list load is running; reload refuses while it says so.
    void setBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

    // ---- reading
    CheckedSelection checkedSelection() const { return m_model->tree().checkedSelection(); }
    QList<qint64> checkedAreaIds() const { return checkedSelection().areas; }
    QList<qint64> checkedBlockIds() const { return checkedSelection().blocks; }
    // The selected node: level -1 when none, 0 root, 1 area ("未分小区": building 0), 2 block.
    AreaTarget currentTarget() const;
    QString currentLabel() const;
    AreaPopupState popupState() const { return AreaTree::popupState(currentTarget()); }
    const AreaTree& tree() const { return m_model->tree(); }

    // ---- changes
    // Selects the block (or, when it is not found, the area) of a customer;
    // buildingId <= 0 selects "未分小区". False when the area is not in the tree.
    bool selectNode(qint64 buildingId, qint64 houseId);
    // Node updates made by the area and acceptance windows (no reload).
    bool renameCurrent(const QString& name);
    bool markCurrentAccepted();

    AreaTreeView* view() const { return m_view; }
    AreaTreeModel* model() const { return m_model; }

public Q_SLOTS:
    // "重新加载": refused with a message while a list load runs.
    void reload();
    void quickCheck(mainwindow::QuickCheck q);
    // Moves the customers of a drag payload to the area or block (the list's
    // drop calls this through the model).
    void dropCustomers(const QByteArray& payload, const mainwindow::AreaTarget& target);

Q_SIGNALS:
    // Double-click on an area (houseId 0), a block, or "未分小区" (both 0).
    void areaActivated(qint64 buildingId, qint64 houseId);
    void checkedAreasChanged();
    // Customers now in another area or block: their rows leave the list.
    void customersMoved(const QList<qint64>& ids, qint64 buildingId, qint64 houseId);
    // Right click on a node (already selected); the owner shows its menu.
    void contextMenuRequested(const QPoint& globalPos);
    void loaded(int result);

private:
    void onDoubleClicked(const QModelIndex& index);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    AreaTreeModel* m_model;
    AreaTreeView* m_view;
    QButtonGroup* m_quick;
    std::function<bool()> m_busy;
};

} // namespace mainwindow
