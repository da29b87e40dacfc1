#include "db/sql.h"

#include "shell/decimal.h"

namespace sql {

QString escape(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0: out += u"\\0"; break;
        case '\n': out += u"\\n"; break;
        case '\r': out += u"\\r"; break;
        case '\\': out += u"\\\\"; break;
        case '\'': out += u"\\'"; break;
        case '"': out += u"\\\""; break;
        case 0x1a: out += u"\\Z"; break;
        default: out += c;
        }
    }
    return out;
}

QString quote(QStringView text)
{
    return QLatin1Char('\'') + escape(text) + QLatin1Char('\'');
}

QString likeLiteral(QStringView text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

QString likeContains(QStringView text)
{
    return quote(QLatin1Char('%') + likeLiteral(text) + QLatin1Char('%'));
}

bool isIdentifier(QStringView name)
{
    if (name.isEmpty() || name.size() > 64) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok) return false;
    }
    return true;
}

QString identifier(QStringView name)
{
    return isIdentifier(name) ? u'`' + name.toString() + u'`' : QString();
}

Value Value::decimal(const QString& digits)
{
    // Only a plain number: anything else is written as NULL so that it can
    // never carry SQL; callers validate amounts before they get here.
    const auto d = shell::Decimal::parse(digits);
    return d ? decimal(*d) : Value();
}

Value Value::decimal(const shell::Decimal& d)
{
    Value v;
    v.m_kind = Raw;
    v.m_text = d.toString();
    return v;
}

QString Value::toSql() const
{
    switch (m_kind) {
    case Null: return QStringLiteral("NULL");
    case Int: return QString::number(m_int);
    case UInt: return QString::number(m_uint);
    case Text: return quote(m_text);
    case Raw: return m_text;
    }
    return QStringLiteral("NULL");
}

QString format(QStringView pattern, std::initializer_list<Value> values)
{
    QString out;
    out.reserve(pattern.size() + 16 * int(values.size()));
    auto next = values.begin();
    const qsizetype n = pattern.size();
    auto copyUntil = [&](qsizetype& i, QStringView end) {
        // Copies from i up to and including `end` (or to the end of the text).
        const qsizetype at = pattern.indexOf(end, i);
        const qsizetype stop = at < 0 ? n : at + end.size();
        out += pattern.mid(i, stop - i);
        i = stop - 1;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        const QChar after = i + 1 < n ? pattern[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A quoted literal or name: copied as it stands. A backslash
            // escapes the next character in the two literal kinds only.
            out += c;
            for (++i; i < n; ++i) {
                out += pattern[i];
                if (pattern[i] == u'\\' && c != u'`' && i + 1 < n) {
                    out += pattern[++i];
                } else if (pattern[i] == c) {
                    break;
                }
            }
        } else if (c == u'#' || (c == u'-' && after == u'-' && (i + 2 >= n || pattern[i + 2].isSpace()))) {
            copyUntil(i, u"\n"); // a comment to the end of the line
        } else if (c == u'/' && after == u'*') {
            copyUntil(i, u"*/");
        } else if (c == u'?') {
            if (next == values.end()) return {}; // more placeholders than values
            out += (next++)->toSql();
        } else {
            out += c;
        }
    }
    if (next != values.end()) return {}; // more values than placeholders
    return out;
}

} // namespace sql
