/*
 * Reversibly scrambles settings values into upper-case hex. cryptstr chains each code unit through
 * a random seed, the previous output byte and a cycling key. maskhex and unmaskhex XOR low bytes
 * with an eight-entry table. hexValue and appendHex are the shared hex reading and writing.
 */
#include "shell/cipher.h"

#include "shell/convert.h"

#include <QRandomGenerator>

namespace {

// One or two hex digits as a number, -1 when not hexadecimal.
int hexValue(QStringView s)
{
    int v = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return s.isEmpty() ? -1 : v;
}

void appendHex(QString& out, int byte)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    out.append(QChar(digits[(byte >> 4) & 0x0F]));
    out.append(QChar(digits[byte & 0x0F]));
}

} // namespace

QString cryptstr(const QString& text, const QString& key, bool encrypt, const QString& defaultKey, bool* ok)
{
    const QString k = key.isEmpty() ? defaultKey : key;
    if (ok) *ok = false;
    if (k.isEmpty()) return {};
    // Keys are plain ASCII; the low byte keeps every output pair two digits long.
    auto keyByte = [&k](qsizetype& idx) {
        // idx runs from 1 to size and the character before it is used, so the key repeats every
        // k.size() code units.
        idx = idx % k.size() + 1;
        return int(k[idx - 1].unicode() & 0xFF);
    };
    qsizetype idx = 0;
    QString out;
    if (encrypt) {
        int prev = int(QRandomGenerator::global()->bounded(256));
        out.reserve(2 + 2 * text.size());
        appendHex(out, prev);
        for (QChar c : text) {
            // Each output byte chains on the previous output byte, the seed for the first, so
            // equal characters yield different pairs.
            int v = int((c.unicode() + prev) % 255);
            v ^= keyByte(idx);
            appendHex(out, v);
            prev = v;
        }
        if (ok) *ok = true;
        return out;
    }
    // Decryption reads the seed from the first pair, and an empty or non-hex start fails with an
    // empty result.
    int prev = hexValue(QStringView(text).left(2));
    if (prev < 0) return {};
    out.reserve(text.size() / 2);
    for (qsizetype i = 2; i < text.size(); i += 2) {
        const int v = hexValue(QStringView(text).mid(i, 2));
        if (v < 0) return {};
        const int t = v ^ keyByte(idx);
        // Inverts (c + prev) mod 255, adding 255 back when the difference would not be positive.
        out.append(QChar(char16_t(prev < t ? t - prev : t - prev + 255)));
        prev = v;
    }
    if (ok) *ok = true;
    return out;
}

QString maskhex(const QString& text, const MaskTable& mask)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        appendHex(out, (text[i].unicode() & 0xFF) ^ mask[i % 8]);
    return out;
}

QString unmaskhex(const QString& text, const MaskTable& mask, bool* ok)
{
    QString out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int v = hexValue(QStringView(text).mid(i, 2));
        if (v < 0) {
            if (ok) *ok = false;
            return {};
        }
        out.append(QChar(char16_t(v ^ mask[(i / 2) % 8])));
    }
    if (ok) *ok = true;
    return out;
}
