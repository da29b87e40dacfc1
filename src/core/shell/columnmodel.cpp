#include "shell/columnmodel.h"

#include "db/resultset.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QMimeData>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace shell {

// ---------------------------------------------------------------- sources

int ResultSetRows::rowCount() const { return m_rs.rowCount(); }
int ResultSetRows::columnIndex(QStringView name) const { return m_rs.columnIndex(name); }
bool ResultSetRows::isNull(int row, int col) const { return m_rs.isNull(row, col); }
QString ResultSetRows::text(int row, int col) const { return m_rs.text(row, col); }

int TableRows::columnIndex(QStringView name) const
{
    const QStringView n = name.trimmed();
    for (int i = 0; i < m_names.size(); ++i)
        if (QStringView(m_names.at(i)).trimmed().compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TableRows::isNull(int row, int col) const
{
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
    const int n = int(std::min<size_t>(ends.size(), 0xFFFF));
    const int k = int(std::min<size_t>(codes.size(), 0xFFFF));
    m_buf.resize(kHeader + 2 * n + 4 * k + texts.size());
    QChar* p = m_buf.data();
    p[0] = QChar(char16_t(n));
    p[1] = QChar(char16_t(k));
    p += kHeader;
    for (int i = 0; i < n; ++i) {
        const quint32 e = std::min<quint32>(ends[size_t(i)], quint32(texts.size()));
        *p++ = QChar(char16_t(e & 0xFFFF));
        *p++ = QChar(char16_t(e >> 16));
    }
    for (int i = 0; i < k; ++i) {
        const quint64 c = quint64(codes[size_t(i)]);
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
    return r;
}

// ---------------------------------------------------------------- helpers

namespace {

QStringView trimCell(QStringView t)
{
    return !t.isEmpty() && (t.front().isSpace() || t.back().isSpace()) ? t.trimmed() : t;
}

struct DbDateTime
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool hasTime = false;
};

int digits(QStringView t, qsizetype pos, int n, bool* ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = t[pos + i];
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Database date texts: "YYYY-MM-DD" optionally followed by " hh:mm[:ss[.ffffff]]".
bool parseDbDateTime(QStringView t, DbDateTime* out)
{
    t = trimCell(t);
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return false;
    bool ok = true;
    DbDateTime r;
    r.y = digits(t, 0, 4, &ok);
    r.mo = digits(t, 5, 2, &ok);
    r.d = digits(t, 8, 2, &ok);
    if (!ok) return false;
    if (t.size() > 10) {
        if ((t[10] != u' ' && t[10] != u'T') || t.size() < 16 || t[13] != u':') return false;
        r.h = digits(t, 11, 2, &ok);
        r.mi = digits(t, 14, 2, &ok);
        if (t.size() >= 19) {
            if (t[16] != u':') return false;
            r.s = digits(t, 17, 2, &ok);
        }
        if (!ok) return false;
        r.hasTime = true;
    }
    *out = r;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved:
// both the row's time and "now" are wall-clock times of the same place).
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

qint64 wallSeconds(const DbDateTime& t)
{
    return daysFromCivil(t.y, t.mo, t.d) * 86400 + t.h * 3600 + t.mi * 60 + t.s;
}

qint64 wallSeconds(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return daysFromCivil(d.year(), d.month(), d.day()) * 86400 + tm.msecsSinceStartOfDay() / 1000;
}

void appendDigits(QString& out, int v, int width)
{
    char16_t d[10];
    int n = 0;
    do {
        d[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 10);
    for (int i = n; i < width; ++i) out.append(u'0');
    while (n > 0) out.append(QChar(d[--n]));
}

void appendDate(QString& out, const DbDateTime& t, FieldType type)
{
    appendDigits(out, t.y, 4);
    out.append(u'-');
    appendDigits(out, t.mo, 2);
    out.append(u'-');
    appendDigits(out, t.d, 2);
    if (type == FieldType::DateTime) {
        out.append(u' ');
        appendDigits(out, t.h, 2);
        out.append(u':');
        appendDigits(out, t.mi, 2);
        out.append(u':');
        appendDigits(out, t.s, 2);
    }
}

bool isZeroDate(const DbDateTime& t) { return t.y == 0 && t.mo == 0 && t.d == 0; }

// Plain decimal texts ("-12", "3.50"), by far the most common cells, without
// the general number parser. False for anything else.
bool plainDecimal(QStringView t, qint64* mantissa, int* fracDigits)
{
    qsizetype i = 0;
    const bool neg = !t.isEmpty() && t[0] == u'-';
    if (neg) ++i;
    qint64 m = 0;
    int digitsSeen = 0, frac = 0;
    bool dot = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (++digitsSeen > 18) return false;
            m = m * 10 + (c - u'0');
            if (dot) ++frac;
        } else if (c == u'.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digitsSeen == 0) return false;
    *mantissa = neg ? -m : m;
    *fracDigits = frac;
    return true;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Whole number of a cell text; decimals are rounded.
bool parseInt(QStringView t, qint64* v)
{
    t = trimCell(t);
    qint64 m = 0;
    int frac = 0;
    if (plainDecimal(t, &m, &frac) && frac == 0) {
        *v = m;
        return true;
    }
    bool ok = false;
    *v = t.toLongLong(&ok);
    if (ok) return true;
    const qulonglong u = t.toULongLong(&ok); // 64-bit addresses above the signed range
    if (ok) {
        *v = qint64(u);
        return true;
    }
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18) {
        *v = std::llround(d);
        return true;
    }
    return false;
}

bool parseReal(QStringView t, double* v)
{
    t = trimCell(t);
    qint64 m = 0;
    int frac = 0;
    if (plainDecimal(t, &m, &frac)) {
        // Both operands are exact below 2^53, so the quotient is correctly rounded.
        if (m > -(qint64(1) << 53) && m < (qint64(1) << 53)) {
            *v = double(m) / kPow10[frac];
            return true;
        }
    }
    bool ok = false;
    *v = t.toDouble(&ok);
    return ok && std::isfinite(*v);
}

int decimalsForRate(qint64 rate)
{
    int d = 0;
    qint64 p = 1;
    while (p < rate && d < 6) {
        p *= 10;
        ++d;
    }
    return d;
}

__extension__ using Int128 = __int128;

// value * mul / div rounded half away from zero, without overflow.
qint64 scaleRound(qint64 value, qint64 mul, qint64 div)
{
    const Int128 n = Int128(value) * mul;
    Int128 q = n / div;
    const Int128 r = n % div;
    if (r != 0 && (r < 0 ? -r : r) * 2 >= div) q += n < 0 ? -1 : 1;
    return qint64(q);
}

double readingValue(qint64 value, qint64 rate, UnitDisplay units)
{
    switch (units) {
    case UnitDisplay::Tons:
        return double(value) / double(rate);
    case UnitDisplay::Litres:
        return double(value) * 1000.0 / double(rate);
    case UnitDisplay::AsStored:
    case UnitDisplay::LitresOfTons:
        break;
    }
    return double(value);
}

std::vector<int> codeSlots(const ColumnTable* table, const std::vector<int>& tags)
{
    std::vector<int> slots(tags.size(), -1);
    int n = 0;
    for (size_t i = 0; i < tags.size(); ++i)
        if (table && table->isValidIndex(tags[i]) && table->at(tags[i]).isCoded()) slots[i] = n++;
    return slots;
}

} // namespace

bool tonsToLitres(QStringView tons, qint64* litres)
{
    qint64 m = 0;
    int frac = 0;
    if (!plainDecimal(trimCell(tons), &m, &frac)) return false;
    qint64 div = 1;
    for (int i = 0; i < frac; ++i) div *= 10;
    *litres = scaleRound(m, 1000, div);
    return true;
}

QString formatReading(qint64 value, qint64 rate, UnitDisplay units)
{
    if (rate <= 0) rate = 100;
    switch (units) {
    case UnitDisplay::AsStored:
    case UnitDisplay::LitresOfTons:
        return QString::number(value);
    case UnitDisplay::Litres:
        return QString::number(scaleRound(value, 1000, rate));
    case UnitDisplay::Tons:
        break;
    }
    const int dec = decimalsForRate(rate);
    qint64 pow10 = 1;
    for (int i = 0; i < dec; ++i) pow10 *= 10;
    const qint64 scaled = scaleRound(value, pow10, rate);
    if (dec == 0) return QString::number(scaled);
    const quint64 mag = scaled < 0 ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString s = scaled < 0 ? QStringLiteral("-") : QString();
    s += QString::number(mag / quint64(pow10));
    s += u'.';
    s += QString::number(mag % quint64(pow10)).rightJustified(dec, u'0');
    return s;
}

QString formatDbDate(QStringView text, FieldType type)
{
    DbDateTime t;
    if (!parseDbDateTime(text, &t)) return text.toString();
    if (isZeroDate(t)) return {};
    QString out;
    appendDate(out, t, type);
    return out;
}

// ---------------------------------------------------------------- converter

struct RowConverter::Binding
{
    std::vector<int> src; // per visible column: source column, -1 none
    int data = -1, online = -1, rate = -1, ton = -1, lastTon = -1;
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
        if (!def.isIndex()) b.src[i] = src.columnIndex(def.fieldname.trimmed());
    }
    auto idx = [&src](const QString& f) { return f.isEmpty() ? -1 : src.columnIndex(f); };
    b.data = idx(m_opt.dataField);
    if (m_opt.online != OnlineRule::None) b.online = idx(m_opt.onlineField);
    b.rate = idx(m_opt.rateField);
    b.ton = idx(m_opt.tonField);
    b.lastTon = idx(m_opt.lastTonField);
    return b;
}

ListRow RowConverter::convertOne(const RowSource& src, const Binding& b, int row, int number,
                                 qint64 nowSecs, PageSums* sums) const
{
    static thread_local QString buf;
    static thread_local std::vector<quint32> ends;
    static thread_local std::vector<qint64> codes;
    buf.clear();
    ends.clear();
    codes.clear();

    qint64 rate = 100;
    if (b.rate >= 0 && !src.isNull(row, b.rate)) {
        qint64 r = 0;
        if (parseInt(src.text(row, b.rate), &r) && r > 0) rate = r;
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
            qint64 code = kNoCode;
            const int kind = def->contentindex;
            if (sc >= 0 && !src.isNull(row, sc)) {
                const QString t = src.text(row, sc);
                qint64 v = 0;
                if (parseInt(t, &v)) {
                    code = v;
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
            if (!parseDbDateTime(t, &dt))
                buf += t;
            else if (!isZeroDate(dt))
                appendDate(buf, dt, def->type);
        } else if (def->reading && m_opt.units == UnitDisplay::LitresOfTons) {
            const QString t = src.text(row, sc);
            qint64 v = 0;
            if (tonsToLitres(t, &v))
                buf += QString::number(v);
            else
                buf += t;
        } else if (def->reading && scaleReadings) {
            const QString t = src.text(row, sc);
            qint64 v = 0;
            if (parseInt(t, &v))
                buf += formatReading(v, rate, m_opt.units);
            else
                buf += t;
        } else {
            buf += src.text(row, sc);
        }
        ends.push_back(quint32(buf.size()));
    }
    ListRow out(buf, ends, codes);

    if (b.data >= 0 && !src.isNull(row, b.data)) {
        qint64 v = 0;
        if (parseInt(src.text(row, b.data), &v)) out.data = v;
    }

    if (m_opt.online != OnlineRule::None) {
        out.online = 0;
        DbDateTime t;
        if (b.online >= 0 && !src.isNull(row, b.online) && parseDbDateTime(src.text(row, b.online), &t)
            && !isZeroDate(t)) {
            const qint64 secs = wallSeconds(t);
            if (m_opt.online == OnlineRule::Within25Hours)
                out.online = std::abs(nowSecs - secs) / 3600 < 25 ? 1 : 0;
            else
                out.online = secs > nowSecs - 1440 * 60 ? 1 : 0;
        }
    }

    if (sums) {
        auto add = [&](int col, double* acc) {
            if (col < 0 || src.isNull(row, col)) return;
            const QString t = src.text(row, col);
            if (m_opt.units == UnitDisplay::LitresOfTons) {
                qint64 v = 0;
                if (tonsToLitres(t, &v)) *acc += double(v);
            } else if (scaleReadings) {
                qint64 v = 0;
                if (parseInt(t, &v)) *acc += readingValue(v, rate, m_opt.units);
            } else {
                double v = 0;
                if (parseReal(t, &v)) *acc += v;
            }
        };
        add(b.ton, &sums->ton);
        add(b.lastTon, &sums->lastTon);
    }
    return out;
}

RowBatch RowConverter::convert(const RowSource& src, int firstNumber) const
{
    RowBatch batch;
    const int n = src.rowCount();
    if (n <= 0) return batch;
    const Binding b = bind(src);
    const qint64 now = wallSeconds(m_opt.now.isValid() ? m_opt.now : QDateTime::currentDateTime());
    batch.rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) batch.rows.push_back(convertOne(src, b, r, firstNumber + r, now, &batch.sums));
    return batch;
}

ListRow RowConverter::convertRow(const RowSource& src, int row, int number) const
{
    const Binding b = bind(src);
    const qint64 now = wallSeconds(m_opt.now.isValid() ? m_opt.now : QDateTime::currentDateTime());
    return convertOne(src, b, row, number, now, nullptr);
}

// ---------------------------------------------------------------- model

ColumnTableModel::ColumnTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ColumnTableModel::setColumns(const ColumnTable& table, std::vector<int> tags, bool litreTitles)
{
    beginResetModel();
    m_table = &table;
    m_tags.clear();
    for (int t : tags)
        if (table.isValidIndex(t)) m_tags.push_back(t);
    m_codeSlot = codeSlots(m_table, m_tags);
    m_litres = litreTitles;
    m_rows = {};
    endResetModel();
}

int ColumnTableModel::codeCount() const
{
    return int(std::count_if(m_codeSlot.begin(), m_codeSlot.end(), [](int s) { return s >= 0; }));
}

void ColumnTableModel::setLitreTitles(bool litres)
{
    if (m_litres == litres) return;
    m_litres = litres;
    if (!m_tags.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_tags.size()) - 1);
}

int ColumnTableModel::tagOf(int column) const
{
    return column >= 0 && column < int(m_tags.size()) ? m_tags[size_t(column)] : -1;
}

int ColumnTableModel::columnOfTag(int tag) const
{
    const auto it = std::find(m_tags.begin(), m_tags.end(), tag);
    return it == m_tags.end() ? -1 : int(it - m_tags.begin());
}

int ColumnTableModel::columnOfField(QStringView field) const
{
    return m_table ? columnOfTag(m_table->indexOf(field)) : -1;
}

const ColumnDef* ColumnTableModel::columnDef(int column) const
{
    const int tag = tagOf(column);
    return tag >= 0 && m_table ? &m_table->at(tag) : nullptr;
}

RowConverter ColumnTableModel::converter(FillOptions options) const
{
    if (!m_table) return RowConverter();
    return RowConverter(*m_table, m_tags, std::move(options));
}

void ColumnTableModel::clear()
{
    beginResetModel();
    m_rows = {};
    endResetModel();
}

void ColumnTableModel::appendRows(std::vector<ListRow>&& rows)
{
    if (rows.empty()) return;
    // A row converted for other columns (a stale page) must never index past its cells.
    const int cols = int(m_tags.size());
    const int codes = codeCount();
    for (ListRow& r : rows)
        if (r.cellCount() != cols || r.codeCount() != codes) r = r.resized(cols, codes);
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        m_rows.reserve(m_rows.size() + rows.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    }
    endInsertRows();
    rows.clear();
}

PageSums ColumnTableModel::appendFrom(const RowSource& src, const FillOptions& options)
{
    RowBatch b = converter(options).convert(src, rowCount() + 1);
    appendRows(std::move(b.rows));
    return b.sums;
}

int ColumnTableModel::fillFrom(const RowSource& src, const FillOptions& options)
{
    clear();
    appendFrom(src, options);
    return rowCount();
}

bool ColumnTableModel::refreshRow(int row, const RowSource& src, int srcRow, const FillOptions& options)
{
    if (row < 0 || row >= rowCount() || srcRow < 0 || srcRow >= src.rowCount()) return false;
    // The running number stays the row's own.
    int number = row + 1;
    if (const int c = columnOfField(u"index"); c >= 0) {
        bool ok = false;
        const int n = m_rows[size_t(row)].cell(c).toInt(&ok);
        if (ok) number = n;
    }
    replaceRow(row, converter(options).convertRow(src, srcRow, number));
    return true;
}

void ColumnTableModel::replaceRow(int row, ListRow&& value)
{
    if (row < 0 || row >= rowCount()) return;
    ListRow& r = m_rows[size_t(row)];
    const bool checked = r.checked;
    r = std::move(value);
    r.checked = checked;
    if (r.cellCount() != columnCount() || r.codeCount() != codeCount()) r = r.resized(columnCount(), codeCount());
    if (!m_tags.empty()) Q_EMIT dataChanged(index(row, 0), index(row, int(m_tags.size()) - 1));
}

void ColumnTableModel::removeRowsAt(std::vector<int> rows)
{
    std::erase_if(rows, [this](int r) { return r < 0 || r >= rowCount(); });
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Contiguous runs, removed from the last so earlier positions stay valid.
    std::vector<std::pair<int, int>> runs;
    for (int r : rows) {
        if (!runs.empty() && runs.back().second + 1 == r)
            runs.back().second = r;
        else
            runs.emplace_back(r, r);
    }
    if (runs.size() > 64) {
        // Many scattered rows: one pass instead of one vector shift per run.
        beginResetModel();
        std::vector<char> drop(m_rows.size(), 0);
        for (int r : rows) drop[size_t(r)] = 1;
        size_t w = 0;
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!drop[i]) m_rows[w++] = std::move(m_rows[i]);
        m_rows.resize(w);
        endResetModel();
        return;
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_rows.erase(m_rows.begin() + it->first, m_rows.begin() + it->second + 1);
        endRemoveRows();
    }
}

QString ColumnTableModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return m_rows[size_t(row)].cell(column).toString();
}

qint64 ColumnTableModel::codeValue(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return kNoCode;
    const int slot = codeSlot(column);
    return slot >= 0 ? m_rows[size_t(row)].code(slot) : kNoCode;
}

int ColumnTableModel::findRowData(qint64 data) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].data == data) return int(i);
    return -1;
}

