#pragma once
// CSV as this system writes and reads it: comma separated, CR LF line ends,
// no byte-order mark on write. A value holding a comma, a double quote or a
// line break is written in double quotes with inner quotes doubled; every
// other value is written as it is, so ordinary files look as they always did.
#include "exchange/sheettypes.h"
#include "exchange/textcodec.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace exchange::csv {

// Appends one field, quoted only when it needs to be.
void appendField(QString& line, QStringView value);

class Writer
{
public:
    Writer(QIODevice* device, CsvEncoding encoding);
    // Fields joined by commas, no comma after the last one, CR LF.
    void writeLine(const QStringList& fields);
    // Every field followed by a comma, CR LF.
    void writeRecord(const QStringList& fields);
    // Text written as it stands (line ends included by the caller).
    void writeRaw(QStringView text);
    // Pushes everything buffered to the device; false when a write failed.
    bool flush();
    bool ok() const { return m_ok; }

private:
    void maybeFlush();
    QIODevice* m_dev;
    codec::Encoder m_enc;
    QString m_buf;
    QByteArray m_bytes;
    bool m_ok = true;
};

// Reads records from an open, seekable device. The character set is detected
// first: a UTF-8 byte-order mark or bytes that are valid UTF-8 throughout mean
// UTF-8, anything else GB18030. A field that starts with a double quote is read
// as a quoted field; one whose closing quote never comes is read as plain text.
// The limits of the workbook readers hold here too: a file with a field
// longer than kMaxFieldChars, a record of more than kMaxFields fields or more
// than kMaxRecords records stops with failed() and tooLargeFile() set (a
// message for the operator, not an exhausted memory).
class Reader
{
public:
    static constexpr qsizetype kMaxFieldChars = qsizetype(1) << 20;
    static constexpr qsizetype kMaxFields = 16384;
    static constexpr qint64 kMaxRecords = 1048576;

    explicit Reader(QIODevice* device);
    // Scans the file for its character set; false when it cannot be read.
    bool prepare();
    // The next record's fields; false at the end or on a read error (see failed()).
    bool next(QStringList& fields);
    bool failed() const { return m_failed; }
    bool tooLargeFile() const { return m_tooLarge; }
    bool isUtf8() const { return m_utf8; }

private:
    bool fill();                 // decodes the next piece into m_text; false at the end
    bool more(qsizetype& p);     // makes sure m_text[p] exists, reading on when needed
    bool tooLarge();             // stops the reading: the file is beyond the limits
    QIODevice* m_dev;
    std::unique_ptr<codec::Decoder> m_dec;
    QByteArray m_chunk;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_utf8 = false;
    bool m_tooLarge = false;
    qint64 m_records = 0;
};

} // namespace exchange::csv
