/*
 * Locates, in filled HTML, the first table whose thead is followed directly by a run of uniform
 * plain rows, and splits the text into the part before the table, the table tag, the header, the
 * row texts, the rest of the table and what follows. Matching is a case-insensitive text scan
 * rather than an HTML parse. plainCellText accepts only markup-free cell text and decodes a small
 * set of entities. rowHtml rebuilds one row from the opening tags shared by the whole run.
 */
#include "printing/longtable.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// ASCII HTML white space only; other Unicode spaces count as text.
bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

qsizetype skipSpace(QStringView s, qsizetype i)
{
    while (i < s.size() && isSpace(s.at(i)))
        ++i;
    return i;
}

// Whether an element's opening tag of `name` starts at i ("<td>", "<td ...>").
bool tagAt(QStringView s, qsizetype i, QStringView name)
{
    // A character must follow the name and be '>' or white space, so "<thead" never matches as
    // "th" and a "<td" at the very end of the text is rejected.
    if (i + 1 + name.size() > s.size() || s.at(i) != u'<')
        return false;
    if (s.mid(i + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = i + 1 + name.size();
    return after < s.size() && (s.at(after) == u'>' || isSpace(s.at(after)));
}

bool closeAt(QStringView s, qsizetype i, QStringView name)
{
    // Only the exact form "</name>" matches; white space before the '>' does not.
    return i + 3 + name.size() <= s.size() && s.at(i) == u'<' && s.at(i + 1) == u'/'
           && s.mid(i + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 && s.at(i + 2 + name.size()) == u'>';
}

// The whole opening tag starting at i, or empty.
QString openingTag(QStringView s, qsizetype i)
{
    const qsizetype end = s.indexOf(u'>', i);
    return end < 0 ? QString() : s.mid(i, end - i + 1).toString();
}

bool spans(const QString& tag)
{
    // A plain substring test over the whole tag, so any attribute text containing either word
    // counts.
    return tag.contains(u"colspan"_s, Qt::CaseInsensitive) || tag.contains(u"rowspan"_s, Qt::CaseInsensitive);
}

int countTables(QStringView s)
{
    int n = 0;
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i + 1))
        if (tagAt(s, i, u"table"))
            ++n;
    return n;
}

struct Row
{
    QString open;
    QStringList cellOpen, texts;
};

// A plain row at i: "<tr ...>" then only "<td ...>text</td>" cells.
std::optional<Row> plainRow(QStringView s, qsizetype& i)
{
    // The caller's position i is written only on success, so after a failed row it still points at
    // the row's start.
    qsizetype p = skipSpace(s, i);
    if (!tagAt(s, p, u"tr"))
        return std::nullopt;
    Row r;
    r.open = openingTag(s, p);
    if (r.open.isEmpty())
        return std::nullopt;
    p += r.open.size();
    for (;;) {
        p = skipSpace(s, p);
        if (closeAt(s, p, u"tr")) {
            // 5 is the length of "</tr>".
            i = p + 5;
            return r;
        }
        if (!tagAt(s, p, u"td"))
            return std::nullopt;
        const QString open = openingTag(s, p);
        // Spanning cells are refused so that each row has exactly one text per column.
        if (open.isEmpty() || spans(open))
            return std::nullopt;
        p += open.size();
        const qsizetype end = s.indexOf(u"</td>"_s, p, Qt::CaseInsensitive);
        if (end < 0)
            return std::nullopt;
        const auto text = plainCellText(s.mid(p, end - p));
        if (!text)
            return std::nullopt;
        r.cellOpen << open;
        r.texts << *text;
        // 5 is the length of "</td>".
        p = end + 5;
    }
}

// Columns of the header's last row; -1 when a cell spans.
int headColumns(QStringView head)
{
    // Only the cells of the header's last tr define the column count, so spans in earlier header
    // rows do not matter.
    qsizetype lastRow = -1;
    for (qsizetype i = head.indexOf(u'<'); i >= 0; i = head.indexOf(u'<', i + 1))
        if (tagAt(head, i, u"tr"))
            lastRow = i;
    if (lastRow < 0)
        return 0;
    int n = 0;
    for (qsizetype i = head.indexOf(u'<', lastRow + 1); i >= 0; i = head.indexOf(u'<', i + 1)) {
        if (tagAt(head, i, u"th") || tagAt(head, i, u"td")) {
            if (spans(openingTag(head, i)))
                return -1;
            ++n;
        }
    }
    return n;
}

} // namespace