QString ColumnTableModel::iconTip(int row) const
{
    if (row < 0 || row >= rowCount()) return {};
    QStringList parts;
    for (int c = 1; c <= 3 && c < columnCount(); ++c) parts << text(row, c);
    return parts.join(u' ');
}

// ---- check boxes

void ColumnTableModel::setCheckable(bool on)
{
    if (m_checkable == on) return;
    m_checkable = on;
    if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void ColumnTableModel::setChecked(int row, bool on)
{
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].checked == on) return;
    m_rows[size_t(row)].checked = on;
    const QModelIndex i = index(row, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void ColumnTableModel::setAllChecked(bool on)
{
    for (ListRow& r : m_rows) r.checked = on;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ColumnTableModel::invertAll()
{
    for (ListRow& r : m_rows) r.checked = !r.checked;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ColumnTableModel::setRowsChecked(const std::vector<int>& rows, bool on)
{
    for (int r : rows) setChecked(r, on);
}

void ColumnTableModel::invertRows(const std::vector<int>& rows)
{
    std::vector<int> u = rows;
    std::sort(u.begin(), u.end());
    u.erase(std::unique(u.begin(), u.end()), u.end());
    for (int r : u)
        if (r >= 0 && r < rowCount()) setChecked(r, !m_rows[size_t(r)].checked);
}

std::vector<int> ColumnTableModel::checkedRows() const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].checked) out.push_back(int(i));
    return out;
}

