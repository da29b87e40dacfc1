/*
 * Turns rows from a result set or an in-memory table into compact ListRow values for a list model,
 * reading both sources through RowSource by row, column index and text. RowConverter first binds
 * each visible column tag and each optional FillOptions field to a source column. convertOne then
 * builds one row's cell texts, codes, data, online flag and icon. convert and convertRow bind once
 * per call and fix the current time for all rows in that call.
 */
#include "shell/rowconverter.h"

#include "db/resultset.h"

#include <algorithm>
#include <cstdlib>

namespace shell {

// ---------------------------------------------------------------- sources

int ResultSetRows::rowCount() const { return m_rs.rowCount(); }
int ResultSetRows::columnIndex(QStringView name) const { return m_rs.columnIndex(name); }
bool ResultSetRows::isNull(int row, int col) const { return m_rs.isNull(row, col); }
QString ResultSetRows::text(int row, int col) const { return m_rs.text(row, col); }

int TableRows::columnIndex(QStringView name) const
{
    // Names are matched trimmed and case-insensitively; the first match wins, and -1 means none.
    const QStringView n = name.trimmed();
    for (int i = 0; i < m_names.size(); ++i)
        if (QStringView(m_names.at(i)).trimmed().compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TableRows::isNull(int row, int col) const
{
    // Rows out of range, negative columns and columns past a short row all read as NULL.
    if (row < 0 || row >= rowCount() || col < 0) return true;
    const QStringList& r = m_rows[size_t(row)];
    return col >= r.size() || r.at(col).isNull();
}

QString TableRows::text(int row, int col) const
{
    return isNull(row, col) ? QString() : m_rows[size_t(row)].at(col);
}

// ---------------------------------------------------------------- rows

ListRow::ListRow(QStringView texts, const std::vector<quint32>& ends, const std::vector<qint64>& codes)
{
    // Each count is capped at 0xFFFF because it is stored in one 16-bit header character.
    const int n = int(std::min<size_t>(ends.size(), 0xFFFF));
    const int k = int(std::min<size_t>(codes.size(), 0xFFFF));
    // Layout: the header, then each cell's end offset as two characters, then each code as four
    // characters, then the texts; with 3 cells, 1 code and 10 text characters, that is kHeader + 6
    // + 4 + 10 characters.
    m_buf.resize(kHeader + 2 * n + 4 * k + texts.size());
    QChar* p = m_buf.data();
    p[0] = QChar(char16_t(n));
    p[1] = QChar(char16_t(k));
    p += kHeader;
    for (int i = 0; i < n; ++i) {
        // End offsets past the text are cut to its length and stored low 16 bits first.
        const quint32 e = std::min<quint32>(ends[size_t(i)], quint32(texts.size()));
        *p++ = QChar(char16_t(e & 0xFFFF));
        *p++ = QChar(char16_t(e >> 16));
    }
    for (int i = 0; i < k; ++i) {
        const quint64 c = quint64(codes[size_t(i)]);
        // Codes are stored as their 64-bit two's-complement pattern, least significant 16 bits
        // first; code() reverses this.
        for (int j = 0; j < 4; ++j) *p++ = QChar(char16_t((c >> (16 * j)) & 0xFFFF));
    }
    std::copy(texts.begin(), texts.end(), p);
}

qint64 ListRow::code(int slot) const
{
    if (slot < 0 || slot >= codeCount()) return kNoCode;
    const QChar* p = m_buf.constData() + kHeader + 2 * cellCount() + 4 * slot;
    quint64 c = 0;
    for (int j = 0; j < 4; ++j) c |= quint64(p[j].unicode()) << (16 * j);
    return qint64(c);
}

ListRow ListRow::resized(int cells, int codes) const
{
    // Rebuilds the buffer from the first `cells` cells and `codes` codes, keeping data, online,
    // checked and icon.
    QString texts;
    std::vector<quint32> ends;
    for (int i = 0; i < cells; ++i) {
        texts += cell(i);
        ends.push_back(quint32(texts.size()));
    }
    std::vector<qint64> kept;
    for (int i = 0; i < codes; ++i) kept.push_back(code(i));
    ListRow r(texts, ends, kept);
    r.data = data;
    r.online = online;
    r.checked = checked;
    r.icon = icon;
    return r;
}

// ---------------------------------------------------------------- converter

struct RowConverter::Binding
{
    std::vector<int> src; // per visible column: source column, -1 none
    int data = -1, online = -1, rate = -1, icon = -1;
};

RowConverter::RowConverter(const ColumnTable& table, std::vector<int> tags, FillOptions options)
    : m_table(&table), m_tags(std::move(tags)), m_opt(std::move(options))
{
}

RowConverter::Binding RowConverter::bind(const RowSource& src) const
{
    Binding b;
    b.src.assign(m_tags.size(), -1);
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_table || !m_table->isValidIndex(m_tags[i])) continue;
        const ColumnDef& def = m_table->at(m_tags[i]);
        // Index columns are numbered rather than read, so they get no source column.
        if (!def.isIndex()) b.src[i] = src.columnIndex(def.fieldname.trimmed());
    }
    auto idx = [&src](const QString& f) { return f.isEmpty() ? -1 : src.columnIndex(f); };
    b.data = idx(m_opt.dataField);
    if (m_opt.online != OnlineRule::None) b.online = idx(m_opt.onlineField);
    b.rate = idx(m_opt.rateField);
    b.icon = idx(m_opt.iconField);
    return b;
}

ListRow RowConverter::convertOne(const RowSource& src, const Binding& b, int row, int number,
                                 qint64 nowSecs) const
{
    // Reused per thread, so converting many rows does not allocate fresh buffers each time; the
    // ListRow constructor copies the texts into its own buffer.
    static thread_local QString buf;
    static thread_local std::vector<quint32> ends;
    static thread_local std::vector<qint64> codes;
    buf.clear();
    ends.clear();
    codes.clear();

    // Rate is 100 unless the rate field holds a positive integer; it scales reading columns
    // through formatReading.
    qint64 rate = 100;
    if (b.rate >= 0 && !src.isNull(row, b.rate)) {
        qint64 r = 0;
        if (parseCellInt(src.text(row, b.rate), &r) && r > 0) rate = r;
    }
    const bool scaleReadings = m_opt.units != UnitDisplay::AsStored;

    for (size_t i = 0; i < m_tags.size(); ++i) {
        const int tag = m_tags[i];
        const ColumnDef* def = m_table && m_table->isValidIndex(tag) ? &m_table->at(tag) : nullptr;
        const int sc = b.src[i];
        if (!def) {
            // nothing to show
        } else if (def->isIndex()) {
            buf += QString::number(number);
        } else if (def->isCoded()) {
            // Every coded column pushes exactly one code, which is kNoCode when the cell is
            // missing, NULL or not an integer, so code slots follow the coded columns in order.
            qint64 code = kNoCode;
            const int kind = def->contentindex;
            if (sc >= 0 && !src.isNull(row, sc)) {
                const QString t = src.text(row, sc);
                qint64 v = 0;
                if (parseCellInt(t, &v)) {
                    code = v;
                    // Kinds up to kCodeKindLast use the built-in code texts; higher kinds look the
                    // value up in lookups and fall back to the trimmed cell text.
                    if (kind <= kCodeKindLast) {
                        buf += codetextView(kind, v);
                    } else {
                        const auto names = m_opt.lookups.constFind(kind);
                        const auto it = names != m_opt.lookups.cend() ? names->constFind(v)
                                                                      : QHash<qint64, QString>::const_iterator();
                        if (names != m_opt.lookups.cend() && it != names->cend())
                            buf += *it;
                        else
                            buf += t.trimmed();
                    }
                } else {
                    buf += t; // not a number: shown as it came, no integer kept
                }
            } else if (kind <= kCodeKindLast) {
                buf += codetextView(kind, 0); // NULL reads as the text of 0
            }
            codes.push_back(code);
        } else if (sc < 0 || src.isNull(row, sc)) {
            // empty cell
        } else if (def->type == FieldType::Date || def->type == FieldType::DateTime) {
            const QString t = src.text(row, sc);
            DbDateTime dt;
            // Text that does not parse as a date is shown as it came; a zero date leaves the cell
            // empty.
            if (!parseDbDateTime(t, &dt))
                buf += t;
            else if (!dt.isZero())
                appendDbDate(buf, dt, def->type);
        } else if ((def->reading && m_opt.units == UnitDisplay::LitresOfTons) || // a source that gives tons
                   // a column in tons among readings in meter units
                   (def->tons && (m_opt.units == UnitDisplay::Litres || m_opt.units == UnitDisplay::LitresOfTons))) {
            // Tons are shown as litres when tonsToLitres accepts the text; otherwise the raw text
            // is shown.
            const QString t = src.text(row, sc);
            qint64 v = 0;
            if (tonsToLitres(t, &v))
                buf += QString::number(v);
            else
                buf += t;
        } else if (def->reading && scaleReadings) {
            const QString t = src.text(row, sc);
            qint64 v = 0;
            if (parseCellInt(t, &v))
                buf += formatReading(v, rate, m_opt.units);
            else
                buf += t;
        } else {
            buf += src.text(row, sc);
        }
        // An end is pushed for every column, empty ones included, so cell i always belongs to tag
        // i.
        ends.push_back(quint32(buf.size()));
    }
    ListRow out(buf, ends, codes);

    if (b.data >= 0 && !src.isNull(row, b.data)) {
        qint64 v = 0;
        if (parseCellInt(src.text(row, b.data), &v)) out.data = v;
    }

    if (m_opt.online != OnlineRule::None) {
        // With a rule set, online starts at 0 and becomes 1 only for a parsed, non-zero time.
        out.online = 0;
        DbDateTime t;
        if (b.online >= 0 && !src.isNull(row, b.online) && parseDbDateTime(src.text(row, b.online), &t)
            && !t.isZero()) {
            const qint64 secs = wallSeconds(t);
            // Example for Within25Hours: a time 24 h 59 min away gives 89940 / 3600 = 24, so
            // online; 25 hours away gives 25, so offline. Because of abs, future times count too.
            if (m_opt.online == OnlineRule::Within25Hours)
                out.online = std::abs(nowSecs - secs) / 3600 < 25 ? 1 : 0;
            else
                out.online = secs > nowSecs - 1440 * 60 ? 1 : 0;
        }
    }

    if (m_opt.iconOf) {
        // An iconOf callback takes precedence over the icon field, and its result is clamped into
        // -1..0x7FFF.
        out.icon = qint16(std::clamp(m_opt.iconOf(src, row), -1, 0x7FFF));
    } else if (b.icon >= 0 && !src.isNull(row, b.icon)) {
        qint64 v = 0;
        if (parseCellInt(src.text(row, b.icon), &v) && v >= 0 && v <= 0x7FFF) out.icon = qint16(v);
    }

    return out;
}

RowBatch RowConverter::convert(const RowSource& src, int firstNumber) const
{
    RowBatch batch;
    const int n = src.rowCount();
    if (n <= 0) return batch;
    const Binding b = bind(src);
    // One current time for the whole batch, so every row is judged online against the same moment;
    // FillOptions.now, when valid, replaces it.
    const qint64 now = wallSeconds(m_opt.now.isValid() ? m_opt.now : QDateTime::currentDateTime());
    batch.rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) batch.rows.push_back(convertOne(src, b, r, firstNumber + r, now));
    return batch;
}

ListRow RowConverter::convertRow(const RowSource& src, int row, int number) const
{
    // Binds anew on each call, so converting rows one at a time repeats the column lookups.
    const Binding b = bind(src);
    const qint64 now = wallSeconds(m_opt.now.isValid() ? m_opt.now : QDateTime::currentDateTime());
    return convertOne(src, b, row, number, now);
}

} // namespace shell
