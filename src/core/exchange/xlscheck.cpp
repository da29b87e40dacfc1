/*
 * Checks that a .xls file hangs together in the parts a reader relies on. Cfb finds the Workbook
 * or Book stream inside the compound document by following its sector chains. xlsStructureSound
 * then splits that stream into records and checks framing, string lengths, shared-string indices
 * and cell positions. Cfb::open must run before Cfb::stream, which relies on the sector size,
 * sector count and FAT that open fills in. Each failure returns false with a short reason in why;
 * true means only that these checks passed.
 */
#include "exchange/xlscheck.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// Marks the end of a sector chain.
constexpr quint32 kEnd = 0xFFFFFFFE;

// These read without a bounds check, so the view must hold two or four bytes at the offset.
quint16 u16(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint16>(b.data() + at); }
quint32 u32(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint32>(b.data() + at); }

// sector is the sector size in bytes, sectors the number of whole sectors after the header, and
// fat the next-sector entry for each sector; error keeps the reason for the last failure.
struct Cfb
{
    QByteArrayView file;
    qsizetype sector = 512;
    quint32 sectors = 0;
    QList<quint32> fat;
    QString error;

    bool fail(QString e)
    {
        error = std::move(e);
        return false;
    }
    // The header takes one sector's room, so sector i starts at (i+1)*sector: with 512-byte
    // sectors, sector 3 covers bytes 2048 to 2559.
    QByteArrayView sectorAt(quint32 i) const { return file.sliced(qsizetype(i + 1) * sector, sector); }

    bool chain(quint32 start, QList<quint32>* out)
    {
        out->clear();
        quint32 s = start;
        while (s != kEnd) {
            // Each index must name an existing sector that has a FAT entry; the length test ends a
            // chain that loops back on itself after sectors+1 steps instead of running forever.
            if (s >= sectors || s >= quint32(fat.size()) || quint32(out->size()) > sectors)
                return fail(u"broken sector chain"_s);
            out->append(s);
            s = fat[s];
        }
        return true;
    }

    bool open()
    {
        // The file must hold at least a 512-byte header and start with the compound-document
        // signature.
        if (file.size() < 512 || file.first(8) != QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            return fail(u"not a compound document"_s);
        const quint16 shift = u16(file, 30);
        // Only shifts 9 and 12 are taken, that is 512- or 4096-byte sectors.
        if (shift != 9 && shift != 12) return fail(u"bad sector size"_s);
        sector = qsizetype(1) << shift;
        if (file.size() < 2 * sector) return fail(u"file too short"_s);
        // Only whole sectors after the header count: a 5000-byte file with 512-byte sectors has
        // (5000-512)/512 = 8.
        sectors = quint32((file.size() - sector) / sector);
        const quint32 fatCount = u32(file, 44);
        if (fatCount == 0 || fatCount > sectors) return fail(u"bad FAT size"_s);
        QList<quint32> fatSectors;
        // The header holds up to 109 FAT sector numbers; any more come from the DIFAT chain.
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i) fatSectors.append(u32(file, 76 + 4 * i));
        quint32 difat = u32(file, 68);
        // Each DIFAT sector holds sector/4-1 numbers, 127 for 512-byte sectors, and its last four
        // bytes name the next DIFAT sector.
        const qsizetype per = sector / 4 - 1;
        quint32 hops = 0;
        while (quint32(fatSectors.size()) < fatCount) {
            // hops bounds the walk, so a DIFAT chain that loops fails instead of running forever.
            if (difat >= sectors || ++hops > sectors) return fail(u"broken DIFAT"_s);
            const QByteArrayView d = sectorAt(difat);
            for (qsizetype i = 0; i < per && quint32(fatSectors.size()) < fatCount; ++i) fatSectors.append(u32(d, 4 * i));
            difat = u32(d, per * 4);
        }
        for (quint32 s : fatSectors) {
            if (s >= sectors) return fail(u"FAT sector out of range"_s);
            const QByteArrayView d = sectorAt(s);
            // Each FAT sector adds sector/4 entries, so fat ends up with fatCount*sector/4 of
            // them.
            for (qsizetype i = 0; i < sector / 4; ++i) fat.append(u32(d, 4 * i));
        }
        return true;
    }

