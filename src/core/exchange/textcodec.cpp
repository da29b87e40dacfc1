/*
 * Converts CSV bytes to and from text. GB18030 goes through iconv with native-order UTF-16 on the
 * Qt side, and UTF-8 goes through QStringDecoder or QString::toUtf8. Utf8Validator checks streamed
 * bytes without converting them. Decoder and Encoder each open their iconv handle in the
 * constructor and close it in the destructor. Decoder holds a cut trailing sequence between decode
 * calls, and finish turns any leftover into one U+FFFD. When iconv cannot be opened, decoding
 * keeps ASCII and marks every other byte, and encoding falls back to UTF-8.
 */
#include "exchange/textcodec.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace exchange {

CsvEncoding csvEncodingFromName(QStringView name)
{
    // Hyphens and underscores are dropped as well, so "utf_8", " Utf-8 " and "UTF8" all give Utf8.
    const QString n = name.trimmed().toString().toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return n == QLatin1String("UTF8") ? CsvEncoding::Utf8 : CsvEncoding::Gb18030;
}

namespace codec {

namespace {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Matches QChar's in-memory byte order, so iconv output can be written straight into a QString's
// buffer.
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif
constexpr char16_t kReplacement = 0xFFFD;

iconv_t openIconv(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    return cd;
}
// iconv_open reports failure as (iconv_t)-1, and null is m_cd's value when no handle was ever
// opened; both mean no converter.
bool validCd(void* cd) { return cd != reinterpret_cast<void*>(iconv_t(-1)) && cd != nullptr; }
} // namespace

// State lasts across calls, so a sequence split between two pieces is finished by the next call;
// once invalid, every later byte is ignored.
void Utf8Validator::feed(const char* data, qsizetype len)
{
    if (!m_ok) return;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + len;
    while (p < end) {
        if (m_need == 0) {
            // Plain ASCII runs are by far the most common; skip them eight bytes at a time.
            while (end - p >= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                if (w & 0x8080808080808080ULL) break;
                p += 8;
            }
            if (p >= end) break;
            const unsigned char c = *p++;
            if (c < 0x80) continue;
            // Each lead byte sets how many continuation bytes follow and the range the first of
            // them may take; lead bytes 80 to C1 and F5 to FF fail at once. For example, E0 A0 80
            // passes, but E0 80 80 fails at its second byte.
            if (c >= 0xC2 && c <= 0xDF) {
                m_need = 1; m_lo = 0x80; m_hi = 0xBF;
            } else if (c == 0xE0) {
                m_need = 2; m_lo = 0xA0; m_hi = 0xBF;
            } else if (c == 0xED) {
                m_need = 2; m_lo = 0x80; m_hi = 0x9F;  // no encoded surrogates
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                m_need = 2; m_lo = 0x80; m_hi = 0xBF;
            } else if (c == 0xF0) {
                m_need = 3; m_lo = 0x90; m_hi = 0xBF;
            } else if (c >= 0xF1 && c <= 0xF3) {
                m_need = 3; m_lo = 0x80; m_hi = 0xBF;
            } else if (c == 0xF4) {
                m_need = 3; m_lo = 0x80; m_hi = 0x8F;
            } else {
                m_ok = false;
                return;
            }
        } else {
            const unsigned char c = *p++;
            if (c < m_lo || c > m_hi) {
                m_ok = false;
                return;
            }
            --m_need;
            // Only the first continuation byte has a narrowed range; the ones after it fall back
            // to 80 to BF.
            m_lo = 0x80;
            m_hi = 0xBF;
        }
    }
}

Decoder::Decoder(bool utf8) : m_utf8(utf8)
{
    if (m_utf8)
        m_u8dec = QStringDecoder(QStringDecoder::Utf8);
    else
        m_cd = openIconv(kUtf16, "GB18030");
}

Decoder::~Decoder()
{
    if (validCd(m_cd)) iconv_close(iconv_t(m_cd));
}

void Decoder::decode(const char* data, qsizetype len, QString& out)
{
    if (len <= 0) return;
    if (m_utf8) {
        out.append(m_u8dec.decode(QByteArrayView(data, len)));
        return;
    }
    if (!validCd(m_cd)) {  // no converter: keep ASCII, mark the rest
        for (qsizetype i = 0; i < len; ++i)
            out.append(uchar(data[i]) < 0x80 ? QChar(char16_t(uchar(data[i]))) : QChar(kReplacement));
        return;
    }
    const char* in = data;
    size_t inLeft = size_t(len);
    // Bytes left over from the last piece go in front of the new ones, so the input becomes
    // m_pending.
    if (!m_pending.isEmpty()) {
        m_pending.append(data, len);
        in = m_pending.constData();
        inLeft = size_t(m_pending.size());
    }
    const qsizetype start = out.size();
    // Every GB18030 byte sequence gives at most as many UTF-16 units as it has bytes.
    out.resize(start + qsizetype(inLeft) + 2);
    char* outBase = reinterpret_cast<char*>(out.data());
    char* outPtr = outBase + start * 2;
    // Counted in bytes: two for each UTF-16 unit reserved above.
    size_t outLeft = (inLeft + 2) * 2;
    char* inPtr = const_cast<char*>(in);
    while (inLeft > 0) {
        const size_t r = iconv(iconv_t(m_cd), &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1)) break;
        // An undecodable byte becomes one U+FFFD, and conversion resumes at the following byte.
        if (errno == EILSEQ) {
            const char16_t rep = kReplacement;
            std::memcpy(outPtr, &rep, 2);
            outPtr += 2;
            outLeft -= 2;
            ++inPtr;
            --inLeft;
        } else if (errno == EINVAL) {
            break;  // incomplete sequence: wait for the next piece
        } else {
            break;  // E2BIG cannot happen with the size reserved above
        }
    }
    // The string is cut back to the units actually written; unconverted bytes, empty when all
    // converted, wait in m_pending for the next piece.
    const qsizetype produced = (outPtr - outBase) / 2;
    QByteArray rest(inPtr, qsizetype(inLeft));
    out.resize(produced);
    m_pending = rest;
}

