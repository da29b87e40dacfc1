#pragma once
// A small writer of .xls workbooks (BIFF8 records in a compound document), for
// the older format that operators still ask for and that no library here
// writes. It knows text cells only, which is all the exchange files need.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace exchange {

class XlsWriter
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxText = 32767;

    // Sheet names are cut to the format's 31 characters.
    int addSheet(const QString& name);
    // Writes a text cell. textFormat gives the cell the "@" (text) number format.
    // False when the cell lies outside the format's limits or the text is too long.
    bool setText(int sheet, int row, int col, const QString& text, bool textFormat);

    // The whole file.
    QByteArray build() const;
    bool write(QIODevice* device) const;

    static QByteArray compoundFile(const QByteArray& workbookStream);

private:
    struct Sheet
    {
        QString name;
        QByteArray cells;  // LABELSST records
        int rows = 0;      // last row + 1
        int cols = 0;      // last column + 1
        bool any = false;
    };
    QByteArray workbookStream() const;

    QList<Sheet> m_sheets;
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_refs = 0;
};

} // namespace exchange
