/*
 * Writes and reads comma-separated text with double-quote escaping. Writer gathers escaped fields
 * in a QString, then encodes them with its CsvEncoding and writes once half a chunk has built up;
 * flush reports whether every write so far went through. Reader must first run prepare, which
 * chooses UTF-8 by BOM or by checking the whole file and then rewinds. Each next then decodes
 * further pieces into m_text as needed and takes one record, failing the read once a field, a
 * record or the file passes its limit.
 */
#include "exchange/csv.h"

namespace exchange::csv {

namespace {
// 1 MiB: the read size for large or unknown-size files, the point where next drops used text, and
// twice the writer's flush threshold.
constexpr qsizetype kChunk = 1 << 20;          // bytes read or written at a time
// A quoted field longer than a field may be is taken as unclosed and read
// again as plain text, which then stops at the same limit.
const QChar kQuote = QLatin1Char('"');
const QChar kComma = QLatin1Char(',');
const QChar kCr = QLatin1Char('\r');
const QChar kLf = QLatin1Char('\n');

// Only these four characters force quotes; leading or trailing spaces are written bare.
bool needsQuotes(QStringView v)
{
    for (const QChar c : v) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') return true;
    }
    return false;
}
} // namespace

void appendField(QString& line, QStringView value)
{
    if (!needsQuotes(value)) {
        line.append(value);
        return;
    }
    // Each quote is doubled inside the outer pair: say "hi" becomes "say ""hi""".
    line.append(kQuote);
    for (const QChar c : value) {
        if (c == kQuote) line.append(kQuote);
        line.append(c);
    }
    line.append(kQuote);
}

Writer::Writer(QIODevice* device, CsvEncoding encoding) : m_dev(device), m_enc(encoding) {}

void Writer::writeLine(const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // A separator goes before every field but the first: {"a","b"} gives a,b then CRLF.
        if (i) m_buf.append(kComma);
        appendField(m_buf, fields.at(i));
    }
    m_buf.append(QLatin1String("\r\n"));
    maybeFlush();
}

void Writer::writeRecord(const QStringList& fields)
{
    // Every field, the last one too, is followed by a comma: {"a","b"} gives a,b, then CRLF, which
    // next reads back as three fields, the last empty.
    for (const QString& f : fields) {
        appendField(m_buf, f);
        m_buf.append(kComma);
    }
    m_buf.append(QLatin1String("\r\n"));
    maybeFlush();
}

void Writer::writeRaw(QStringView text)
{
    // Appended as it stands, unquoted, so the caller supplies separators and line ends.
    m_buf.append(text);
    maybeFlush();
}

void Writer::maybeFlush()
{
    // Half a chunk, 524288 QChars, gathers before encoding and writing.
    if (m_buf.size() >= kChunk / 2) flush();
}

bool Writer::flush()
{
    if (!m_buf.isEmpty()) {
        m_bytes.clear();
        m_enc.encode(m_buf, m_bytes);
        m_buf.clear();
        // After one short write m_ok stays false and later buffers are encoded and cleared without
        // writing, so the failure shows at the final flush.
        if (m_ok && m_dev->write(m_bytes) != m_bytes.size()) m_ok = false;
    }
    return m_ok;
}

Reader::Reader(QIODevice* device) : m_dev(device) {}

bool Reader::prepare()
{
    // Detection reads the device and seeks back, so a device that cannot seek fails here with
    // m_failed set.
    if (!m_dev->seek(0)) {
        m_failed = true;
        return false;
    }
    QByteArray head = m_dev->peek(3);
    // The three UTF-8 BOM bytes settle the encoding without reading further.
    const bool bom = head.startsWith("\xEF\xBB\xBF");
    if (bom) {
        m_utf8 = true;
    }
    // Small files need no full-size buffer.
    const qint64 known = m_dev->size();
    // For example a 100-byte file reads in 4096-byte pieces, a 10 MB file or one whose size is 0
    // or unknown in 1 MiB pieces.
    const qsizetype chunk = known > 0 ? qsizetype(qBound<qint64>(4096, known + 1, kChunk)) : kChunk;
    if (!bom) {
        codec::Utf8Validator v;
        QByteArray buf(chunk, Qt::Uninitialized);
        // Without a BOM the file is fed to the validator piece by piece to its end, stopping early
        // at the first invalid piece; m_utf8 is what finish then reports.
        for (;;) {
            const qint64 n = m_dev->read(buf.data(), buf.size());
            if (n < 0) {
                m_failed = true;
                return false;
            }
            if (n == 0) break;
            v.feed(buf.constData(), n);
            if (!v.ok()) break;
        }
        m_utf8 = v.finish();
    }
    // Back to the first text byte, past the BOM, since detection moved the device.
    if (!m_dev->seek(bom ? 3 : 0)) {
        m_failed = true;
        return false;
    }
    m_dec = std::make_unique<codec::Decoder>(m_utf8);
    m_chunk.resize(chunk);
    return true;
}

