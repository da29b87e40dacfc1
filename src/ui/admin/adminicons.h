#pragma once
// The images of the administration windows: the address manager's area and
// block icons by the index the core gives a row (admin::areaIcon,
// admin::blockIcon), and the permission manager's operator and group icons.
#include <QIcon>
#include <QList>
#include <QVariant>

namespace admin {

// Indexes 0..5: area accepted, valid, neither; block accepted, valid, neither.
inline constexpr int kAddressIconCount = 6;
QIcon addressIcon(int index);
// The six icons as the list model takes them (ColumnTableModel::setIconDecorations).
QList<QVariant> addressIcons();

// The permission manager's entries: 0 an operator, 1 a group.
inline constexpr int kOperatorIcon = 0;
inline constexpr int kGroupIcon = 1;
QIcon entryIcon(int index);

} // namespace admin
