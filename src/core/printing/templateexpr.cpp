/*
 * Turns template text into the Node tree declared in templateexpr.h, and the expression of each
 * tag into an Expr tree. parseNodes walks the text and splits it at "{{ … }}" tags. It recurses
 * once per {{#each}} or {{#if}} section, and every level shares one position that moves past each
 * tag it reads, so a nested call returns exactly where its section closed. Each value tag and each
 * #if condition goes to ExprParser, a recursive-descent parser with one function per precedence
 * level. A failure sets a message through the error pointer and returns false or null.
 */
#include "printing/templateexpr.h"

#include "printing/template.h"
#include "shell/decimal.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace printing::detail {

namespace {

// Parses one expression from a view of the tag text; m_pos advances through it, and each parsing
// function leaves it just past what it consumed. The view does not own the text, which must stay
// alive while parsing.
class ExprParser
{
public:
    explicit ExprParser(QStringView s) : m_s(s) {}
    // Fails unless the whole text is one expression: "1 2" parses 1, then the leftover "2" gives
    // the 无法识别 error. When parse itself fails, the error it set is kept.
    std::unique_ptr<Expr> parseAll(QString* error)
    {
        auto e = parse(error);
        skip();
        if (e && m_pos < m_s.size()) {
            *error = u"表达式无法识别: "_s + m_s.toString();
            return nullptr;
        }
        return e;
    }

private:
    void skip()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    // Dots count as identifier characters, so "ADOMaster.name" is read as a single field name.
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

    // Operators, loosest first: & (joins text), comparisons (= <> < > <= >=,
    // giving 1 or 0), + -, * / (exact decimals).
    std::unique_ptr<Expr> parse(QString* error) { return binary(0, error); }

    // The operator of `level` at the current position, or empty.
    QString operatorAt(int level) const
    {
        if (m_pos >= m_s.size())
            return {};
        const QChar c = m_s.at(m_pos);
        const QChar next = m_pos + 1 < m_s.size() ? m_s.at(m_pos + 1) : QChar();
        switch (level) {
        case 0: return c == u'&' ? u"&"_s : QString();
        case 1:
            // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
            if (c == u'<' && (next == u'>' || next == u'='))
                return QString(c) + next;
            if (c == u'>' && next == u'=')
                return u">="_s;
            // "<name>" is a variable, not a comparison.
            if (c == u'<' && (next.isLetter() || next == u'_'))
                return {};
            // Any other =, < or > is a one-character comparison. Because "a<b" yields no operator,
            // the loop in binary stops and parseAll rejects the rest, while "a < b" works.
            return (c == u'=' || c == u'<' || c == u'>') ? QString(c) : QString();
        case 2: return (c == u'+' || c == u'-') ? QString(c) : QString();
        case 3: return (c == u'*' || c == u'/') ? QString(c) : QString();
        default: return {};
        }
    }

    // Parses the operators of `level` and all tighter levels, left to right: "8 - 3 - 2" becomes
    // (8 - 3) - 2 = 3. Level 4 is an operand.
    std::unique_ptr<Expr> binary(int level, QString* error)
    {
        if (level == 4)
            return unary(error);
        auto left = binary(level + 1, error);
        while (left) {
            skip();
            const QString op = operatorAt(level);
            if (op.isEmpty())
                break;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Binary;
            e->text = op;
            // The operator is consumed only once it is recognised, so a loop that stops leaves the
            // position at the unknown character for parseAll to reject.
            m_pos += op.size();
            auto right = binary(level + 1, error);
            if (!right)
                return nullptr;
            e->args.push_back(std::move(left));
            e->args.push_back(std::move(right));
            left = std::move(e);
        }
        return left;
    }

    std::unique_ptr<Expr> unary(QString* error)
    {
        skip();
        // A leading minus negates the operand that follows and may repeat: "2 - -3" is 2 minus
        // (negated 3), giving 5.
        if (m_pos < m_s.size() && m_s.at(m_pos) == u'-') {
            ++m_pos;
            auto inner = unary(error);
            if (!inner)
                return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Negate;
            e->args.push_back(std::move(inner));
            return e;
        }
        // A parenthesised expression starts again at the loosest level and must end in ")".
        if (m_pos < m_s.size() && m_s.at(m_pos) == u'(') {
            ++m_pos;
            auto e = parse(error);
            if (!e)
                return nullptr;
            skip();
            if (m_pos >= m_s.size() || m_s.at(m_pos) != u')') {
                *error = u"缺少右括号: "_s + m_s.toString();
                return nullptr;
            }
            ++m_pos;
            return e;
        }
        return primary(error);
    }

