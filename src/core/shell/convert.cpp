/*
 * Small conversion helpers: hex digits to values and byte buffers, lenient integer and date
 * parsing, byte sums, little-endian writers, key filters and period labels. hexDigit underlies
 * every hex reader. hextobuf and hextobufrev share readPairs and differ only in the order they
 * copy its pairs out. parseIntText backs strtointdef2. The QByteArray overloads of sumbytes,
 * putu16le and putu32le clamp or grow the array and then call the pointer forms.
 */
#include "shell/convert.h"

#include <QList>
#include <QTimeZone>
#include <algorithm>

using namespace Qt::StringLiterals;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

namespace {

// Reads the pairs of `text` (commas removed) into `pairs`; false on a non-hex pair.
bool readPairs(const QString& text, int max, QList<quint8>& pairs)
{
    QString t = text;
    t.remove(u',');
    // The pair count is the smaller of max (a negative max counts as 0) and half the length.
    // "12,AB,3" becomes "12AB3", giving the pairs 0x12 and 0xAB; the odd last digit is ignored.
    const int n = std::min<qsizetype>(std::max(max, 0), t.size() / 2);
    pairs.clear();
    pairs.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int hi = hexDigit(t[2 * i]);
        const int lo = hexDigit(t[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        pairs.append(quint8(hi * 16 + lo));
    }
    return true;
}

} // namespace

std::optional<int> parseIntText(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool negative = false;
    // The sign is taken before the base prefix, so "-$10" gives -16.
    if (t.front() == u'-' || t.front() == u'+') {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(u"0x"_s, Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return std::nullopt;
    qint64 v = 0;
    for (QChar c : t) {
        const int d = base == 16 ? hexDigit(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0) return std::nullopt;
        v = v * base + d;
        // Checking after every digit stops the running value from growing past 32 bits, so the
        // qint64 can never overflow on long input.
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    // The negative limit is one larger, so "-2147483648" is accepted and negates to INT_MIN.
    if (base == 10 && v > (negative ? 2147483648LL : 2147483647LL)) return std::nullopt;
    // "$FFFFFFFF" gives 4294967295, which minus 2^32 is -1.
    if (base == 16 && v > 0x7FFFFFFF) v -= 0x100000000LL; // $FFFFFFFF is -1
    return int(negative ? -v : v);
}

int hextobuf(quint8* buffer, const QString& text, int max)
{
    QList<quint8> pairs;
    if (!readPairs(text, max, pairs)) return -1;
    std::copy(pairs.cbegin(), pairs.cend(), buffer);
    return int(pairs.size());
}

int hextobufrev(quint8* buffer, const QString& text, int max)
{
    QList<quint8> pairs;
    if (!readPairs(text, max, pairs)) return -1;
    std::copy(pairs.crbegin(), pairs.crend(), buffer);
    return int(pairs.size());
}

QByteArray hextobytes(const QString& text, bool* ok)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    // Unlike readPairs, commas are not removed here, so a comma makes the pair non-hex. Empty text
    // gives an empty array with ok set to true.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            if (ok) *ok = false;
            return {};
        }
        out.append(char(hi * 16 + lo));
    }
    if (ok) *ok = true;
    return out;
}

qint64 hextoint64(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    quint64 v = 0;
    // The length is checked up front, but the loop still runs so a non-hex character is also
    // caught. "FFFFFFFFFFFFFFFF" shifts into all 64 bits and reads as -1.
    bool good = t.size() <= 16;
    for (QChar c : t) {
        const int d = hexDigit(c);
        if (d < 0) {
            good = false;
            break;
        }
        v = (v << 4) | quint64(d);
    }
    if (ok) *ok = good;
    return good ? qint64(v) : 0;
}

quint8 sumbytes(const QByteArray& bytes, int first, int last)
{
    // first is raised to 0 and last lowered to the last index. For an empty array last becomes -1,
    // the loop does not run and the sum is 0.
    return sumbytes(reinterpret_cast<const quint8*>(bytes.constData()), std::max(first, 0),
                    std::min<qsizetype>(last, bytes.size() - 1));
}

quint8 sumbytes(const quint8* bytes, int first, int last)
{
    unsigned s = 0;
    for (int i = first; i <= last; ++i)
        s += bytes[i];
    // Only the low byte survives: 0x80 + 0x90 = 0x110 gives 0x10.
    return quint8(s);
}

void putu16le(QByteArray& dst, int pos, quint16 v)
{
    if (dst.size() < pos + 2) dst.resize(pos + 2);
    putu16le(reinterpret_cast<quint8*>(dst.data()) + pos, v);
}

void putu32le(QByteArray& dst, int pos, quint32 v)
{
    if (dst.size() < pos + 4) dst.resize(pos + 4);
    putu32le(reinterpret_cast<quint8*>(dst.data()) + pos, v);
}

QDateTime epoch8()
{
    return QDateTime(QDate(1970, 1, 1), QTime(8, 0, 0));
}

int strtointdef2(const QString& text, int def)
{
    return parseIntText(text).value_or(def);
}

QDateTime strtodatetimedef(const QString& text, const QDateTime& def)
{
    // simplified collapses inner runs of blanks, so "2024-1-5   8:30" matches "yyyy-M-d H:m".
    const QString t = text.trimmed().simplified();
    if (t.isEmpty()) return def;
    static const QStringList formats = {
        u"yyyy-M-d H:m:s"_s, u"yyyy-M-d H:m"_s,   u"yyyy/M/d H:m:s"_s,
        u"yyyy/M/d H:m"_s,   u"yyyy-M-dTH:m:s"_s, u"yyyyMMddHHmmss"_s,
    };
    // Date-time formats are tried before the date-only ones. A text with a time part therefore
    // keeps its time, and a bare date falls through to midnight.
    for (const QString& f : formats) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid()) return dt;
    }
    static const QStringList dateFormats = {u"yyyy-M-d"_s, u"yyyy/M/d"_s, u"yyyyMMdd"_s};
    for (const QString& f : dateFormats) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    return def;
}

bool keyDigitsOnly(QChar c)
{
    // '\b' is the backspace character, which is let through so the edit can still delete.
    return c == u'\b' || (c >= u'0' && c <= u'9');
}

bool keyDigitsDot(QChar c)
{
    return keyDigitsOnly(c) || c == u'.';
}

bool keyDigitsDotMinus(QChar c)
{
    return keyDigitsDot(c) || c == u'-';
}

QString periodmonth(int type, const QDate& date)
{
    if (!date.isValid()) return {};
    const int y = date.year();
    const int m = date.month();
    int month = 0;
    switch (type) {
    case 1:
        month = m;
        break;
    case 2:
        // Odd months label themselves and even months take the month before: April gives 03 and
        // May gives 05.
        month = (m % 2 == 1) ? m : m - 1;
        break;
    case 3:
        // Odd months move to the next month: May gives 06 and December gives 12.
        month = (m % 2 == 1) ? m + 1 : m;
        break;
    case 4:
        // Months are raised to the next multiple of 3: May is 5 + (3-2)%3 = 6, June stays 6, July
        // gives 9.
        month = m + (3 - m % 3) % 3;
        break;
    case 5:
        month = 12;
        break;
    default:
        return {};
    }
    // The year is padded to 4 digits and the month to 2, so June 2024 gives "202406".
    return u"%1%2"_s.arg(y, 4, 10, QChar(u'0')).arg(month, 2, 10, QChar(u'0'));
}
