#pragma once
// The hub tree of the main window ("集中器" page): hubs with their collectors.
// Selecting a node chooses what the hub page's lists show.
#include "mainwindow/trees.h"

#include <QTreeWidget>
#include <functional>

class TDM_TWO;
class Notifier;

namespace mainwindow {

// Refuses mouse and keyboard selection changes while the owner says a list
// load is running.
class HubTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit HubTreeView(QWidget* parent = nullptr);
    std::function<bool()> busy;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class HubTreePanel : public QWidget
{
    Q_OBJECT
public:
    HubTreePanel(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    // Rebuilds the tree (two queries: hubs, then every collector) and selects
    // the root, which emits hubActivated(0, 0). Returns the hub query's result.
    int load();
    void setBusyCheck(std::function<bool()> busy) { m_view->busy = std::move(busy); }

    // Level of the selected node (0 root, 1 hub, 2 collector; -1 none) and its data.
    int currentLevel() const;
    qint64 currentId() const;
    QString currentLabel() const;
    // The collector's hub when a collector is selected, the hub itself for a hub.
    qint64 currentHubId() const;
    HubPopupState popupState() const { return hubPopupState(currentLevel()); }
    QString rootLabel() const { return QString::fromUtf16(kAllHubsText); }

    HubTreeView* view() const { return m_view; }

    // Node changes after a command, without reading the whole tree again.
    // A collector under its concentrator (false when the concentrator is not shown).
    bool addCollectorNode(qint64 hubId, qint64 address, const QString& label);
    void renameCurrent(const QString& label);
    // A concentrator added, edited or accepted: its node (label, icons,
    // collectors) read again and put in place, a new one added under the
    // root; the whole tree only when the node cannot be read.
    void refreshHubNode(qint64 hubId);
    // Removes the selected node and selects its parent.
    void removeCurrent();

public Q_SLOTS:
    // "刷新"
    void reload() { load(); }

Q_SIGNALS:
    // A new selection: level 0 → the hub list, 1 → the hub's meters (id = hub
    // id), 2 → the collector's meters (id = collector id).
    void hubActivated(int level, qint64 id);
    void contextMenuRequested(const QPoint& globalPos);
    void loaded(int result);

private:
    void onCurrentChanged(QTreeWidgetItem* current);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    HubTreeView* m_view;
};

} // namespace mainwindow