    std::unique_ptr<Expr> primary(QString* error)
    {
        skip();
        if (m_pos >= m_s.size()) {
            *error = u"表达式为空"_s;
            return nullptr;
        }
        auto e = std::make_unique<Expr>();
        const QChar c = m_s.at(m_pos);
        if (c == u'\'') {
            // Single-quoted text; '' stands for one quote.
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    *error = u"文字缺少结束引号: "_s + m_s.toString();
                    return nullptr;
                }
                // Inside text, '' becomes one quote and a lone quote ends the literal: 'it''s'
                // reads as it's.
                if (m_s.at(m_pos) == u'\'') {
                    if (m_pos + 1 < m_s.size() && m_s.at(m_pos + 1) == u'\'') {
                        e->text += u'\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                e->text += m_s.at(m_pos++);
            }
            return e;
        }
        // Numbers start with a digit and run over digits and dots, and the run must then parse as
        // a decimal, so "1.2.3" is refused.
        if (c.isDigit()) {
            const qsizetype start = m_pos++;
            while (m_pos < m_s.size() && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == u'.'))
                ++m_pos;
            e->text = m_s.mid(start, m_pos - start).toString();
            if (!shell::Decimal::parse(e->text, shell::DecimalText::Loose)) {
                *error = u"数字无法识别: "_s + e->text;
                return nullptr;
            }
            return e;
        }
        // Everything up to and including the next ">" is one variable name, kept with its
        // brackets, such as "<currentindex>"; the name is checked only during evaluation.
        if (c == u'<') {
            const qsizetype end = m_s.indexOf(u'>', m_pos);
            if (end < 0) {
                *error = u"表达式无法识别: "_s + m_s.toString();
                return nullptr;
            }
            e->kind = Expr::Field;
            e->text = m_s.mid(m_pos, end - m_pos + 1).toString();
            m_pos = end + 1;
            return e;
        }
        if (!identChar(c)) {
            *error = u"表达式无法识别: "_s + m_s.toString();
            return nullptr;
        }
        // Names start with a letter, "_" or "."; a leading digit was already taken as a number
        // above.
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && identChar(m_s.at(m_pos)))
            ++m_pos;
        e->text = m_s.mid(start, m_pos - start).toString();
        skip();
        // A name followed by "(", even after spaces, is a call. Each argument is a full
        // expression, so an operator can appear inside the call.
        if (m_pos < m_s.size() && m_s.at(m_pos) == u'(') {
            e->kind = Expr::Call;
            ++m_pos;
            skip();
            // An empty argument list, as in rownum(), leaves args empty.
            if (m_pos < m_s.size() && m_s.at(m_pos) == u')') {
                ++m_pos;
                return e;
            }
            for (;;) {
                auto a = parse(error);
                if (!a)
                    return nullptr;
                e->args.push_back(std::move(a));
                skip();
                if (m_pos < m_s.size() && m_s.at(m_pos) == u',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_s.size() && m_s.at(m_pos) == u')') {
                    ++m_pos;
                    return e;
                }
                *error = u"函数调用缺少右括号: "_s + m_s.toString();
                return nullptr;
            }
        }
        // Any other name is a field; it is not looked up until evaluation.
        e->kind = Expr::Field;
        return e;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

} // namespace