void Decoder::finish(QString& out)
{
    if (m_utf8) {
        // UTF-8 is only chosen after the whole file checked out (or carried a
        // byte-order mark), so nothing of value can be left in the decoder.
        return;
    }
    // A sequence still open at the end of input counts as one malformed character.
    if (!m_pending.isEmpty()) {
        out.append(QChar(kReplacement));
        m_pending.clear();
    }
}

Encoder::Encoder(CsvEncoding enc) : m_enc(enc)
{
    // UTF-8 needs no handle; encode tests m_enc before touching m_cd.
    if (m_enc == CsvEncoding::Gb18030) m_cd = openIconv("GB18030", kUtf16);
}

Encoder::~Encoder()
{
    if (validCd(m_cd)) iconv_close(iconv_t(m_cd));
}

void Encoder::encode(QStringView text, QByteArray& out)
{
    if (text.isEmpty()) return;
    if (m_enc == CsvEncoding::Utf8 || !validCd(m_cd)) {
        out.append(text.toUtf8());
        return;
    }
    const qsizetype start = out.size();
    // Input is counted in bytes, two per unit; four output bytes per unit plus four spare cover
    // GB18030's longest sequence of four bytes.
    size_t inLeft = size_t(text.size()) * 2;
    out.resize(start + text.size() * 4 + 4);
    char* outBase = out.data();
    char* outPtr = outBase + start;
    size_t outLeft = size_t(text.size()) * 4 + 4;
    char* inPtr = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    while (inLeft > 0) {
        const size_t r = iconv(iconv_t(m_cd), &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != size_t(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // A lone surrogate: skip the unit, write a question mark.
            *outPtr++ = '?';
            --outLeft;
            inPtr += 2;
            inLeft -= inLeft >= 2 ? 2 : inLeft;
        } else {
            break;
        }
    }
    out.resize(outPtr - outBase);
    // Resets the converter's state so the next call starts fresh.
    iconv(iconv_t(m_cd), nullptr, nullptr, nullptr, nullptr);
}

// Opens and closes an iconv handle per call; a stream of many texts should keep one Encoder
// instead.
QByteArray encode(QStringView text, CsvEncoding enc)
{
    Encoder e(enc);
    QByteArray out;
    e.encode(text, out);
    return out;
}

// Converts a complete buffer, so finish turns a cut final sequence into one U+FFFD.
QString decodeGb18030(QByteArrayView bytes)
{
    Decoder d(false);
    QString out;
    d.decode(bytes.data(), bytes.size(), out);
    d.finish(out);
    return out;
}

} // namespace codec
} // namespace exchange