    bool stream(QByteArray* out)
    {
        QList<quint32> dir;
        // The directory chain starts at the header field at offset 48; its entries are 128 bytes
        // each, four to a 512-byte sector.
        if (!chain(u32(file, 48), &dir) || dir.isEmpty()) return fail(u"no directory"_s);
        // Streams shorter than this header value are read from the mini stream.
        const quint32 cutoff = u32(file, 56);
        quint32 rootStart = kEnd;
        quint64 rootSize = 0;
        qsizetype found = -1;
        quint32 start = 0;
        quint64 size = 0;
        const qsizetype perSector = sector / 128;
        for (qsizetype i = 0; i < dir.size() * perSector; ++i) {
            const QByteArrayView e = sectorAt(dir[i / perSector]).sliced((i % perSector) * 128, 128);
            const quint16 nameLen = u16(e, 64);
            const quint8 type = quint8(e[66]);
            if (i == 0) {
                // The first entry must be the root, whose chain carries the mini stream and whose
                // size bounds it.
                if (type != 5) return fail(u"no root entry"_s);
                rootStart = u32(e, 116);
                rootSize = qFromLittleEndian<quint64>(e.data() + 120);
                continue;
            }
            // Only stream entries whose name length is even and at most 64 bytes are considered;
            // that length includes a final null, which the loop below leaves out.
            if (type != 2 || nameLen < 2 || nameLen > 64 || nameLen % 2) continue;
            QString name;
            for (int k = 0; k < nameLen / 2 - 1; ++k) name.append(QChar(char16_t(u16(e, 2 * k))));
            if (name.compare(u"Workbook"_s, Qt::CaseInsensitive) == 0 || name.compare(u"Book"_s, Qt::CaseInsensitive) == 0) {
                // A "Workbook" entry wins over "Book" whatever their order; among several
                // "Workbook" entries the last one counts, among several "Book" entries the first.
                if (found < 0 || name.compare(u"Workbook"_s, Qt::CaseInsensitive) == 0) {
                    found = i;
                    start = u32(e, 116);
                    // With 512-byte sectors only the low 32 bits of the size field count.
                    size = qFromLittleEndian<quint64>(e.data() + 120) & (sector == 512 ? 0xFFFFFFFFULL : ~0ULL);
                }
            }
        }
        if (found < 0) return fail(u"no workbook stream"_s);
        // A size beyond the file's own length is refused before anything is copied.
        if (size > quint64(file.size())) return fail(u"workbook stream larger than the file"_s);
        out->clear();
        // For example, with a cutoff of 4096, a 3000-byte stream is gathered as 47 pieces of 64
        // bytes and then trimmed to 3000.
        if (size < cutoff) {
            // Small streams live in the mini stream, 64-byte pieces inside the root's chain.
            QList<quint32> rootChain, miniFatChain;
            if (!chain(rootStart, &rootChain) || !chain(u32(file, 60), &miniFatChain)) return false;
            QByteArray mini;
            for (quint32 s : rootChain) mini.append(sectorAt(s).toByteArray());
            if (quint64(mini.size()) < rootSize) return fail(u"short mini stream"_s);
            QList<quint32> miniFat;
            for (quint32 s : miniFatChain) {
                const QByteArrayView d = sectorAt(s);
                for (qsizetype i = 0; i < sector / 4; ++i) miniFat.append(u32(d, 4 * i));
            }
            quint32 m = start;
            quint32 hops = 0;
            while (quint64(out->size()) < size) {
                // Each mini index must lie inside both the mini FAT and the gathered mini stream;
                // hops stops a chain that loops.
                if (m == kEnd || m >= quint32(miniFat.size()) || qsizetype(m + 1) * 64 > mini.size()
                    || ++hops > quint32(miniFat.size()))
                    return fail(u"broken mini stream chain"_s);
                out->append(mini.constData() + qsizetype(m) * 64, 64);
                m = miniFat[m];
            }
        } else {
            QList<quint32> c;
            if (!chain(start, &c)) return false;
            // The chain must cover size; the unused end of its last sector is cut by the truncate
            // below.
            if (quint64(c.size()) * quint64(sector) < size) return fail(u"workbook stream chain too short"_s);
            out->reserve(qsizetype(size));
            for (quint32 s : c) out->append(sectorAt(s).toByteArray());
        }
        out->truncate(qsizetype(size));
        return true;
    }
};

