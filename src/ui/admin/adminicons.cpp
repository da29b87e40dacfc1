/*
 * Draws the address tree's and operator list's icons in code on 32-pixel transparent pixmaps
 * instead of loading image files. addressIcon chooses the shape by index, a folder for 0..2 and a
 * block for higher indexes, and the colour by index modulo 3: green, blue, then grey. entryIcon
 * draws two people for kGroupIcon and one green person for any other index.
 */
#include "admin/adminicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace admin {

namespace {

// Green accepted, blue valid, grey neither.
QColor markColour(int mark)
{
    switch (mark) {
    case 0: return QColor(0x3C, 0xA0, 0x50);
    case 1: return QColor(0x40, 0x78, 0xC8);
    default: return QColor(0x9A, 0x9A, 0x9A);
    }
}

// Drawn at 32 pixels for the icon view; the report view scales it down.
constexpr int kSize = 32;

QPixmap canvas()
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap area(const QColor& c)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(140), 1.5));
    p.setBrush(c);
    QPainterPath folder;
    folder.moveTo(3, 9);
    folder.lineTo(13, 9);
    folder.lineTo(16, 6);
    folder.lineTo(29, 6);
    folder.lineTo(29, 27);
    folder.lineTo(3, 27);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setBrush(c.lighter(135));
    p.drawRect(QRectF(3, 12, 26, 15));
    return pm;
}

QPixmap block(const QColor& c)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(140), 1.5));
    p.setBrush(c);
    p.drawRect(QRectF(8, 3, 16, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int y = 7; y <= 19; y += 6) {
        p.drawRect(QRectF(11, y, 3, 3));
        p.drawRect(QRectF(18, y, 3, 3));
    }
    p.drawRect(QRectF(14, 24, 4, 5));
    return pm;
}

void person(QPainter& p, const QPointF& at, qreal scale, const QColor& c)
{
    p.setPen(QPen(c.darker(140), 1.2));
    p.setBrush(c);
    // This overload takes the centre and the two radii.
    p.drawEllipse(at + QPointF(-4 * scale, -13 * scale), 8 * scale, 8 * scale);
    QPainterPath body;
    body.moveTo(at + QPointF(-8 * scale, 10 * scale));
    body.cubicTo(at + QPointF(-8 * scale, -4 * scale), at + QPointF(8 * scale, -4 * scale),
                 at + QPointF(8 * scale, 10 * scale));
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

QIcon addressIcon(int index)
{
    if (index < 0 || index >= kAddressIconCount) return {};
    // Index 4 gives a block (4 is not below 3) in blue (4 % 3 = 1); an out-of-range index gives an
    // empty icon.
    const QColor c = markColour(index % 3);
    return QIcon(index < 3 ? area(c) : block(c));
}

QList<QVariant> addressIcons()
{
    QList<QVariant> icons;
    // The QVariants keep index order, so position i holds addressIcon(i).
    for (int i = 0; i < kAddressIconCount; ++i) icons << QVariant::fromValue(addressIcon(i));
    return icons;
}

QIcon entryIcon(int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == kGroupIcon) {
        person(p, QPointF(11, 19), 0.8, QColor(0x9A, 0x9A, 0x9A));
        person(p, QPointF(20, 21), 0.9, QColor(0x40, 0x78, 0xC8));
    } else {
        person(p, QPointF(16, 19), 1.0, QColor(0x3C, 0xA0, 0x50));
    }
    return QIcon(pm);
}

} // namespace admin
