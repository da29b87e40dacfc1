/*
 * Writes a query's result as a JSON dataset file and reads such a file back. saveQueryToJson
 * streams rows from the connection into takeRow, which appends each row to a Ctx buffer and writes
 * the buffer to a QSaveFile once it reaches 1 MiB. The header is emitted lazily, because the
 * column list handed to stream starts empty. loadJson parses the whole file at once with
 * QJsonDocument.
 */
#include "exchange/jsondataset.h"

#include "db/connection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace exchange::json {

namespace {

QByteArray quoted(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[c >> 4];
                out += "0123456789abcdef"[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

struct Ctx
{
    QSaveFile* file = nullptr;
    const QStringList* columns = nullptr;
    bool headerDone = false;
    qint64 rows = 0;
    QByteArray buf;

    // Runs at most once: at the first row, or after streaming for a result with no rows.
    void header()
    {
        if (headerDone) return;
        headerDone = true;
        buf += "{\"format\":\"tarn-dataset\",\"version\":1,\"columns\":[";
        for (qsizetype i = 0; i < columns->size(); ++i) {
            if (i) buf += ',';
            buf += "{\"name\":" + quoted((*columns)[i].toUtf8()) + ",\"type\":\"string\"}";
        }
        buf += "],\"rows\":[";
    }
    bool flush()
    {
        const bool ok = file->write(buf) == buf.size();
        buf.clear();
        return ok;
    }
};

bool takeRow(void* p, char** row, unsigned long* lengths, unsigned n)
{
    auto* c = static_cast<Ctx*>(p);
    c->header();
    c->buf += c->rows ? ",\n[" : "\n[";
    for (unsigned i = 0; i < n; ++i) {
        if (i) c->buf += ',';
        // A null pointer is an SQL NULL and becomes null. Other cells are quoted using their given
        // lengths, so a zero byte inside a cell is escaped rather than ending it.
        c->buf += row[i] ? quoted(QByteArrayView(row[i], qsizetype(lengths[i]))) : QByteArray("null");
    }
    c->buf += ']';
    ++c->rows;
    // Below 1 MiB the row just stays buffered; otherwise a failed write returns false to the
    // stream.
    return c->buf.size() < (1 << 20) || c->flush();
}

} // namespace

SaveResult saveQueryToJson(db::Connection& c, const QString& sqlText, const QString& fileName)
{
    SaveResult r;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        r.error = file.errorString();
        return r;
    }
    QStringList columns;
    Ctx ctx;
    ctx.file = &file;
    ctx.columns = &columns;
    if (c.stream(sqlText, &ctx, &takeRow, &columns) != db::Status::Ok) {
        // Discards the partial file so the existing target is left as it was.
        file.cancelWriting();
        r.error = c.lastError();
        return r;
    }
    // An empty result still gets a complete document with an empty rows array.
    ctx.header();
    ctx.buf += "\n]}\n";
    if (!ctx.flush() || !file.commit()) {
        r.error = file.errorString();
        return r;
    }
    r.ok = true;
    r.rows = ctx.rows;
    return r;
}

std::optional<Dataset> loadJson(const QString& fileName, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    const QJsonObject o = doc.object();
    // Only format is checked, not version or column types. Cells that are neither strings nor null
    // read as empty text.
    if (pe.error != QJsonParseError::NoError || o.value(u"format"_s).toString() != u"tarn-dataset"_s) {
        if (error) *error = pe.error != QJsonParseError::NoError ? pe.errorString() : u"not a dataset"_s;
        return std::nullopt;
    }
    Dataset d;
    for (const QJsonValue& c : o.value(u"columns"_s).toArray()) d.columns << c.toObject().value(u"name"_s).toString();
    for (const QJsonValue& row : o.value(u"rows"_s).toArray()) {
        QList<std::optional<QString>> cells;
        for (const QJsonValue& v : row.toArray()) {
            if (v.isNull()) cells.append(std::nullopt);
            else cells.append(v.toString());
        }
        d.rows.append(cells);
    }
    return d;
}

} // namespace exchange::json