std::vector<qint64> ColumnTableModel::checkedData() const
{
    std::vector<qint64> out;
    for (const ListRow& r : m_rows)
        if (r.checked) out.push_back(r.data);
    return out;
}

void ColumnTableModel::setOnlineDecorations(QVariant offline, QVariant online)
{
    m_offlineDecoration = std::move(offline);
    m_onlineDecoration = std::move(online);
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// ---- sorting

ColumnTableModel::SortKind ColumnTableModel::sortKind(int column) const
{
    const ColumnDef* def = columnDef(column);
    if (!def) return SortKind::Text;
    if (def->isIndex()) return SortKind::Integer;
    if (def->contentindex >= 1 && def->contentindex <= kCodeKindLast)
        return m_codedByText ? SortKind::Text : SortKind::Coded;
    if (def->isCoded()) return SortKind::Text; // resolved names
    if (def->reading) return SortKind::Real;
    switch (def->type) {
    case FieldType::Integer:
        return SortKind::Integer;
    case FieldType::Real:
        return SortKind::Real;
    case FieldType::Date:
    case FieldType::DateTime:
        return SortKind::Date;
    default:
        return SortKind::Text;
    }
}

namespace {

// Numbers first (an empty cell counts as 0), texts that are no number after them.
struct NumKey
{
    quint8 cls;
    double v;
};
struct IntKey
{
    quint8 cls;
    qint64 v;
};

template <typename Key, typename Less>
void sortOrder(std::vector<int>& order, const std::vector<Key>& keys, bool descending, Less less)
{
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
}

// "yyyy-MM-dd hh:mm:ss" as the number yyyyMMddhhmmss; -1 for an empty cell.
qint64 dateKey(QStringView t)
{
    if (t.isEmpty()) return -1;
    qint64 v = 0;
    int n = 0;
    for (QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            v = v * 10 + (c.unicode() - u'0');
            ++n;
        }
    }
    while (n < 14) { // a date alone sorts as its midnight
        v *= 10;
        ++n;
    }
    return v;
}

} // namespace

void ColumnTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount() || rowCount() < 2) return;
    const bool desc = order == Qt::DescendingOrder;
    const size_t n = m_rows.size();
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);

    switch (sortKind(column)) {
    case SortKind::Integer: {
        std::vector<IntKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const QStringView t = trimCell(m_rows[i].cell(column));
            qint64 v = 0;
            keys[i] = t.isEmpty() ? IntKey{0, 0} : parseInt(t, &v) ? IntKey{0, v} : IntKey{1, 0};
        }
        sortOrder(perm, keys, desc, [](const IntKey& a, const IntKey& b) {
            return a.cls != b.cls ? a.cls < b.cls : a.v < b.v;
        });
        break;
    }
    case SortKind::Real: {
        std::vector<NumKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const QStringView t = trimCell(m_rows[i].cell(column));
            double v = 0;
            keys[i] = t.isEmpty() ? NumKey{0, 0} : parseReal(t, &v) ? NumKey{0, v} : NumKey{1, 0};
        }
        sortOrder(perm, keys, desc, [](const NumKey& a, const NumKey& b) {
            return a.cls != b.cls ? a.cls < b.cls : a.v < b.v;
        });
        break;
    }
    case SortKind::Date: {
        std::vector<qint64> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = dateKey(m_rows[i].cell(column));
        sortOrder(perm, keys, desc, std::less<qint64>());
        break;
    }
    case SortKind::Coded: {
        const int slot = codeSlot(column);
        std::vector<qint64> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const qint64 c = slot >= 0 ? m_rows[i].code(slot) : kNoCode;
            keys[i] = c == kNoCode ? 0 : c; // NULL shows the text of 0 and sorts with it
        }
        sortOrder(perm, keys, desc, std::less<qint64>());
        break;
    }
    case SortKind::Text: {
        QCollator coll{QLocale()};
        coll.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (size_t i = 0; i < n; ++i) keys.push_back(coll.sortKey(m_rows[i].cell(column).toString()));
        sortOrder(perm, keys, desc,
                  [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; });
        break;
    }
    }
    applyPermutation(perm);
}