bool Reader::fill()
{
    // With no decoder, prepare never ran or failed, so nothing is read.
    if (m_eof || m_failed || !m_dec) return false;
    const qint64 n = m_dev->read(m_chunk.data(), m_chunk.size());
    if (n < 0) {
        m_failed = true;
        m_eof = true;
        return false;
    }
    // At end of file the decoder's finish may still add held-back text; fill is true only when it
    // did.
    if (n == 0) {
        m_eof = true;
        const qsizetype before = m_text.size();
        m_dec->finish(m_text);
        return m_text.size() > before;
    }
    m_dec->decode(m_chunk.constData(), n, m_text);
    return true;
}

bool Reader::more(qsizetype& p)
{
    // Loops because a piece may decode to no characters; false only when p stays beyond the text
    // after end of file or a failure.
    while (p >= m_text.size()) {
        if (!fill()) return p < m_text.size();
    }
    return true;
}

bool Reader::tooLarge()
{
    // Setting m_failed makes every later next return false at once; m_tooLarge tells a limit apart
    // from a read error.
    m_tooLarge = true;
    m_failed = true;
    return false;
}

bool Reader::next(QStringList& fields)
{
    fields.clear();
    if (m_failed) return false;
    // Drop what earlier records used, so the buffer holds about one piece.
    if (m_pos > kChunk) {
        m_text.remove(0, m_pos);
        m_pos = 0;
    }
    qsizetype p = m_pos;
    if (!more(p)) return false;  // nothing left: a final line end makes no extra record

    for (;;) {
        // One field starting at p.
        QString value;
        bool quotedOk = false;
        if (m_text.at(p) == kQuote) {
            const qsizetype open = p;
            qsizetype q = p + 1;
            for (;;) {
                if (!more(q) || q - open > kMaxFieldChars) break; // unclosed
                // d and n are read again after each more, since filling appends to m_text and may
                // move its data.
                const QChar* d = m_text.constData();
                const qsizetype n = m_text.size();
                qsizetype k = q;
                while (k < n && d[k] != kQuote) ++k;
                // The closing quote is not in the buffer yet: keep what was scanned and let more
                // fetch the next piece.
                if (k >= n) {
                    value.append(QStringView(d + q, k - q));
                    q = k;
                    continue;
                }
                value.append(QStringView(d + q, k - q));
                qsizetype after = k + 1;
                // A doubled quote is one literal quote; any other character after a quote ends the
                // quoted part.
                if (more(after) && m_text.at(after) == kQuote) {
                    value.append(kQuote);
                    q = after + 1;
                    continue;
                }
                p = after;
                quotedOk = true;
                break;
            }
            // For example an unclosed "abc at end of file becomes the plain field "abc, its quote
            // kept.
            if (!quotedOk) {
                value.clear();
                p = open;  // read it again as plain text
            }
        }
        // Plain text (or what follows a closing quote) up to a comma or line end.
        for (;;) {
            // After a closing quote the text up to the delimiter is appended too, so "ab"cd reads
            // as abcd.
            if (!more(p)) break;
            const QChar* d = m_text.constData();
            const qsizetype n = m_text.size();
            qsizetype k = p;
            while (k < n) {
                const char16_t u = d[k].unicode();
                if (u == u',' || u == u'\r' || u == u'\n') break;
                ++k;
            }
            value.append(QStringView(d + p, k - p));
            p = k;
            if (value.size() > kMaxFieldChars) return tooLarge();
            if (k < n) break;
        }
        // One field past kMaxFields fails the whole read rather than cutting the record short.
        if (fields.size() >= kMaxFields) return tooLarge();
        fields.append(value);
        if (!more(p)) break;  // end of file ends the record
        const QChar c = m_text.at(p);
        ++p;
        if (c == kComma) {
            if (!more(p)) {  // a comma right at the end of the file: one more empty field
                fields.append(QString());
                break;
            }
            continue;
        }
        // CR LF and a lone CR both end a record; a lone LF ends it through the same break.
        if (c == kCr) {
            qsizetype q = p;
            if (more(q) && m_text.at(q) == kLf) p = q + 1;
        }
        break;
    }
    m_pos = p;
    // Counts each returned record; the one past kMaxRecords fails the read.
    if (!m_failed && ++m_records > kMaxRecords) return tooLarge();
    return !m_failed;
}

} // namespace exchange::csv
