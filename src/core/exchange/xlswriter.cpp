/*
 * Builds an .xls workbook that holds only text cells, in two stages. addSheet and setText gather
 * state: per-sheet LABELSST records, the cell extents, and one workbook-wide list of unique
 * strings with a total reference count. Because setText needs the index addSheet returned, sheets
 * are added before their cells are set. workbookStream then writes the globals (fonts, cell
 * formats, sheet entries, the shared string table and its index), followed by each sheet's
 * records, and patches each sheet's start offset into its sheet entry. compoundFile wraps that
 * stream as the single "Workbook" stream of a compound document with its own allocation table.
 */
#include "exchange/xlswriter.h"

#include <QIODevice>
#include <QtEndian>

namespace exchange {

namespace {

// Markers in the allocation table: end of a chain, free sector, a sector holding the table itself,
// and a sector holding the table's extension. kNoStream marks absent directory links.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSector = 512;
// buildSst splits the string table at this size into CONTINUE records; record() can express at
// most 65535.
constexpr int kMaxRecord = 8224;  // data bytes of one BIFF8 record
constexpr quint16 kXfCell = 15;   // general cell format
constexpr quint16 kXfText = 16;   // cell format "@"

void u8(QByteArray& b, quint8 v) { b.append(char(v)); }
void u16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
void u32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
// Overwrites four bytes in place, so b needs at least at + 4 bytes; used to patch sheet offsets
// once the sheet's position is known.
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Writes the 4-byte header (id, then length) ahead of the body. The length is data.size() narrowed
// to 16 bits, so callers keep bodies small.
void record(QByteArray& out, quint16 id, const QByteArray& data)
{
    u16(out, id);
    u16(out, quint16(data.size()));
    out.append(data);
}

// Type 0x0005 opens the globals and 0x0010 opens a worksheet, as workbookStream passes them.
QByteArray bof(quint16 type)
{
    QByteArray d;
    u16(d, 0x0600);  // BIFF8
    u16(d, type);
    u16(d, 0x0DBB);  // build
    u16(d, 0x07CC);  // year
    u32(d, 0);
    u32(d, 6);       // lowest version that reads everything
    return d;
}

// True for an empty string, which is then written in the compressed form.
bool fitsLatin1(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// The compressed form keeps only the low byte of each UTF-16 unit and is exact only when
// fitsLatin1 holds. Characters outside the BMP arrive as two QChar surrogates and take two units.
void appendChars(QByteArray& b, QStringView s, bool compressed)
{
    if (compressed) {
        for (const QChar c : s) b.append(char(uchar(c.unicode())));
    } else {
        for (const QChar c : s) u16(b, c.unicode());
    }
}

// Unicode string with an 8-bit length, as sheet and font names are stored.
QByteArray shortString(QStringView s)
{
    // The length byte is s.size() cut to 8 bits; sheet names reach here already cut to 31.
    // Example: "Sheet1" gives 06 00 and six bytes, 8 in all; a two-character CJK name gives 02 01
    // and four bytes.
    QByteArray b;
    const bool latin = fitsLatin1(s);
    u8(b, quint8(s.size()));
    u8(b, latin ? 0 : 1);
    appendChars(b, s, latin);
    return b;
}

// Every FONT record in the globals uses this body, so all four fonts are the same.
QByteArray font()
{
    QByteArray d;
    u16(d, 220);     // 11 points in twentieths
    u16(d, 0);
    u16(d, 0x7FFF);  // window text colour
    u16(d, 400);     // normal weight
    u16(d, 0);
    u8(d, 0);
    u8(d, 0);
    u8(d, 134);      // GB2312 character set
    u8(d, 0);
    d.append(shortString(u"宋体"));
    return d;
}

// used is copied into the XF's attribute byte unchanged.
QByteArray xf(quint16 format, bool style, quint8 used)
{
    QByteArray d;
    u16(d, 0);                         // font
    u16(d, format);
    u16(d, style ? 0xFFF5 : 0x0001);   // locked; style XFs have no parent
    u8(d, 0x20);                       // bottom aligned
    u8(d, 0);
    u8(d, 0);
    u8(d, used);
    u32(d, 0);
    u32(d, 0);
    u16(d, 0x20C0);                    // automatic pattern colours
    return d;
}

// The two flag values differ only in bits 0x0600, and only the first sheet gets them.
QByteArray window2(bool first)
{
    QByteArray d;
    u16(d, first ? 0x06B6 : 0x00B6);
    u16(d, 0);
    u16(d, 0);
    u32(d, 64);
    u16(d, 0);
    u16(d, 0);
    u32(d, 0);
    return d;
}

// The shared string table split into SST and CONTINUE records, with the
// bucket positions the EXTSST record points at.
struct SstLayout
{
    QByteArray bytes;                // the records, headers included
    QList<quint32> bucketStream;     // offset of each bucket's first string from the SST record start
    QList<quint16> bucketRecord;     // offset of it inside its record, header included
    quint16 perBucket = 8;
};

SstLayout buildSst(const QStringList& strings, quint32 refs)
{
    SstLayout out;
    // Keeps the number of buckets at 128 or fewer. Example: 1000 strings gives max(8, 1127/128 =
    // 8) = 8 per bucket, so 125 buckets; 2000 strings gives 16 per bucket, also 125 buckets.
    out.perBucket = quint16(qMax<qsizetype>(8, (strings.size() + 127) / 128));
    QList<QByteArray> pieces;
    QByteArray cur;
    // The string table opens with the total number of cell references, then the count of unique
    // strings.
    u32(cur, refs);
    u32(cur, quint32(strings.size()));
    qsizetype before = 0;  // bytes of finished records, headers included
    // before grows by each finished body plus its 4-byte header, so before + 4 + cur.size() is the
    // offset of the next byte from the SST record's start.
    auto newPiece = [&]() {
        before += 4 + cur.size();
        pieces.append(cur);
        cur.clear();
    };
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString& s = strings.at(i);
        const bool latin = fitsLatin1(s);
        const int unit = latin ? 1 : 2;
        // The length and flags must share a record with at least the first character.
        const int head = 3 + (s.isEmpty() ? 0 : unit);
        // If the header and first character would not fit in what is left, the string starts in a
        // new CONTINUE record. Example: cur holds 8222 bytes and a nonempty Latin-1 string needs
        // 4, so a new piece starts.
        if (kMaxRecord - cur.size() < head) newPiece();
        // A bucket is recorded after any piece switch, so its offsets point at the string's length
        // field and never at a continuation.
        if (i % out.perBucket == 0) {
            out.bucketStream.append(quint32(before + 4 + cur.size()));
            out.bucketRecord.append(quint16(4 + cur.size()));
        }
        u16(cur, quint16(s.size()));
        u8(cur, latin ? 0 : 1);
        qsizetype done = 0;
        while (done < s.size()) {
            // room counts characters. For UTF-16 an odd leftover byte goes unused: with 8221 bytes
            // filled, room is 3/2 = 1.
            qsizetype room = (kMaxRecord - cur.size()) / unit;
            if (room <= 0) {
                // After newPiece cur is empty, so once the flag byte is written room is 8223/unit
                // and the loop always makes progress.
                newPiece();
                u8(cur, latin ? 0 : 1);  // a continued string restates its width
                room = (kMaxRecord - cur.size()) / unit;
            }
            const qsizetype n = qMin(room, s.size() - done);
            appendChars(cur, QStringView(s).mid(done, n), latin);
            done += n;
        }
    }
    // The last piece is never empty: it holds at least the 8-byte header or a string's header or
    // flag.
    pieces.append(cur);
    // The first piece becomes the SST record and every later piece a CONTINUE record.
    for (qsizetype i = 0; i < pieces.size(); ++i) record(out.bytes, i == 0 ? 0x00FC : 0x003C, pieces.at(i));
    return out;
}

} // namespace

// The returned index is what setText takes. Names are not checked for duplicates.
int XlsWriter::addSheet(const QString& name)
{
    Sheet s;
    s.name = name.left(31);
    m_sheets.append(s);
    return int(m_sheets.size() - 1);
}

// Equal texts share one string index. Example: "a", "b", "a" gives m_strings [a, b], indices 0, 1,
// 0 and m_refs 3. Each successful call appends a record; an earlier record for the same cell
// stays.
bool XlsWriter::setText(int sheet, int row, int col, const QString& text, bool textFormat)
{
    if (sheet < 0 || sheet >= m_sheets.size()) return false;
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns || text.size() > kMaxText) return false;
    auto it = m_index.constFind(text);
    quint32 idx;
    if (it == m_index.constEnd()) {
        idx = quint32(m_strings.size());
        m_index.insert(text, idx);
        m_strings.append(text);
    } else {
        idx = it.value();
    }
    ++m_refs;
    Sheet& s = m_sheets[sheet];
    QByteArray& b = s.cells;
    u16(b, 0x00FD);  // LABELSST
    // Body length 10 = row, column and format (two bytes each) plus a four-byte string index.
    u16(b, 10);
    u16(b, quint16(row));
    u16(b, quint16(col));
    u16(b, textFormat ? kXfText : kXfCell);
    u32(b, idx);
    // rows and cols hold one past the highest row and column used; DIMENSIONS is written from
    // them.
    s.rows = qMax(s.rows, row + 1);
    s.cols = qMax(s.cols, col + 1);
    s.any = true;
    return true;
}