// The BIFF8 shared string table, its pieces split over CONTINUE records.
bool checkSst(const QList<QByteArrayView>& pieces, quint32* unique)
{
    // Walks each of the unique strings the table claims and fails as soon as one would read past
    // the last piece.
    if (pieces.isEmpty() || pieces[0].size() < 8) return false;
    *unique = u32(pieces[0], 4);
    qsizetype p = 0, at = 8;
    auto need = [&](qsizetype n) {  // n bytes in the current piece, moving on at its end
        while (at >= pieces[p].size()) {
            if (++p >= pieces.size()) return false;
            at = 0;
        }
        return at + n <= pieces[p].size();
    };
    auto skip = [&](qint64 n) {  // bytes that may run over pieces without a marker
        while (n > 0) {
            if (!need(1)) return false;
            const qsizetype take = qMin<qint64>(n, pieces[p].size() - at);
            at += take;
            n -= take;
        }
        return true;
    };
    for (quint32 i = 0; i < *unique; ++i) {
        // Each string opens with a 16-bit character count and a flags byte; bit 0x08 adds a 16-bit
        // run count and bit 0x04 a 32-bit extension size.
        if (!need(3)) return false;
        qint64 cch = u16(pieces[p], at);
        quint8 flags = quint8(pieces[p][at + 2]);
        at += 3;
        int runs = 0;
        qint64 ext = 0;
        if (flags & 0x08) {
            if (!need(2)) return false;
            runs = u16(pieces[p], at);
            at += 2;
        }
        if (flags & 0x04) {
            if (!need(4)) return false;
            ext = u32(pieces[p], at);
            at += 4;
        }
        while (cch > 0) {
            if (at >= pieces[p].size()) {  // characters go on after a width byte
                if (++p >= pieces.size() || pieces[p].isEmpty()) return false;
                // A string cut by a CONTINUE record resumes with a new flags byte, so its width
                // can change: 10 characters as 4 one-byte ones, then a flags byte of 1 and 6
                // two-byte ones, take 4 + 1 + 12 bytes.
                flags = quint8(pieces[p][0]);
                at = 1;
            }
            const int w = (flags & 1) ? 2 : 1;
            const qint64 fit = (pieces[p].size() - at) / w;
            // A piece that cannot hold even one character of the current width is malformed.
            if (fit == 0) return false;
            const qint64 n = qMin(fit, cch);
            at += n * w;
            cch -= n;
        }
        // Formatting runs, four bytes each, and the extension data follow the characters and may
        // run over several pieces.
        if (!skip(qint64(runs) * 4) || !skip(ext)) return false;
    }
    return true;
}

// The length sits at lenAt, one or two bytes wide, and the flags byte at flagsAt; for example, a
// BIFF8 LABEL with 5 two-byte characters needs 8 + 1 + 10 = 19 bytes.
bool stringFits(QByteArrayView rec, qsizetype lenAt, bool wideLen, qsizetype flagsAt)
{
    // The flags byte lies after the length, so this one test keeps both reads inside the record.
    if (rec.size() < flagsAt + 1) return false;
    const qint64 cch = wideLen ? u16(rec, lenAt) : quint8(rec[lenAt]);
    const int w = (quint8(rec[flagsAt]) & 1) ? 2 : 1;
    return flagsAt + 1 + cch * w <= rec.size();
}

} // namespace