// Appends nodes to `out` until the tag that ends the section named by `closing`, then returns with
// `pos` just past that tag, so the caller resumes after the section.
bool parseNodes(QStringView src, qsizetype& pos, std::vector<Node>& out, const QString& closing, QString* error,
                bool* sawElse)
{
    // Both patterns are built once and reused. They are case-sensitive, so only the lowercase
    // "#each" and "#if" open sections, and an each names its dataset with a single identifier.
    static const QRegularExpression eachOpen(uR"(^#each\s+([A-Za-z_][A-Za-z0-9_]*)$)"_s);
    static const QRegularExpression ifOpen(uR"(^#if\s+(.+)$)"_s, QRegularExpression::DotMatchesEverythingOption);
    while (pos < src.size()) {
        const qsizetype open = src.indexOf(u"{{", pos);
        // Without another "{{", the rest is plain text and the input ends; a section that is still
        // open is then reported as unclosed below.
        if (open < 0) {
            out.push_back(Node{Node::Text, src.mid(pos).toString(), nullptr, {}, {}});
            pos = src.size();
            break;
        }
        if (open > pos)
            out.push_back(Node{Node::Text, src.mid(pos, open - pos).toString(), nullptr, {}, {}});
        // The tag ends at the first "}}", so an expression cannot itself contain "}}".
        const qsizetype close = src.indexOf(u"}}", open + 2);
        if (close < 0) {
            *error = u"模板缺少 }}"_s;
            return false;
        }
        const QString tag = src.mid(open + 2, close - open - 2).toString().trimmed();
        pos = close + 2;
        // {{else}} only ends the then-part of an {{#if}} that has not seen one yet; inside an
        // {{#each}} or at the top level it is refused.
        if (tag.compare(u"else"_s, Qt::CaseInsensitive) == 0) {
            if (closing != u"if"_s || !sawElse || *sawElse) {
                *error = u"多余的 {{else}}"_s;
                return false;
            }
            *sawElse = true;
            return true;
        }
        // Any {{/each}} closes the current each section whatever its dataset, while an if needs
        // {{/if}}. A closing tag at the top level, where `closing` is empty, is refused.
        if (tag.startsWith(u'/')) {
            const QString what = tag.mid(1).trimmed().toLower();
            const bool matches = closing == u"if"_s ? what == u"if"_s : (!closing.isEmpty() && what == u"each"_s);
            if (!matches) {
                *error = u"多余的 {{"_s + tag + u"}}"_s;
                return false;
            }
            return true;
        }
        if (tag.startsWith(u'#')) {
            if (const auto mi = ifOpen.match(tag); mi.hasMatch() && tag.left(3).compare(u"#if"_s, Qt::CaseInsensitive) == 0) {
                auto cond = ExprParser(mi.captured(1)).parseAll(error);
                if (!cond)
                    return false;
                Node n{Node::If, {}, std::move(cond), {}, {}};
                // The first call stops at {{else}} or {{/if}}. Only after an else is there a
                // second part, parsed with the flag already set, so that part must end at {{/if}}.
                bool elseSeen = false;
                if (!parseNodes(src, pos, n.children, u"if"_s, error, &elseSeen))
                    return false;
                if (elseSeen) {
                    bool again = true; // a second {{else}} is refused
                    if (!parseNodes(src, pos, n.otherwise, u"if"_s, error, &again))
                        return false;
                }
                out.push_back(std::move(n));
                continue;
            }
            const auto m = eachOpen.match(tag);
            if (!m.hasMatch()) {
                *error = u"无法识别的 {{"_s + tag + u"}}"_s;
                return false;
            }
            // The dataset must be one of datasetNames(), in any case. The node keeps that
            // canonical spelling, which is also passed on as `closing` for the section.
            QString name;
            for (const QString& d : datasetNames())
                if (d.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    name = d;
            if (name.isEmpty()) {
                *error = u"未知数据集: "_s + m.captured(1);
                return false;
            }
            Node n{Node::Each, name, nullptr, {}, {}};
            // No sawElse pointer is passed, so an {{else}} directly inside the each is an error
            // rather than an end to it.
            if (!parseNodes(src, pos, n.children, name, error))
                return false;
            out.push_back(std::move(n));
            continue;
        }
        // Any other tag is a value expression, such as {{ ADOMaster.name }}.
        auto e = ExprParser(tag).parseAll(error);
        if (!e)
            return false;
        out.push_back(Node{Node::Value, {}, std::move(e), {}, {}});
    }
    // The input ran out while a section was still open.
    if (closing == u"if"_s) {
        *error = u"{{#if}} 缺少 {{/if}}"_s;
        return false;
    }
    if (!closing.isEmpty()) {
        *error = u"{{#each "_s + closing + u"}} 缺少 {{/each}}"_s;
        return false;
    }
    return true;
}

} // namespace printing::detail