QByteArray XlsWriter::workbookStream() const
{
    // Works on a copy, so a writer with no sheets still produces one empty "Sheet1" and stays
    // unchanged.
    QList<Sheet> sheets = m_sheets;
    if (sheets.isEmpty()) {
        Sheet s;
        s.name = QStringLiteral("Sheet1");
        sheets.append(s);
    }

    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    {
        QByteArray d;
        u16(d, 1200);  // strings are UTF-16
        record(g, 0x0042, d);
    }
    {
        QByteArray d;
        u16(d, 0);
        u16(d, 0);
        u16(d, 0x4000);
        u16(d, 0x2000);
        u16(d, 0x0038);
        u16(d, 0);
        u16(d, 0);
        u16(d, 1);
        u16(d, 0x0258);
        record(g, 0x003D, d);  // WINDOW1
    }
    {
        QByteArray d;
        u16(d, 0);
        record(g, 0x0022, d);  // dates count from 1900
    }
    for (int i = 0; i < 4; ++i) record(g, 0x0031, font());
    // One plain style XF, 14 more style XFs, then the two cell XFs, so the cell XFs land at
    // indices 15 and 16 to match kXfCell and kXfText.
    record(g, 0x00E0, xf(0, true, 0x00));
    for (int i = 1; i < 15; ++i) record(g, 0x00E0, xf(0, true, 0xF4));
    record(g, 0x00E0, xf(0, false, 0xF8));   // 15: general
    record(g, 0x00E0, xf(49, false, 0xFC));  // 16: text "@"
    {
        QByteArray d;
        u16(d, 0x8000);  // built-in style "Normal" on XF 0
        u8(d, 0);
        u8(d, 0xFF);
        record(g, 0x0293, d);
    }
    QList<qsizetype> sheetPosAt;
    for (const Sheet& s : sheets) {
        QByteArray d;
        // Offset of the 4-byte position field: the record's start plus its 4-byte header.
        sheetPosAt.append(g.size() + 4);
        u32(d, 0);  // filled in below
        u8(d, 0);
        u8(d, 0);
        d.append(shortString(s.name));
        record(g, 0x0085, d);
    }
    const SstLayout sst = buildSst(m_strings, m_refs);
    const qsizetype sstAt = g.size();
    g.append(sst.bytes);
    {
        QByteArray d;
        u16(d, sst.perBucket);
        for (qsizetype i = 0; i < sst.bucketStream.size(); ++i) {
            // Bucket offsets are relative to the SST record; adding sstAt makes them stream
            // positions. The globals that precede sheet data never move, so these stay valid.
            u32(d, quint32(sstAt) + sst.bucketStream.at(i));
            u16(d, sst.bucketRecord.at(i));
            u16(d, 0);
        }
        record(g, 0x00FF, d);  // EXTSST
    }
    // An empty record 0x000A closes the globals and, further down, each sheet.
    record(g, 0x000A, {});

    QByteArray out = g;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const Sheet& s = sheets.at(i);
        // Patched before the sheet's BOF is appended, so the sheet entry points at that BOF. out
        // begins as a copy of the globals, so the offset counts from the stream's start.
        put32(out, sheetPosAt.at(i), quint32(out.size()));
        record(out, 0x0809, bof(0x0010));
        QByteArray dim;
        // First row 0, rows, first column 0, cols; a sheet with no cells gets zeros.
        u32(dim, 0);
        u32(dim, quint32(s.rows));
        u16(dim, 0);
        u16(dim, quint16(s.cols));
        u16(dim, 0);
        record(out, 0x0200, dim);
        out.append(s.cells);
        record(out, 0x023E, window2(i == 0));
        record(out, 0x000A, {});
    }
    return out;
}