void ColumnTableModel::applyPermutation(const std::vector<int>& order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPos(order.size());
    for (size_t k = 0; k < order.size(); ++k) newPos[size_t(order[k])] = int(k);

    std::vector<ListRow> sorted;
    sorted.reserve(m_rows.size());
    for (int old : order) sorted.push_back(std::move(m_rows[size_t(old)]));
    m_rows = std::move(sorted);

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to << (i.isValid() ? index(newPos[size_t(i.row())], i.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- QAbstractItemModel

int ColumnTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ColumnTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tags.size());
}

QVariant ColumnTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ListRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.cell(index.column()).toString();
    case Qt::CheckStateRole:
        if (m_checkable && index.column() == 0) return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        return m_iconTips ? iconTip(index.row()) : QString::number(index.row() + 1);
    case Qt::DecorationRole:
        if (index.column() != 0 || r.online < 0) return {};
        return r.online ? m_onlineDecoration : m_offlineDecoration;
    case RowDataRole:
        return QVariant::fromValue(r.data);
    case CodeValueRole: {
        const qint64 c = codeValue(index.row(), index.column());
        return c == kNoCode ? QVariant() : QVariant::fromValue(c);
    }
    case OnlineRole:
        return r.online < 0 ? QVariant() : QVariant(int(r.online));
    default:
        return {};
    }
}