std::optional<QString> plainCellText(QStringView html)
{
    QString out;
    out.reserve(html.size());
    // Runs of white space become one space, and leading or trailing runs are dropped, because a
    // space is written only before the next character; "  a \n b " becomes "a b".
    bool space = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        QChar c = html.at(i);
        if (c == u'<' || c == u'>')
            return std::nullopt;
        if (isSpace(c)) {
            space = !out.isEmpty();
            continue;
        }
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i);
            // The ';' must come within 10 characters of the '&', so "&nbsp;" (distance 5) is
            // decoded and a stray '&' in longer text makes the cell non-plain.
            if (semi < 0 || semi - i > 10)
                return std::nullopt;
            const QStringView name = html.mid(i + 1, semi - i - 1);
            if (name == u"amp")
                c = u'&';
            else if (name == u"lt")
                c = u'<';
            else if (name == u"gt")
                c = u'>';
            else if (name == u"quot")
                c = u'"';
            else if (name == u"apos" || name == u"#39")
                c = u'\'';
            else if (name == u"nbsp")
                c = QChar(0x00A0);
            else if (name.startsWith(u'#')) {
                bool ok = false;
                const uint code = name.startsWith(u"#x") || name.startsWith(u"#X") ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
                // Zero, code points above 0xFFFF and surrogates are refused because the result
                // must fit one QChar.
                if (!ok || code == 0 || code > 0xFFFF || QChar::isSurrogate(code))
                    return std::nullopt;
                c = QChar(char16_t(code));
            } else {
                return std::nullopt;
            }
            // The loop's increment then steps past the ';'.
            i = semi;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

QString LongTable::rowHtml(const QStringList& texts) const
{
    QString s = rowOpen;
    // Missing texts become empty cells and texts beyond the column count are ignored.
    for (int c = 0; c < columns(); ++c)
        s += cellOpen.at(c) + texts.value(c) + u"</td>"_s;
    return s + u"</tr>"_s;
}

std::optional<LongTable> findLongTable(const QString& html, int minRows)
{
    const QStringView s(html);
    // Where tables open and close, once: each header then finds its table
    // and the tables before it without scanning the text again.
    QList<qsizetype> opens, closes;
    // Both lists come out in ascending order from this single forward scan, which the lower_bound
    // in before relies on.
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i + 1)) {
        if (tagAt(s, i, u"table"))
            opens << i;
        else if (closeAt(s, i, u"table"))
            closes << i;
    }
    // Counts the positions in the list that are strictly less than pos.
    const auto before = [](const QList<qsizetype>& at, qsizetype pos) {
        return qsizetype(std::lower_bound(at.cbegin(), at.cend(), pos) - at.cbegin());
    };
    qsizetype from = 0;
    for (;;) {
        const qsizetype head = s.indexOf(u"<thead"_s, from, Qt::CaseInsensitive);
        if (head < 0)
            return std::nullopt;
        // Moving from past this header lets a rejected header fall through to the next one.
        from = head + 6;
        const qsizetype headEnd = s.indexOf(u"</thead>"_s, head, Qt::CaseInsensitive);
        if (headEnd < 0)
            return std::nullopt;
        // The table the header belongs to: the last one opened before it,
        // with only white space between its tag and the header.
        const qsizetype n = before(opens, head);
        if (n == 0)
            continue;
        const qsizetype table = opens.at(n - 1);
        // A list inside another table's cell cannot be paged on its own.
        if (n - 1 != before(closes, table))
            continue;
        LongTable t;
        t.tableOpen = openingTag(s, table);
        // Anything but white space between the table tag and the header, such as a caption,
        // rejects this header.
        if (t.tableOpen.isEmpty() || skipSpace(s, table + t.tableOpen.size()) != head)
            continue;
        t.tablesBefore = int(n - 1);
        // 8 is the length of "</thead>".
        t.head = html.mid(head, headEnd + 8 - head);
        const int columns = headColumns(t.head);
        if (columns <= 0)
            continue;
        qsizetype p = skipSpace(s, headEnd + 8);
        if (tagAt(s, p, u"tbody"))
            continue; // an explicit body may hold more than rows; leave it to the layout
        std::optional<Row> first;
        qsizetype runEnd = p;
        while (true) {
            // Parsing from a copy keeps runEnd at the end of the last accepted row. The run stops
            // at the first row that is not plain, has another column count, or differs from the
            // first row's tr or td opening tags.
            qsizetype q = runEnd;
            std::optional<Row> r = plainRow(s, q);
            if (!r || r->texts.size() != columns)
                break;
            if (first && (r->open != first->open || r->cellOpen != first->cellOpen))
                break;
            if (!first) {
                first = r;
                t.rowOpen = r->open;
                t.cellOpen = r->cellOpen;
            }
            t.rows << r->texts;
            runEnd = q;
        }
        // With minRows of 0 or less an empty run is accepted, and rowOpen and cellOpen then stay
        // empty.
        if (t.rows.size() < minRows)
            continue;
        // The table's own opening tag is not in before; it is kept in tableOpen.
        t.before = html.left(table);
        const qsizetype close = s.indexOf(u"</table>"_s, runEnd, Qt::CaseInsensitive);
        // From here on, a failure ends the whole search instead of trying later headers.
        if (close < 0)
            return std::nullopt;
        t.tailRows = html.mid(runEnd, close - runEnd);
        // A table opening in the leftover rows makes the split impossible, since tailRows is meant
        // to hold only this table's remaining content.
        if (countTables(t.tailRows) > 0)
            return std::nullopt;
        // after starts with the table's own "</table>".
        t.after = html.mid(close);
        return t;
    }
}

} // namespace printing
