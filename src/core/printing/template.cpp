#include "printing/template.h"
#include "db/resultset.h"
#include "printing/reportfuncs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace printing {

int Dataset::columnIndex(QStringView name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (QStringView(columns.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Dataset Dataset::fromResultSet(const db::ResultSet& rs)
{
    Dataset d;
    d.columns = rs.columnNames();
    d.rows.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList row;
        row.reserve(rs.columnCount());
        for (int c = 0; c < rs.columnCount(); ++c)
            row << rs.text(r, c);
        d.rows << row;
    }
    return d;
}

QStringList datasetNames() { return {u"ADOMaster"_s, u"ADOOther"_s, u"ADODetail"_s}; }

// ---------------------------------------------------------------- page setup

std::optional<PageSetup> parsePageSetup(const QString& html, QString* error)
{
    PageSetup p;
    static const QRegularExpression meta(
        uR"(<meta\s+name\s*=\s*["']page["']\s+content\s*=\s*["']([^"']*)["'])"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = meta.match(html);
    if (!m.hasMatch())
        return p;
    static const QRegularExpression custom(uR"(^(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*mm$)"_s);
    static const QRegularExpression margins(uR"(^margins?((?:\s+\d+(?:\.\d+)?(?:mm)?)+)$)"_s);
    struct Named { const char16_t* name; double w, h; };
    static const Named named[] = {{u"A3", 297, 420}, {u"A4", 210, 297}, {u"A5", 148, 210},
                                  {u"B5", 176, 250}, {u"Letter", 215.9, 279.4}};
    const QStringList parts = m.captured(1).split(u';', Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString item = raw.trimmed().toLower();
        if (item.isEmpty())
            continue;
        bool known = false;
        for (const Named& n : named) {
            if (item == QString::fromUtf16(n.name).toLower()) {
                p.sizeName = QString::fromUtf16(n.name);
                p.widthMm = n.w;
                p.heightMm = n.h;
                known = true;
            }
        }
        if (known)
            continue;
        if (const auto c = custom.match(item); c.hasMatch()) {
            p.sizeName.clear();
            p.widthMm = c.captured(1).toDouble();
            p.heightMm = c.captured(2).toDouble();
            if (p.widthMm <= 0 || p.heightMm <= 0) {
                if (error)
                    *error = u"页面尺寸无效: "_s + raw.trimmed();
                return std::nullopt;
            }
        } else if (item == u"landscape"_s) {
            p.landscape = true;
        } else if (item == u"portrait"_s) {
            p.landscape = false;
        } else if (item == u"page-numbers"_s) {
            p.pageNumbers = true;
        } else if (const auto g = margins.match(item); g.hasMatch()) {
            QString vals = g.captured(1);
            vals.remove(u"mm"_s);
            const QStringList v = vals.split(u' ', Qt::SkipEmptyParts);
            QList<double> d;
            for (const QString& s : v)
                d << s.toDouble();
            if (d.size() == 1)
                d = {d[0], d[0], d[0], d[0]};
            else if (d.size() == 2)
                d = {d[1], d[0], d[1], d[0]}; // vertical horizontal, as in CSS
            else if (d.size() == 4)
                d = {d[3], d[0], d[1], d[2]}; // top right bottom left, as in CSS
            else {
                if (error)
                    *error = u"页边距无法识别: "_s + raw.trimmed();
                return std::nullopt;
            }
            p.marginLeftMm = d[0];
            p.marginTopMm = d[1];
            p.marginRightMm = d[2];
            p.marginBottomMm = d[3];
        } else {
            if (error)
                *error = u"页面设置无法识别: "_s + raw.trimmed();
            return std::nullopt;
        }
    }
    return p;
}

// ------------------------------------------------------------------ loading

bool isPlainTemplateName(const QString& fileName)
{
    return !fileName.isEmpty() && !fileName.contains(u'/') && !fileName.contains(u'\\') && fileName != u".."_s
           && fileName != u"."_s;
}

QString loadSharedStyleSheet(const QString& dir)
{
    if (dir.isEmpty()) return {};
    QFile f(QDir(dir).filePath(sharedStyleSheetName()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

std::optional<Template> Template::load(const QString& dir, const QString& fileName, QString* error)
{
    const QString missing = fileName + u"不存在!"_s;
    // Only plain names: a catalogue entry or a caller must not reach files
    // outside the template directory.
    if (!isPlainTemplateName(fileName) || dir.isEmpty()) {
        if (error)
            *error = missing;
        return std::nullopt;
    }
    QFile f(QDir(dir).filePath(fileName));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = missing;
        return std::nullopt;
    }
    return Template(QString::fromUtf8(f.readAll()), loadSharedStyleSheet(dir));
}

// ------------------------------------------------------------ exact decimals

namespace {

// A decimal number as mantissa × 10^-scale; enough for money, tons and
// counts without binary floating point.
struct Decimal
{
    qint64 mant = 0;
    int scale = 0;

    static std::optional<Decimal> parse(QStringView t)
    {
        t = t.trimmed();
        if (t.isEmpty())
            return Decimal{}; // NULL counts as 0
        bool neg = false;
        if (t.front() == u'-' || t.front() == u'+') {
            neg = t.front() == u'-';
            t = t.mid(1);
        }
        Decimal d;
        bool dot = false, digit = false;
        for (QChar c : t) {
            if (c == u'.' && !dot) {
                dot = true;
                continue;
            }
            if (!c.isDigit() || c.unicode() > '9')
                return std::nullopt;
            if (d.mant > (std::numeric_limits<qint64>::max() - 9) / 10)
                return std::nullopt;
            d.mant = d.mant * 10 + (c.unicode() - '0');
            digit = true;
            if (dot)
                ++d.scale;
        }
        if (!digit)
            return std::nullopt;
        if (neg)
            d.mant = -d.mant;
        return d;
    }
    // Rounded half to even to `n` decimals (or widened).
    std::optional<Decimal> rescale(int n) const
    {
        Decimal r{mant, scale};
        while (r.scale < n) {
            if (r.mant > std::numeric_limits<qint64>::max() / 10 || r.mant < std::numeric_limits<qint64>::min() / 10)
                return std::nullopt;
            r.mant *= 10;
            ++r.scale;
        }
        if (r.scale > n) {
            qint64 div = 1;
            for (int i = n; i < r.scale; ++i)
                div *= 10;
            r.mant = billing::divRoundHalfEven(r.mant, div);
            r.scale = n;
        }
        return r;
    }
    QString toString() const
    {
        const bool neg = mant < 0;
        QString digits = QString::number(neg ? -mant : mant);
        if (scale > 0) {
            if (digits.size() <= scale)
                digits = QString(scale - digits.size() + 1, u'0') + digits;
            digits.insert(digits.size() - scale, u'.');
        }
        return neg ? u"-"_s + digits : digits;
    }
};

// ---------------------------------------------------------------- parsing

struct Expr
{
    enum Kind { Literal, Field, Call, Binary, Negate } kind = Literal;
    QString text;     // literal value, field name ("ADODetail.tons" or "tons"), function name, operator
    std::vector<std::unique_ptr<Expr>> args;
};

struct Node
{
    enum Kind { Text, Value, Each, If } kind = Text;
    QString text; // Text: the HTML; Each: the dataset name
    std::unique_ptr<Expr> expr; // Value, and the condition of If
    std::vector<Node> children; // Each: the row; If: the "then" part
    std::vector<Node> otherwise; // If: after {{else}}
};

class ExprParser
{
public:
    explicit ExprParser(QStringView s) : m_s(s) {}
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
            if (c == u'<' && (next == u'>' || next == u'='))
                return QString(c) + next;
            if (c == u'>' && next == u'=')
                return u">="_s;
            // "<name>" is a variable, not a comparison.
            if (c == u'<' && (next.isLetter() || next == u'_'))
                return {};
            return (c == u'=' || c == u'<' || c == u'>') ? QString(c) : QString();
        case 2: return (c == u'+' || c == u'-') ? QString(c) : QString();
        case 3: return (c == u'*' || c == u'/') ? QString(c) : QString();
        default: return {};
        }
    }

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
        if (c.isDigit()) {
            const qsizetype start = m_pos++;
            while (m_pos < m_s.size() && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == u'.'))
                ++m_pos;
            e->text = m_s.mid(start, m_pos - start).toString();
            if (!Decimal::parse(e->text)) {
                *error = u"数字无法识别: "_s + e->text;
                return nullptr;
            }
            return e;
        }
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
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && identChar(m_s.at(m_pos)))
            ++m_pos;
        e->text = m_s.mid(start, m_pos - start).toString();
        skip();
        if (m_pos < m_s.size() && m_s.at(m_pos) == u'(') {
            e->kind = Expr::Call;
            ++m_pos;
            skip();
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
        e->kind = Expr::Field;
        return e;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

// Parses up to the closing tag of the open section: "each" or "if" (the
// latter also stops at {{else}}, reported through `sawElse`).
bool parseNodes(QStringView src, qsizetype& pos, std::vector<Node>& out, const QString& closing, QString* error,
                bool* sawElse = nullptr)
{
    static const QRegularExpression eachOpen(uR"(^#each\s+([A-Za-z_][A-Za-z0-9_]*)$)"_s);
    static const QRegularExpression ifOpen(uR"(^#if\s+(.+)$)"_s, QRegularExpression::DotMatchesEverythingOption);
    while (pos < src.size()) {
        const qsizetype open = src.indexOf(u"{{", pos);
        if (open < 0) {
            out.push_back(Node{Node::Text, src.mid(pos).toString(), nullptr, {}, {}});
            pos = src.size();
            break;
        }
        if (open > pos)
            out.push_back(Node{Node::Text, src.mid(pos, open - pos).toString(), nullptr, {}, {}});
        const qsizetype close = src.indexOf(u"}}", open + 2);
        if (close < 0) {
            *error = u"模板缺少 }}"_s;
            return false;
        }
        const QString tag = src.mid(open + 2, close - open - 2).toString().trimmed();
        pos = close + 2;
        if (tag.compare(u"else"_s, Qt::CaseInsensitive) == 0) {
            if (closing != u"if"_s || !sawElse || *sawElse) {
                *error = u"多余的 {{else}}"_s;
                return false;
            }
            *sawElse = true;
            return true;
        }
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
            QString name;
            for (const QString& d : datasetNames())
                if (d.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    name = d;
            if (name.isEmpty()) {
                *error = u"未知数据集: "_s + m.captured(1);
                return false;
            }
            Node n{Node::Each, name, nullptr, {}, {}};
            if (!parseNodes(src, pos, n.children, name, error))
                return false;
            out.push_back(std::move(n));
            continue;
        }
        auto e = ExprParser(tag).parseAll(error);
        if (!e)
            return false;
        out.push_back(Node{Node::Value, {}, std::move(e), {}, {}});
    }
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

// --------------------------------------------------------------- evaluation

__extension__ typedef __int128 i128;

struct Frame
{
    QString dataset;
    int row;
};

class Evaluator
{
public:
    explicit Evaluator(const ReportData& d) : m_data(d) {}

    // Sections nested in sections multiply: a template whose output outgrows
    // any real report is refused before it exhausts the memory.
    static constexpr qsizetype kMaxOutput = 64 * 1024 * 1024;

    bool render(const std::vector<Node>& nodes, QString& out, QString* error)
    {
        for (const Node& n : nodes) {
            if (out.size() > kMaxOutput) {
                *error = u"报表内容过大，请检查模板中嵌套的重复段"_s;
                return false;
            }
            switch (n.kind) {
            case Node::Text:
                out += n.text;
                break;
            case Node::Value: {
                auto v = eval(*n.expr, error);
                if (!v)
                    return false;
                out += v->toHtmlEscaped();
                break;
            }
            case Node::If: {
                auto v = eval(*n.expr, error);
                if (!v)
                    return false;
                if (!render(truth(*v) ? n.children : n.otherwise, out, error))
                    return false;
                break;
            }
            case Node::Each: {
                const Dataset* ds = dataset(n.text, error);
                if (!ds)
                    return false;
                for (int r = 0; r < ds->rows.size(); ++r) {
                    m_stack.push_back({n.text, r});
                    const bool ok = render(n.children, out, error);
                    m_stack.pop_back();
                    if (!ok)
                        return false;
                }
                break;
            }
            }
        }
        return true;
    }

private:
    const Dataset* dataset(const QString& name, QString* error) const
    {
        for (auto it = m_data.datasets.cbegin(); it != m_data.datasets.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return &it.value();
        *error = u"未知数据集: "_s + name;
        return nullptr;
    }
    int currentRow(const QString& ds) const
    {
        for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
            if (it->dataset.compare(ds, Qt::CaseInsensitive) == 0)
                return it->row;
        return 0;
    }
    static QString cell(const Dataset& d, int row, int col)
    {
        if (row >= d.rows.size() || col >= d.rows.at(row).size())
            return {};
        return d.rows.at(row).at(col);
    }

    std::optional<QString> field(const QString& name, QString* error) const
    {
        if (name.compare(u"customerid"_s, Qt::CaseInsensitive) == 0)
            return m_data.customerId;
        if (name.compare(u"<currentindex>"_s, Qt::CaseInsensitive) == 0)
            return u"1"_s;
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0) {
            const QString dsName = name.left(dot);
            const Dataset* ds = dataset(dsName, error);
            if (!ds)
                return std::nullopt;
            const int col = ds->columnIndex(QStringView(name).mid(dot + 1));
            if (col < 0) {
                *error = u"未知字段: "_s + name;
                return std::nullopt;
            }
            return cell(*ds, currentRow(dsName), col);
        }
        // A bare column: the innermost repeated row first, then ADOMaster.
        for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it) {
            QString ignored;
            if (const Dataset* ds = dataset(it->dataset, &ignored)) {
                const int col = ds->columnIndex(name);
                if (col >= 0)
                    return cell(*ds, it->row, col);
            }
        }
        for (auto it = m_data.datasets.cbegin(); it != m_data.datasets.cend(); ++it) {
            if (it.key() != u"ADOMaster"_s)
                continue;
            const int col = it->columnIndex(name);
            if (col >= 0)
                return cell(*it, currentRow(it.key()), col);
        }
        *error = u"未知字段: "_s + name;
        return std::nullopt;
    }

    // A value counts as true unless empty or a number equal to 0.
    static bool truth(const QString& v)
    {
        const auto d = Decimal::parse(v);
        return d ? d->mant != 0 : !v.trimmed().isEmpty();
    }

    static std::optional<qint64> toInt(const QString& v, const QString& fn, QString* error)
    {
        const auto d = Decimal::parse(v);
        const auto r = d ? d->rescale(0) : std::nullopt;
        if (!r) {
            *error = fn + u": 不是数字: "_s + v;
            return std::nullopt;
        }
        return r->mant;
    }

    std::optional<QString> call(const Expr& e, QString* error)
    {
        const QString fn = e.text.toLower();
        const auto argc = e.args.size();
        auto want = [&](std::size_t lo, std::size_t hi) {
            if (argc < lo || argc > hi) {
                *error = e.text + u": 参数个数不对"_s;
                return false;
            }
            return true;
        };
        // Only the chosen branch is evaluated, so iif can guard a division.
        if (fn == u"iif"_s) {
            if (!want(3, 3))
                return std::nullopt;
            auto c = eval(*e.args[0], error);
            if (!c)
                return std::nullopt;
            return eval(*e.args[truth(*c) ? 1 : 2], error);
        }
        if (fn == u"rownum"_s) {
            // The number of the innermost repeated row, from 1.
            if (!want(0, 0))
                return std::nullopt;
            return QString::number(m_stack.empty() ? 1 : m_stack.back().row + 1);
        }
        if (fn == u"first"_s || fn == u"last"_s) {
            if (!want(1, 1))
                return std::nullopt;
            const Expr& a = *e.args[0];
            const qsizetype dot = a.kind == Expr::Field ? a.text.indexOf(u'.') : -1;
            if (dot <= 0) {
                *error = e.text + u": 参数应为数据集字段"_s;
                return std::nullopt;
            }
            const Dataset* ds = dataset(a.text.left(dot), error);
            if (!ds)
                return std::nullopt;
            const int col = ds->columnIndex(QStringView(a.text).mid(dot + 1));
            if (col < 0) {
                *error = u"未知字段: "_s + a.text;
                return std::nullopt;
            }
            if (ds->rows.isEmpty())
                return QString();
            return cell(*ds, fn == u"first"_s ? 0 : int(ds->rows.size() - 1), col);
        }
        // Aggregates take a field reference, not its value.
        if (fn == u"sum"_s || fn == u"count"_s) {
            if (!want(1, 1))
                return std::nullopt;
            const Expr& a = *e.args[0];
            if (a.kind != Expr::Field) {
                *error = e.text + u": 参数应为数据集字段"_s;
                return std::nullopt;
            }
            const qsizetype dot = a.text.indexOf(u'.');
            const Dataset* ds = dataset(dot > 0 ? a.text.left(dot) : a.text, error);
            if (!ds)
                return std::nullopt;
            if (fn == u"count"_s)
                return QString::number(ds->rows.size());
            const int col = dot > 0 ? ds->columnIndex(QStringView(a.text).mid(dot + 1)) : -1;
            if (col < 0) {
                *error = u"未知字段: "_s + a.text;
                return std::nullopt;
            }
            Decimal total;
            for (int r = 0; r < ds->rows.size(); ++r) {
                const auto d = Decimal::parse(cell(*ds, r, col));
                if (!d) {
                    *error = e.text + u": 不是数字: "_s + cell(*ds, r, col);
                    return std::nullopt;
                }
                const int sc = std::max(total.scale, d->scale);
                const auto x = total.rescale(sc), y = d->rescale(sc);
                qint64 s = 0;
                if (!x || !y || __builtin_add_overflow(x->mant, y->mant, &s)) {
                    *error = e.text + u": 数值溢出"_s;
                    return std::nullopt;
                }
                total = {s, sc};
            }
            return total.toString();
        }
        std::vector<QString> v;
        for (const auto& a : e.args) {
            auto r = eval(*a, error);
            if (!r)
                return std::nullopt;
            v.push_back(*r);
        }
        if (fn == u"calcwaterrate"_s) {
            if (!want(13, 13))
                return std::nullopt;
            qint64 n[13];
            for (int i = 0; i < 13; ++i) {
                const auto x = toInt(v[i], e.text, error);
                if (!x)
                    return std::nullopt;
                n[i] = *x;
            }
            WaterRateArgs w;
            w.paymentTon = n[0];
            w.rate = n[1];
            w.validStep = n[2];
            for (int i = 0; i < 5; ++i) {
                w.tonStep[i] = n[3 + 2 * i];
                w.rateStep[i] = n[4 + 2 * i];
            }
            return QString::number(calcwaterrate(w));
        }
        if (fn == u"moneycn"_s || fn == u"moneycn1"_s) {
            if (!want(1, 1))
                return std::nullopt;
            const QString t = v[0].trimmed().isEmpty() ? u"0"_s : v[0];
            if (!billing::Money::parseRoundHalfEven(t)) {
                *error = e.text + u": 不是金额: "_s + v[0];
                return std::nullopt;
            }
            return fn == u"moneycn"_s ? MoneyCn(t) : MoneyCn1(t);
        }
        if (fn == u"getpaystyle"_s) {
            if (!want(1, 1))
                return std::nullopt;
            const auto x = toInt(v[0], e.text, error);
            if (!x)
                return std::nullopt;
            return GetPayStyle(*x);
        }
        if (fn == u"number"_s) {
            // number(value, decimals): rounded half to even, exact.
            if (!want(1, 2))
                return std::nullopt;
            int places = 2;
            if (argc == 2) {
                const auto p = toInt(v[1], e.text, error);
                if (!p)
                    return std::nullopt;
                if (*p < 0 || *p > 6) {
                    *error = e.text + u": 小数位数应为 0 到 6"_s;
                    return std::nullopt;
                }
                places = int(*p);
            }
            const auto d = Decimal::parse(v[0]);
            const auto r = d ? d->rescale(places) : std::nullopt;
            if (!r) {
                *error = e.text + u": 不是数字: "_s + v[0];
                return std::nullopt;
            }
            return r->toString();
        }
        if (fn == u"date"_s) {
            // date(value, 'yyyy-MM-dd hh:mm'): empty stays empty.
            if (!want(2, 2))
                return std::nullopt;
            const QString t = v[0].trimmed();
            if (t.isEmpty())
                return QString();
            QDateTime dt = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm:ss"_s);
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(t, u"yyyy-MM-dd"_s), QTime(0, 0));
            if (!dt.isValid()) {
                *error = e.text + u": 不是日期: "_s + v[0];
                return std::nullopt;
            }
            return dt.toString(v[1]);
        }
        if (fn == u"now"_s) {
            if (!want(0, 1))
                return std::nullopt;
            return QDateTime::currentDateTime().toString(argc ? v[0] : u"yyyy-MM-dd HH:mm:ss"_s);
        }
        if (fn == u"trim"_s) {
            if (!want(1, 1))
                return std::nullopt;
            return v[0].trimmed();
        }
        *error = u"未知函数: "_s + e.text;
        return std::nullopt;
    }

    std::optional<QString> arithmetic(const Expr& e, QString* error)
    {
        std::vector<QString> v;
        for (const auto& a : e.args) {
            auto r = eval(*a, error);
            if (!r)
                return std::nullopt;
            v.push_back(*r);
        }
        if (e.kind == Expr::Binary && e.text == u"&"_s)
            return v[0] + v[1];
        if (e.kind == Expr::Binary && (e.text.startsWith(u'=') || e.text.startsWith(u'<') || e.text.startsWith(u'>')))
            return compare(e.text, v[0], v[1]);
        const QString op = e.kind == Expr::Negate ? u"-"_s : e.text;
        std::vector<Decimal> d;
        for (const QString& x : v) {
            const auto p = Decimal::parse(x);
            if (!p) {
                *error = op + u": 不是数字: "_s + x;
                return std::nullopt;
            }
            d.push_back(*p);
        }
        const auto overflow = [&]() -> std::optional<QString> {
            *error = op + u": 数值溢出"_s;
            return std::nullopt;
        };
        if (e.kind == Expr::Negate) {
            if (d[0].mant == std::numeric_limits<qint64>::min())
                return overflow();
            return Decimal{-d[0].mant, d[0].scale}.toString();
        }
        Decimal r;
        if (op == u"+"_s || op == u"-"_s) {
            const int sc = std::max(d[0].scale, d[1].scale);
            const auto a = d[0].rescale(sc), b = d[1].rescale(sc);
            if (!a || !b)
                return overflow();
            r.scale = sc;
            if (op == u"+"_s ? __builtin_add_overflow(a->mant, b->mant, &r.mant)
                             : __builtin_sub_overflow(a->mant, b->mant, &r.mant))
                return overflow();
        } else if (op == u"*"_s) {
            if (__builtin_mul_overflow(d[0].mant, d[1].mant, &r.mant))
                return overflow();
            r.scale = d[0].scale + d[1].scale;
            if (r.scale > kQuotientScale)
                r = *r.rescale(kQuotientScale);
        } else {
            if (d[1].mant == 0) {
                *error = u"除数为零"_s;
                return std::nullopt;
            }
            // a / b to kQuotientScale decimals, rounded half to even.
            if (kQuotientScale + d[1].scale - d[0].scale > 19)
                return overflow();
            i128 num = d[0].mant;
            for (int i = 0; i < kQuotientScale + d[1].scale - d[0].scale; ++i)
                num *= 10;
            i128 den = d[1].mant;
            for (int i = 0; i < d[0].scale - kQuotientScale - d[1].scale; ++i)
                den *= 10;
            if (den < 0) {
                num = -num;
                den = -den;
            }
            i128 q = num / den, rem = num % den;
            if (rem < 0) {
                rem += den;
                --q;
            }
            if (2 * rem > den || (2 * rem == den && (q & 1)))
                ++q;
            if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
                return overflow();
            r = {qint64(q), kQuotientScale};
        }
        // No trailing zeros from the arithmetic itself: number() formats.
        while (r.scale > std::max(d[0].scale, d[1].scale) && r.mant % 10 == 0) {
            r.mant /= 10;
            --r.scale;
        }
        return r.toString();
    }

    // Numbers compare by value (NULL as 0 only when the other side is a
    // number), everything else as text.
    static QString compare(const QString& op, const QString& a, const QString& b)
    {
        int c = 0;
        const auto x = Decimal::parse(a), y = Decimal::parse(b);
        if (x && y) {
            const int sc = std::max(x->scale, y->scale);
            const auto p = x->rescale(sc), q = y->rescale(sc);
            if (p && q)
                c = p->mant < q->mant ? -1 : p->mant > q->mant ? 1 : 0;
            else
                c = QString::compare(a, b);
        } else {
            c = QString::compare(a, b);
        }
        bool r = false;
        if (op == u"="_s) r = c == 0;
        else if (op == u"<>"_s) r = c != 0;
        else if (op == u"<"_s) r = c < 0;
        else if (op == u">"_s) r = c > 0;
        else if (op == u"<="_s) r = c <= 0;
        else r = c >= 0;
        return r ? u"1"_s : u"0"_s;
    }

    static constexpr int kQuotientScale = 6;

    std::optional<QString> eval(const Expr& e, QString* error)
    {
        switch (e.kind) {
        case Expr::Literal:
            return e.text;
        case Expr::Field:
            return field(e.text, error);
        case Expr::Call:
            return call(e, error);
        case Expr::Negate:
        case Expr::Binary:
            return arithmetic(e, error);
        }
        return std::nullopt;
    }

    const ReportData& m_data;
    std::vector<Frame> m_stack;
};

// Sets the text of each element carrying data-name="<name>". The text is
// escaped: an operator name can never add markup to a receipt.
QString setObjects(QString html, const QMap<QString, QString>& objects)
{
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QRegularExpression re(
            uR"((<([A-Za-z][A-Za-z0-9]*)\b[^>]*\bdata-name\s*=\s*["'])"_s + QRegularExpression::escape(it.key())
                + uR"(["'][^>]*>)(.*?)(</\2\s*>))"_s,
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QString text = it.value().toHtmlEscaped();
        QString out;
        qsizetype last = 0;
        auto matches = re.globalMatch(html);
        while (matches.hasNext()) {
            const auto m = matches.next();
            out += QStringView(html).mid(last, m.capturedStart(3) - last);
            out += text;
            last = m.capturedEnd(3);
        }
        out += QStringView(html).mid(last);
        html = out;
    }
    return html;
}

} // namespace

FilledReport fill(const Template& tpl, const ReportData& data)
{
    FilledReport r;
    const auto page = parsePageSetup(tpl.html(), &r.error);
    if (!page)
        return r;
    r.page = *page;
    std::vector<Node> nodes;
    qsizetype pos = 0;
    if (!parseNodes(tpl.html(), pos, nodes, QString(), &r.error))
        return r;
    QString out;
    Evaluator ev(data);
    if (!ev.render(nodes, out, &r.error))
        return r;
    r.html = setObjects(out, data.objects);
    r.styleSheet = tpl.styleSheet();
    r.ok = true;
    return r;
}

} // namespace printing
