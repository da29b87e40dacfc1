// .xlsx reading. An input starting with "PK" is taken as a whole archive;
// anything else is cut at NUL bytes into the sheet, shared strings, styles and
// workbook parts of a stored archive, so the XML itself gets fuzzed.
#include "exchange/sheetfiles.h"
#include "exchange/sheetreader.h"
#include "fuzzcommon.h"

#include <zip.h>

namespace {

// Builds a zip in memory from at most six parts, where part i is stored as names[i]. Parts past
// the sixth are dropped, and an empty array comes back if the archive cannot be opened.
QByteArray archive(const QList<QByteArray>& parts)
{
    static const char* names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "_rels/.rels"};
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
    // The extra reference keeps the buffer source alive after zip_close, so the written archive
    // can be read back from it. The final zip_source_free releases that reference.
    zip_source_keep(mem);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
    QByteArray out;
    if (z) {
        for (qsizetype i = 0; i < parts.size() && i < 6; ++i) {
            zip_source_t* s = zip_source_buffer(z, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
            const zip_int64_t idx = zip_file_add(z, names[i], s, 0);
            // Parts are stored uncompressed. If adding a part fails, the source still belongs to
            // the caller and is freed here.
            if (idx >= 0) zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
            else zip_source_free(s);
        }
        zip_close(z);
        zip_stat_t st;
        if (zip_source_stat(mem, &st) == 0 && zip_source_open(mem) == 0) {
            out.resize(qsizetype(st.size));
            zip_source_read(mem, out.data(), st.size);
            zip_source_close(mem);
        }
    }
    zip_source_free(mem);
    zip_error_fini(&ze);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray zip = in;
    if (!in.startsWith("PK")) {
        QList<QByteArray> parts = in.split('\0');
        // Input with fewer than three NULs is padded to four parts, and the fourth becomes a
        // minimal workbook naming one sheet. For example, "a\0b" gives sheet "a", strings "b",
        // empty styles and that workbook.
        if (parts.size() < 4) {
            parts.resize(4);
            parts[3] = "<workbook><sheets><sheet r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>";
        }
        zip = archive(parts);
    }
    // Every row passed to the callback must carry exactly as many cells as columns were asked for
    // (6, then 3). Returning false at row 100,000 stops the read.
    int want = 6;
    auto onRow = [&want](qint64 row, const QStringList& cells) {
        if (cells.size() != want) __builtin_trap();
        return row < 100000;
    };
    exchange::readXlsxData(zip, 6, onRow);
    want = 3;
    // Tiny limits on XML size, string length and string count drive the reader into its limit
    // paths.
    exchange::ReadLimits small;
    small.sheetXml = 4096;
    small.stringsXml = 4096;
    small.stringChars = 64;
    small.strings = 8;
    exchange::readXlsxData(zip, 3, onRow, {}, small);

    // The file written here is the built archive, not the raw input, unless the input began with
    // "PK".
    static const QString path = fuzz::scratch("in.xlsx");
    fuzz::put(path, reinterpret_cast<const uint8_t*>(zip.constData()), size_t(zip.size()));
    QList<QStringList> rows;
    exchange::loadfiletolist(path, fuzz::columns(), 2, rows);
    return 0;
}