bool xlsStructureSound(QByteArrayView file, QString* why)
{
    Cfb cfb;
    cfb.file = file;
    QByteArray wb;
    if (!cfb.open() || !cfb.stream(&wb)) {
        // Reasons from the compound-document step come from cfb.error.
        if (why) *why = cfb.error;
        return false;
    }
    auto bad = [why](const QString& w) {
        if (why) *why = w;
        return false;
    };

    // Records: framing, the strings that get converted, and cells inside their sheet.
    QList<std::pair<quint16, QByteArrayView>> recs;
    // Each record is a 16-bit type and a 16-bit length followed by its body; a body longer than
    // 8224 bytes, or one past the stream's end, fails.
    for (qsizetype pos = 0; pos + 4 <= wb.size();) {
        const quint16 type = u16(wb, pos);
        const quint16 len = u16(wb, pos + 2);
        if (type == 0 && len == 0) {
            // Zero padding after the last record; the reader walks on through
            // it, so whatever follows is checked as well.
            pos += 4;
            continue;
        }
        if (len > 8224 || pos + 4 + len > wb.size()) return bad(u"record runs past the stream"_s);
        recs.append({type, QByteArrayView(wb).sliced(pos + 4, len)});
        pos += 4 + len;
    }
    // The stream must open with a BOF record; its type and version decide whether BIFF8 layouts
    // apply to all later records.
    if (recs.isEmpty() || (recs[0].first & 0xFF) != 0x09 || recs[0].second.size() < 4)
        return bad(u"no BOF record"_s);
    const bool biff8 = recs[0].first == 0x0809 && u16(recs[0].second, 0) == 0x0600;

    quint32 unique = 0;
    bool haveSst = false;
    qint64 rowsMax = -1, colsMax = -1;  // of the current sheet
    for (qsizetype i = 0; i < recs.size(); ++i) {
        const quint16 t = recs[i].first;
        const QByteArrayView r = recs[i].second;
        // A cell counts as inside only once its substream's DIMENSIONS set the limits (both start
        // at -1) and its row and column are below them.
        auto cellIn = [&](qsizetype rowAt, qsizetype colAt) {
            if (r.size() < colAt + 2) return false;
            return rowsMax >= 0 && u16(r, rowAt) < rowsMax && u16(r, colAt) < colsMax;
        };
        if ((t & 0xFF) == 0x09 && r.size() >= 4) {
            rowsMax = colsMax = -1;  // a new substream
            continue;
        }
        switch (t) {
        case 0x0200:  // DIMENSIONS
            if (biff8) {
                // BIFF8 has 32-bit first and end rows and 16-bit columns; a first row past the
                // end, more than 65536 rows or more than 256 columns fails.
                if (r.size() < 12) return bad(u"short DIMENSIONS"_s);
                rowsMax = u32(r, 4);
                colsMax = u16(r, 10);
                if (u32(r, 0) > quint32(rowsMax) || rowsMax > 65536 || colsMax > 256) return bad(u"bad DIMENSIONS"_s);
            } else {
                if (r.size() < 8) return bad(u"short DIMENSIONS"_s);
                rowsMax = u16(r, 2);
                colsMax = u16(r, 6);
                if (colsMax > 256) return bad(u"bad DIMENSIONS"_s);
            }
            break;
        case 0x00FC: {  // SST
            QList<QByteArrayView> pieces{r};
            while (i + 1 < recs.size() && recs[i + 1].first == 0x003C) pieces.append(recs[++i].second);
            if (!biff8 || !checkSst(pieces, &unique)) return bad(u"bad shared string table"_s);
            haveSst = true;
            break;
        }
        case 0x00FD:  // LABELSST
            // The SST must come earlier in the stream, and the string index must be below its
            // unique count.
            if (r.size() < 10 || !haveSst || u32(r, 6) >= unique || !cellIn(0, 2)) return bad(u"bad LABELSST"_s);
            break;
        case 0x0085:  // BOUNDSHEET
            // BIFF8 sheet names have a one-byte length and a flags byte; older versions have a
            // length byte followed by one-byte text.
            if (biff8 ? !stringFits(r, 6, false, 7) : (r.size() < 7 || 7 + quint8(r[6]) > r.size()))
                return bad(u"bad sheet name"_s);
            break;
        case 0x041E:  // FORMAT
            if (biff8 && !stringFits(r, 2, true, 4)) return bad(u"bad number format"_s);
            if (!biff8 && (r.size() < 3 || 3 + quint8(r[2]) > r.size())) return bad(u"bad number format"_s);
            break;
        case 0x0204:  // LABEL
        case 0x00D6:  // RSTRING
            if (!cellIn(0, 2)) return bad(u"cell outside the sheet"_s);
            if (biff8 ? !stringFits(r, 6, true, 8) : (r.size() < 8 || 8 + u16(r, 6) > r.size()))
                return bad(u"bad text cell"_s);
            break;
        case 0x0207:  // STRING (formula result)
            if (biff8 ? !stringFits(r, 0, true, 2) : (r.size() < 2 || 2 + u16(r, 0) > r.size()))
                return bad(u"bad formula text"_s);
            break;
        case 0x0203:  // NUMBER
        case 0x027E:  // RK
        case 0x0205:  // BOOLERR
        case 0x0201:  // BLANK
        case 0x0006:  // FORMULA
            if (!cellIn(0, 2)) return bad(u"cell outside the sheet"_s);
            break;
        case 0x00BD:    // MULRK
        case 0x00BE: {  // MULBLANK
            const int each = t == 0x00BD ? 6 : 2;
            if (r.size() < 6 || !cellIn(0, 2)) return bad(u"bad cell run"_s);
            // The run's last column is in the record's final two bytes, and the size must match
            // exactly: a MULRK for columns 2 to 4 is 6 + 6*3 = 24 bytes.
            const int first = u16(r, 2), last = u16(r, r.size() - 2);
            if (last < first || last >= colsMax || r.size() != 6 + each * (last - first + 1))
                return bad(u"bad cell run"_s);
            break;
        }
        // Other record types pass without a check.
        default:
            break;
        }
    }
    return true;
}

} // namespace exchange