bool ColumnTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant ColumnTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnDef* def = columnDef(section);
    if (!def) return {};
    switch (role) {
    case Qt::DisplayRole:
        return def->titleFor(m_litres);
    case ColumnTagRole:
        return tagOf(section);
    case FieldNameRole:
        return def->fieldname.toString();
    default:
        return {};
    }
}

Qt::ItemFlags ColumnTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    if (m_checkable && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QString ColumnTableModel::rowDataMimeType() { return QStringLiteral("application/x-tarn-rowdata"); }

QStringList ColumnTableModel::mimeTypes() const
{
    QStringList types{rowDataMimeType()};
    if (!m_dragMime.isEmpty()) types << m_dragMime;
    return types;
}

QMimeData* ColumnTableModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.model() == this) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray payload;
    for (int r : rows) payload += QByteArray::number(rowData(r)) + '\n';
    auto* mime = new QMimeData;
    mime->setData(rowDataMimeType(), payload);
    if (!m_dragMime.isEmpty()) {
        // In multi-select mode only ticked rows travel: with none ticked the
        // drop gets an empty list and says that no customer is chosen.
        QByteArray ids;
        if (m_checkable) {
            for (qint64 d : checkedData()) ids += QByteArray::number(d) + '\n';
        }
        mime->setData(m_dragMime, m_checkable ? ids : payload);
    }
    return mime;
}

} // namespace shell
