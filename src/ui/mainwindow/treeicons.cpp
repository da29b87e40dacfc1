/*
 * Draws the navigation trees' 16-pixel images in code rather than loading them: each index maps to
 * a colour, a folder or building shape and an optional glyph. Images are painted once and cached
 * by index; icons pair a normal and a selected image and are cached by that pair. makeTreeItem
 * stores level, data and both image indexes in the item so other code can read them back.
 */
#include "mainwindow/treeicons.h"

#include <QTreeWidgetItem>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mainwindow {

namespace {

// What each image shows: 0 an open folder (selected), 1 an accepted area or
// hub online, 2 a plain area (selected hub), 3 a building (selected block,
// collector, master meter), 4 an accepted block, 5 a block not yet accepted,
// 6..9 a selected area by reading rhythm (monthly, odd, even, in acceptance).
struct Look
{
    QColor fill;
    char16_t glyph;
    bool folder;
};

Look lookOf(int index)
{
    // Any index outside 0 to 9 falls to the grey building look instead of failing.
    switch (index) {
    case 0: return {QColor(0xF0, 0xC0, 0x40), 0, true};
    case 1: return {QColor(0x3C, 0xA0, 0x50), 0, true};
    case 2: return {QColor(0x9A, 0x9A, 0x9A), 0, true};
    case 3: return {QColor(0x40, 0x78, 0xC8), 0, false};
    case 4: return {QColor(0x3C, 0xA0, 0x50), 0, false};
    case 5: return {QColor(0x9A, 0x9A, 0x9A), 0, false};
    case 6: return {QColor(0x40, 0x78, 0xC8), u'月', true};
    case 7: return {QColor(0xD0, 0x70, 0x30), u'单', true};
    case 8: return {QColor(0x80, 0x50, 0xB0), u'双', true};
    case 9: return {QColor(0xC0, 0x40, 0x40), u'验', true};
    default: return {QColor(0xC0, 0xC0, 0xC0), 0, false};
    }
}

QPixmap paint(int index)
{
    const Look look = lookOf(index);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is the fill colour darkened, so each image needs only one colour in its look.
    p.setPen(look.fill.darker(140));
    p.setBrush(look.fill);
    if (look.folder) {
        QPainterPath path;
        path.moveTo(1.5, 4.5);
        path.lineTo(6.5, 4.5);
        path.lineTo(8, 3);
        path.lineTo(14.5, 3);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(Qt::white);
        // The building gets two columns of white window dots at heights 4, 7 and 10, six dots in
        // all.
        for (int y = 4; y <= 10; y += 3) {
            p.drawPoint(6, y);
            p.drawPoint(9, y);
        }
    }
    if (look.glyph) {
        QFont f = p.font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(Qt::white);
        // The glyph is painted white in 9-pixel type over the centre of the folder shape.
        p.drawText(QRectF(1, 4, 14, 10), Qt::AlignCenter, QString(QChar(look.glyph)));
    }
    return pm;
}

} // namespace

QPixmap treeImage(int index)
{
    // The cache is static and never emptied, so each index is painted once for the program's
    // lifetime.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.insert(index, paint(index));
    return *it;
}

QIcon treeIcon(NodeIcons icons)
{
    static QHash<int, QIcon> cache;
    // The pair is packed into one key, e.g. normal 3 and selected 2 give 3 * 64 + 2 = 194; pairs
    // stay distinct while the selected index is below 64.
    const int key = icons.normal * 64 + icons.selected;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QIcon icon;
        icon.addPixmap(treeImage(icons.normal), QIcon::Normal);
        icon.addPixmap(treeImage(icons.selected), QIcon::Selected);
        it = cache.insert(key, icon);
    }
    return *it;
}

QTreeWidgetItem* makeTreeItem(const QString& label, int level, qint64 data, NodeIcons icons, bool withTip)
{
    auto* it = new QTreeWidgetItem(QStringList{label});
    it->setIcon(0, treeIcon(icons));
    it->setData(0, NodeLevelRole, level);
    it->setData(0, NodeDataRole, data);
    // Both image indexes are kept on the item so code that later changes its state can read which
    // images it uses.
    it->setData(0, NormalIconRole, icons.normal);
    it->setData(0, SelectedIconRole, icons.selected);
    if (withTip) it->setToolTip(0, label);
    return it;
}

} // namespace mainwindow
