#pragma once
// A structural check of .xls files before FreeXL sees them. FreeXL trusts the
// lengths and positions written in the file (string lengths beyond their
// record, cells outside the sheet's dimensions), so a damaged or crafted file
// could make it read or write out of bounds. Files that fail here are refused.
#include <QByteArrayView>
#include <QString>

namespace exchange {

bool xlsStructureSound(QByteArrayView file, QString* why);

} // namespace exchange
