#pragma once
// The one way values enter SQL text. Every literal placed in a statement goes
// through `sql::Value` (numbers written in decimal, texts quoted and escaped,
// NULL); names of schemas, tables and views go through `identifier`, which
// checks them and quotes them. Escaping assumes the utf8mb4 connection
// character set and a sql_mode without NO_BACKSLASH_ESCAPES, both of which
// `db::Connection` sets on every connection it opens.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace shell {
struct Decimal;
}

namespace sql {

// Escapes a text for use inside single quotes (no quotes added).
QString escape(QStringView text);
// 'text' with the content escaped.
QString quote(QStringView text);
// The content of a LIKE pattern that matches `text` literally: %, _ and the
// escape character are escaped. Still needs quote() around the whole pattern.
QString likeLiteral(QStringView text);
// quote("%" + likeLiteral(text) + "%")
QString likeContains(QStringView text);
// Letters, digits and underscore only, 1..64 characters.
bool isIdentifier(QStringView name);
// `name` back-quoted for use as a schema, table or view name; empty when it
// is not an identifier, so a caller can refuse instead of guessing.
QString identifier(QStringView name);

class Value
{
public:
    Value() = default; // NULL
    Value(std::nullptr_t) {}
    Value(int v) : m_kind(Int), m_int(v) {}
    Value(unsigned v) : m_kind(Int), m_int(v) {}
    Value(long v) : m_kind(Int), m_int(v) {}
    Value(long long v) : m_kind(Int), m_int(v) {}
    Value(unsigned long v) : m_kind(UInt), m_uint(v) {}
    Value(unsigned long long v) : m_kind(UInt), m_uint(v) {}
    Value(bool v) : m_kind(Int), m_int(v ? 1 : 0) {}
    Value(const QString& v) : m_kind(Text), m_text(v) {}
    Value(QStringView v) : m_kind(Text), m_text(v.toString()) {}
    Value(const char16_t* v) : m_kind(Text), m_text(QString::fromUtf16(v)) {}
    template <typename T>
    Value(const std::optional<T>& v)
    {
        if (v) *this = Value(*v);
    }
    // A fragment of SQL written by the program itself (a column name, now()).
    // Never pass operator input here.
    static Value verbatim(const QString& sqlText)
    {
        Value v;
        v.m_kind = Raw;
        v.m_text = sqlText;
        return v;
    }
    // A decimal number given as text (money), checked to be a plain number
    // (shell::Decimal); anything else is NULL.
    static Value decimal(const QString& digits);
    static Value decimal(const shell::Decimal& d);

    bool isNull() const { return m_kind == Null; }
    QString toSql() const;

private:
    enum Kind { Null, Int, UInt, Text, Raw };
    Kind m_kind = Null;
    qint64 m_int = 0;
    quint64 m_uint = 0;
    QString m_text;
};

// Replaces each ? outside quoted literals, quoted names and comments ("-- "
// and "#" to the end of the line, "/* */") of `pattern` by the next value.
// The pattern is the program's own text, never operator input. A count of
// values different from the count of placeholders is a fault of the
// program: the result is then empty, a statement the connection refuses
// (and the log names), never one that runs with a value missing.
QString format(QStringView pattern, std::initializer_list<Value> values);

} // namespace sql
