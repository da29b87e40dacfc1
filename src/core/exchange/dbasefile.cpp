/*
 * Produces the dBase III settlement file as raw bytes. balanceFile takes a template accepted by
 * checkBalanceTemplate, stamps the period date and record count into its header, and appends one
 * balanceRecord per row. Every text field goes through field, which encodes in GB18030 and pads
 * with zero bytes, so each record is exactly kBalanceRecordLength bytes.
 */
#include "exchange/dbasefile.h"

#include "exchange/textcodec.h"
#include "shell/decimal.h"

using namespace Qt::StringLiterals;

namespace exchange::dbase {

namespace {

void putLe16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void putLe32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray descriptor(const char* name, char type, int length, int decimals)
{
    QByteArray d(32, '\0');
    for (int i = 0; name[i] && i < 10; ++i) d[i] = name[i];
    d[11] = type;
    d[16] = char(length);
    d[17] = char(decimals);
    return d;
}

// `text` in GBK, cut to `width` bytes on a character boundary and filled
// with zero bytes.
QByteArray field(QStringView text, int width, bool* cut)
{
    QByteArray out;
    exchange::codec::Encoder enc(CsvEncoding::Gb18030);
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is encoded as one piece so a cut never splits a character. For example,
        // width 10 with six two-byte Han characters keeps five of them (10 bytes) and sets cut.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray one;
        enc.encode(text.mid(i, n), one);
        if (out.size() + one.size() > width) {
            if (cut) *cut = true;
            break;
        }
        out += one;
        i += n;
    }
    out.append(width - out.size(), '\0');
    return out;
}

} // namespace

QByteArray balanceTemplate()
{
    // The header is the 32-byte main header, 32 bytes per field descriptor and the 0x0D
    // terminator, which makes 193 bytes. The record length 47 is one deletion-flag byte plus
    // 10+10+14+8+4.
    const int headerLength = 32 + 5 * 32 + 1;
    QByteArray h(32, '\0');
    h[0] = 3;
    h[1] = char(124);
    h[2] = 1;
    h[3] = 1;
    putLe16(h, 8, headerLength);
    putLe16(h, 10, kBalanceRecordLength);
    h += descriptor("SFRQ", 'C', 10, 0);
    h += descriptor("SBBH", 'C', 10, 0);
    h += descriptor("BYDS", 'N', 14, 2);
    h += descriptor("CBRQ", 'D', 8, 0);
    h += descriptor("CBBZ", 'N', 4, 0);
    h += char(0x0D);
    h += char(0x1A);
    return h;
}

std::optional<QByteArray> checkBalanceTemplate(const QByteArray& bytes)
{
    if (bytes.size() < 33 || quint8(bytes[0]) != 3) return std::nullopt;
    // For the template from balanceTemplate, headerLength is 193, so exactly 194 bytes pass: the
    // header and one trailing byte.
    const int headerLength = quint8(bytes[8]) | (quint8(bytes[9]) << 8);
    const int recordLength = quint8(bytes[10]) | (quint8(bytes[11]) << 8);
    // The records go over the template's last byte, its end mark.
    if (recordLength != kBalanceRecordLength || headerLength < 33 || bytes.size() != headerLength + 1 ||
        bytes[headerLength - 1] != char(0x0D)) {
        return std::nullopt;
    }
    return bytes;
}

QString badTemplateMessage() { return u"结算模板文件不正确！"_s; }

QByteArray balanceRecord(const QDate& period, const BalanceRow& row, bool* cut)
{
    // The leading space is the dBase deletion flag and marks the record as live. The period text
    // "yyyy年MM月" is 4+2+2+2 = 10 GB18030 bytes, which exactly fills its field.
    QByteArray r(" ");
    r += field(period.toString(u"yyyy年MM月"_s), 10, nullptr);
    r += field(row.chargeId, 10, cut);
    // Empty or unparseable text is written as 0.00. A parsed value is rounded to two places, so
    // 12.345 becomes 12.35, then right-justified to 14 and cut if it is longer.
    QString reading = u"0.00"_s;
    if (const auto d = shell::Decimal::parse(row.reading.trimmed())) {
        if (const auto two = d->rescaled(2, shell::Rounding::HalfAwayFromZero)) reading = two->toString();
    }
    r += field(reading.rightJustified(14, u' ', true), 14, nullptr);
    r += row.settledOn.isValid() ? field(row.settledOn.toString(u"yyyyMMdd"_s), 8, nullptr) : QByteArray(8, '\0');
    r += field(QString::number(row.settledOn.isValid() ? 1 : 0).rightJustified(4, u' '), 4, nullptr);
    return r;
}

QByteArray balanceFile(const QByteArray& checkedTemplate, const QDate& periodDate, const QList<BalanceRow>& rows,
                       int* cut)
{
    QByteArray out = checkedTemplate;
    out[0] = 3;
    out[1] = char(periodDate.year() - 1900);
    out[2] = char(periodDate.month());
    out[3] = char(periodDate.day());
    putLe32(out, 4, quint32(rows.size()));
    // Drops the template's final byte so the records take its place; the 0x1A end mark is appended
    // after them.
    out.chop(1);
    int n = 0;
    for (const BalanceRow& row : rows) {
        bool c = false;
        out += balanceRecord(periodDate, row, &c);
        if (c) ++n;
    }
    out += char(0x1A);
    if (cut) *cut = n;
    return out;
}

} // namespace exchange::dbase
