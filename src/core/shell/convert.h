#pragma once
// Conversions shared by the device, card and import code: hexadecimal text to
// bytes, BCD, little-endian fields, the device time base, lenient text-to-number
// readers, the key filters of numeric edits, and the settlement-period label.
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Integer text as the settings files and edits write it: optional sign, then
// decimal digits, or hexadecimal after "$" or "0x". Hexadecimal up to
// FFFFFFFF wraps into the negative range (colours, masks). Surrounding blanks
// are ignored; anything else gives no value.
std::optional<int> parseIntText(QStringView text);

// Removes every "," and converts pairs of hex digits into `buffer`, at most
// `max` bytes and at most length/2. Returns the count, or -1 when a pair is not
// hexadecimal (the buffer content is then undefined).
// Value of one hexadecimal digit (either case), -1 for any other character.
int hexDigit(QChar c);

int hextobuf(quint8* buffer, const QString& text, int max);
// As hextobuf, but the pairs are stored last first (buffer[0] = last pair taken).
int hextobufrev(quint8* buffer, const QString& text, int max);
// length/2 bytes from pairs of hex digits; an odd last digit is ignored. Empty
// result and *ok = false when a pair is not hexadecimal.
QByteArray hextobytes(const QString& text, bool* ok = nullptr);
// Value of a hexadecimal text; empty gives 0. Sixteen digits wrap into the
// negative range like the stored 64-bit addresses do. *ok = false (result 0)
// for non-hex text or more than 16 digits.
qint64 hextoint64(const QString& text, bool* ok = nullptr);

// Sum of bytes[first..last] modulo 256: the check byte of device frames.
// Indexes outside the array are skipped.
quint8 sumbytes(const QByteArray& bytes, int first, int last);
quint8 sumbytes(const quint8* bytes, int first, int last);

inline int bcdtoint(quint8 b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}
// n in 0..99.
inline quint8 inttobcd(int n)
{
    return quint8((n % 10) + (n / 10) * 16);
}

inline void putu16le(quint8* dst, quint16 v)
{
    dst[0] = quint8(v);
    dst[1] = quint8(v >> 8);
}
inline void putu32le(quint8* dst, quint32 v)
{
    dst[0] = quint8(v);
    dst[1] = quint8(v >> 8);
    dst[2] = quint8(v >> 16);
    dst[3] = quint8(v >> 24);
}
// Writes at `pos`, growing the array when needed.
void putu16le(QByteArray& dst, int pos, quint16 v);
void putu32le(QByteArray& dst, int pos, quint32 v);

// 1970-01-01 08:00:00 local time: devices count their time stamps in seconds
// from the epoch as seen in China Standard Time.
QDateTime epoch8();

// `def` for an empty (trimmed) or unconvertible text.
int strtointdef2(const QString& text, int def);
// Accepts "yyyy-MM-dd HH:mm:ss", "yyyy/M/d H:mm:ss", with or without seconds or
// the time part; `def` for an empty or unconvertible text.
QDateTime strtodatetimedef(const QString& text, const QDateTime& def);

// Key filters of numeric edits: true when the typed character may pass.
// Backspace always passes.
bool keyDigitsOnly(QChar c);
bool keyDigitsDot(QChar c);
bool keyDigitsDotMinus(QChar c);

// "yyyyMM" of the settlement period holding `date` for a settlement type:
// 1 monthly; 2 two-monthly labelled by the odd month; 3 two-monthly labelled
// by the even month; 4 quarterly (last month of the quarter); 5 yearly ("yyyy12");
// empty for any other type or an invalid date.
QString periodmonth(int type, const QDate& date);
