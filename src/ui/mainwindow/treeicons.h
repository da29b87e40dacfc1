#pragma once
// The image list of the navigation trees. Nodes carry icon indexes (normal
// and selected) as the tree logic assigns them; this turns an index pair into
// an icon whose selected mode shows the second image.
#include "mainwindow/trees.h"

#include <QIcon>

class QTreeWidgetItem;

namespace mainwindow {

// Number of images in the list.
inline constexpr int kTreeImageCount = 10;
QPixmap treeImage(int index);
QIcon treeIcon(NodeIcons icons);

// Data roles every tree model of the main window answers.
enum TreeRole : int {
    NodeLevelRole = Qt::UserRole + 40, // int: 0 root, 1, 2
    NodeDataRole,                      // qint64: the node's data (0 for root and "未分小区")
    NormalIconRole,                    // int: image index
    SelectedIconRole,                  // int: image index
    TriStateRole,                      // int: 1 unchecked, 2 checked, 3 partly checked (area tree)
    BuildingIdRole,                    // qint64 (area tree; a block's parent area)
    HouseIdRole,                       // qint64 (area tree)
};

// A tree node carrying its level, data and icon indexes in the roles above;
// `withTip` repeats the label as the hint (labels longer than the tree is wide).
QTreeWidgetItem* makeTreeItem(const QString& label, int level, qint64 data, NodeIcons icons, bool withTip = false);

} // namespace mainwindow
