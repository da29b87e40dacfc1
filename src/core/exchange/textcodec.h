#pragma once
// Text at the CSV file edge: GB18030 (the Chinese Windows code page's superset)
// or UTF-8. Conversion goes through glibc iconv, which ships GB18030.
#include "exchange/sheettypes.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace exchange::codec {

// Checks bytes for well-formed UTF-8 as they arrive in pieces.
class Utf8Validator
{
public:
    void feed(const char* data, qsizetype len);
    // True when everything fed so far is well-formed and no sequence is left open.
    bool finish() const { return m_ok && m_need == 0; }
    bool ok() const { return m_ok; }

private:
    bool m_ok = true;
    int m_need = 0;              // continuation bytes still expected
    unsigned char m_lo = 0x80;   // allowed range of the next continuation byte
    unsigned char m_hi = 0xBF;
};

// Decodes a byte stream piece by piece; a sequence cut at a piece boundary is
// completed by the next piece. Malformed bytes become U+FFFD.
class Decoder
{
public:
    explicit Decoder(bool utf8);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void decode(const char* data, qsizetype len, QString& out);
    void finish(QString& out);   // flushes an incomplete trailing sequence

private:
    bool m_utf8;
    void* m_cd = nullptr;        // iconv_t for GB18030
    QByteArray m_pending;
    QStringDecoder m_u8dec;
};

// Encodes text for a CSV file. A character that cannot be encoded (a lone
// surrogate) is written as '?'.
class Encoder
{
public:
    explicit Encoder(CsvEncoding enc);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void encode(QStringView text, QByteArray& out);

private:
    CsvEncoding m_enc;
    void* m_cd = nullptr;
};

QByteArray encode(QStringView text, CsvEncoding enc);
QString decodeGb18030(QByteArrayView bytes);

} // namespace exchange::codec