QByteArray XlsWriter::compoundFile(const QByteArray& workbookStream)
{
    QByteArray wb = workbookStream;
    // Streams below 4096 bytes would belong in the mini stream; pad instead.
    if (wb.size() < 4096) wb.append(QByteArray(4096 - wb.size(), '\0'));
    const quint32 wbSectors = quint32((wb.size() + kSector - 1) / kSector);
    quint32 fat = 1, difat = 0;
    // Finds how many allocation-table sectors (128 entries each) and extension sectors (127 slots
    // each, beyond the 109 in the header) cover all sectors, those sectors included. Counts only
    // grow, so the loop ends. Example: 20000 stream sectors gives fat 157 and difat 1 on the first
    // pass, 158 and 1 on the second, and then stops.
    for (;;) {
        const quint32 total = wbSectors + 1 + fat + difat;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat <= fat && needDifat <= difat) break;
        fat = qMax(fat, needFat);
        difat = qMax(difat, needDifat);
    }
    // Sector order: stream sectors from 0, then one directory sector, the table sectors, then the
    // extension sectors.
    const quint32 dirSector = wbSectors;
    const quint32 fatStart = dirSector + 1;
    const quint32 difatStart = fatStart + fat;

    // Entries past the last used sector stay marked free.
    QList<quint32> table(qsizetype(fat) * 128, kFreeSect);
    for (quint32 i = 0; i < wbSectors; ++i) table[i] = (i + 1 < wbSectors) ? i + 1 : kEndOfChain;
    table[dirSector] = kEndOfChain;
    for (quint32 i = 0; i < fat; ++i) table[fatStart + i] = kFatSect;
    for (quint32 i = 0; i < difat; ++i) table[difatStart + i] = kDifSect;

    QByteArray out;
    out.reserve(qsizetype(kSector) * (1 + wbSectors + 1 + fat + difat));
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));
    u16(out, 0x003E);
    u16(out, 0x0003);
    u16(out, 0xFFFE);
    // A sector shift of 9 gives 2^9 = 512 bytes, equal to kSector; 6 is the mini-sector shift.
    u16(out, 9);
    u16(out, 6);
    out.append(QByteArray(6, '\0'));
    u32(out, 0);
    u32(out, fat);
    u32(out, dirSector);
    u32(out, 0);
    u32(out, 4096);
    u32(out, kEndOfChain);
    u32(out, 0);
    // Start and count of the extension chain, or end-of-chain and 0 when the header's 109 slots
    // are enough.
    u32(out, difat ? difatStart : kEndOfChain);
    u32(out, difat);
    for (quint32 i = 0; i < 109; ++i) u32(out, i < fat ? fatStart + i : kFreeSect);

    // The stream fills sectors from 0, right after the 512-byte header, and is padded to whole
    // sectors.
    out.append(wb);
    out.append(QByteArray(qsizetype(wbSectors) * kSector - wb.size(), '\0'));

    // Each directory entry is 128 bytes. The name is UTF-16 in a 64-byte field, and its length
    // counts bytes with the terminator: "Workbook" gives 18. Then come type, colour, two sibling
    // links, child, 36 bytes of class id, state and times, the start sector and the 64-bit size.
    auto entry = [&](QStringView name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (const QChar c : name) u16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        u16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        u8(e, type);
        u8(e, type ? 1 : 0);  // black
        u32(e, kNoStream);
        u32(e, kNoStream);
        u32(e, child);
        e.append(QByteArray(16 + 4 + 8 + 8, '\0'));
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        out.append(e);
    };
    // Child 1 is the Workbook entry. The root has no mini stream, so it has no start sector and a
    // size of 0.
    entry(u"Root Entry", 5, 1, kEndOfChain, 0);
    entry(u"Workbook", 2, kNoStream, 0, quint32(wb.size()));
    // Two unused entries fill the 512-byte directory sector, four entries of 128.
    entry(u"", 0, kNoStream, 0, 0);
    entry(u"", 0, kNoStream, 0, 0);

    for (quint32 v : table) u32(out, v);
    // Each extension sector lists the table sectors past the first 109 and ends with the next
    // extension sector or end-of-chain.
    for (quint32 d = 0; d < difat; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 n = 109 + d * 127 + k;
            u32(out, n < fat ? fatStart + n : kFreeSect);
        }
        u32(out, d + 1 < difat ? difatStart + d + 1 : kEndOfChain);
    }
    return out;
}

QByteArray XlsWriter::build() const { return compoundFile(workbookStream()); }

bool XlsWriter::write(QIODevice* device) const
{
    const QByteArray bytes = build();
    // True only when the device accepts every byte of the built file in one write.
    return device->write(bytes) == bytes.size();
}

} // namespace exchange
