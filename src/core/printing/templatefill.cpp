/*
 * Fills a template with the client's data. fill() reads the page setup, parses the template into
 * nodes, renders them through an Evaluator, and then sets the named text objects in the rendered
 * HTML. The Evaluator walks the node tree against one ReportData and keeps a stack of Frames, one
 * for each {{#each}} currently repeating, which decides the row that fields and rownum() read.
 * Every value is text; numbers are parsed from that text as exact decimals when needed, with blank
 * text as zero. A failure stops the fill with a message in FilledReport::error and ok left false.
 */
#include "printing/reportfuncs.h"
#include "printing/template.h"
#include "printing/templateexpr.h"
#include "shell/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <vector>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

using detail::Expr;
using detail::Node;
using shell::Decimal;
using shell::Rounding;

// A value as a number: an empty value (NULL) counts as 0.
std::optional<Decimal> number(QStringView v)
{
    // Whitespace-only text counts as empty, so a blank or NULL cell becomes a default Decimal
    // rather than a parse error. Any other text must parse loosely, or the result is empty.
    if (v.trimmed().isEmpty()) return Decimal{};
    return Decimal::parse(v, shell::DecimalText::Loose);
}

// One repeated section being rendered: the dataset name as the node holds it, and the index of its
// current row.
struct Frame
{
    QString dataset;
    int row;
};

// Renders one report against a ReportData held by reference, which must outlive the evaluator.
class Evaluator
{
public:
    explicit Evaluator(const ReportData& d) : m_data(d) {}

    // Sections nested in sections multiply: a template whose output outgrows
    // any real report is refused before it exhausts the memory.
    static constexpr qsizetype kMaxOutput = 64 * 1024 * 1024;

    // Appends each node's output to `out` in order and stops at the first failure with `error`
    // set. The size limit is checked before each node, so the output can pass kMaxOutput
    // characters by at most one text or value before the fill is refused.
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
                // Values are escaped, so data from the client shows as text and never as markup.
                out += v->toHtmlEscaped();
                break;
            }
            case Node::If: {
                auto v = eval(*n.expr, error);
                if (!v)
                    return false;
                // Only the chosen branch is rendered, and an empty otherwise list renders nothing.
                if (!render(truth(*v) ? n.children : n.otherwise, out, error))
                    return false;
                break;
            }
            case Node::Each: {
                const Dataset* ds = dataset(n.text, error);
                if (!ds)
                    return false;
                // Each row pushes a frame that field lookups and rownum() read. The frame is
                // popped before a failure is returned, and a dataset with no rows renders the
                // section zero times.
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
    // Looks a dataset up in the client's data, ignoring case, and reports an unknown name. The
    // first matching key in the map's order is used.
    const Dataset* dataset(const QString& name, QString* error) const
    {
        for (auto it = m_data.datasets.cbegin(); it != m_data.datasets.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return &it.value();
        *error = u"未知数据集: "_s + name;
        return nullptr;
    }
    // Gives the row of the innermost section repeating `ds`. Outside any such section it gives row
    // 0, so ADOMaster.name outside a loop reads the first row.
    int currentRow(const QString& ds) const
    {
        for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
            if (it->dataset.compare(ds, Qt::CaseInsensitive) == 0)
                return it->row;
        return 0;
    }
    static QString cell(const Dataset& d, int row, int col)
    {
        // A row or column past the data gives empty text, for example row 0 of a dataset with no
        // rows.
        if (row >= d.rows.size() || col >= d.rows.at(row).size())
            return {};
        return d.rows.at(row).at(col);
    }

    std::optional<QString> field(const QString& name, QString* error) const
    {
        // customerid and <currentindex> are checked before any dataset, and <currentindex> is
        // always "1".
        if (name.compare(u"customerid"_s, Qt::CaseInsensitive) == 0)
            return m_data.customerId;
        if (name.compare(u"<currentindex>"_s, Qt::CaseInsensitive) == 0)
            return u"1"_s;
        const qsizetype dot = name.indexOf(u'.');
        // A dot after at least one character splits the dataset from the column: "ADODetail.tons"
        // reads column tons of the current ADODetail row.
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
            // Stack datasets are looked up with a throw-away error, so a miss here leaves no
            // message behind when the name is found later.
            QString ignored;
            if (const Dataset* ds = dataset(it->dataset, &ignored)) {
                const int col = ds->columnIndex(name);
                if (col >= 0)
                    return cell(*ds, it->row, col);
            }
        }
        // The fallback needs the key spelled exactly "ADOMaster". Its row is the current one while
        // ADOMaster is being repeated, and 0 otherwise.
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
        // Numbers decide by value and any other text by content: "0.00" and blank are false, and
        // "abc" is true.
        const auto d = number(v);
        return d ? !d->isZero() : !v.trimmed().isEmpty();
    }

    static std::optional<qint64> toInt(const QString& v, const QString& fn, QString* error)
    {
        const auto d = number(v);
        // Rounds half to even to a whole number: "2.5" gives 2 and "3.5" gives 4. At scale 0 the
        // mantissa is the integer itself.
        const auto r = d ? d->rescaled(0, Rounding::HalfEven) : std::nullopt;
        if (!r) {
            *error = fn + u": 不是数字: "_s + v;
            return std::nullopt;
        }
        return r->mantissa;
    }

    // The values of a call's or an operator's arguments, in order.
    std::optional<std::vector<QString>> values(const Expr& e, QString* error)
    {
        // Evaluates every argument before the caller looks at any of them; the first failure ends
        // the list.
        std::vector<QString> v;
        for (const auto& a : e.args) {
            auto r = eval(*a, error);
            if (!r)
                return std::nullopt;
            v.push_back(*r);
        }
        return v;
    }

    std::optional<QString> call(const Expr& e, QString* error)
    {
        const QString fn = e.text.toLower();
        const auto argc = e.args.size();
        // Checks the count of argument expressions, not their values.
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
            // In iif(b = 0, 0, a / b), a / b is evaluated only when b is not 0, so the division
            // never sees a zero divisor.
            return eval(*e.args[truth(*c) ? 1 : 2], error);
        }
        if (fn == u"rownum"_s) {
            // The number of the innermost repeated row, from 1.
            if (!want(0, 0))
                return std::nullopt;
            // Outside every repeated section the number is 1.
            return QString::number(m_stack.empty() ? 1 : m_stack.back().row + 1);
        }
        if (fn == u"first"_s || fn == u"last"_s) {
            if (!want(1, 1))
                return std::nullopt;
            const Expr& a = *e.args[0];
            // The argument is read as a reference and never evaluated; it must be a dotted field
            // such as ADODetail.tons.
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
            // An empty dataset gives empty text. Otherwise the result comes from row 0 or from the
            // last row, whatever the current frame.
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
            // count also takes a bare dataset name, as in count(ADODetail). With a dotted name
            // only the part before the dot is used, and the column is not looked up.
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
            // Blank cells add 0 and any other non-number fails: rows "1.5", "" and "2" sum to 3.5.
            Decimal total;
            for (int r = 0; r < ds->rows.size(); ++r) {
                const auto d = number(cell(*ds, r, col));
                if (!d) {
                    *error = e.text + u": 不是数字: "_s + cell(*ds, r, col);
                    return std::nullopt;
                }
                const auto s = Decimal::add(total, *d);
                if (!s) {
                    *error = e.text + u": 数值溢出"_s;
                    return std::nullopt;
                }
                total = *s;
            }
            return total.toString();
        }
        // The remaining functions take values, so their arguments are evaluated before the count
        // is checked and before an unknown name is reported.
        const auto args = values(e, error);
        if (!args)
            return std::nullopt;
        const std::vector<QString>& v = *args;
        if (fn == u"calcwaterrate"_s) {
            if (!want(13, 13))
                return std::nullopt;
            qint64 n[13];
            // All 13 arguments are first rounded to whole numbers.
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
            // After paymentTon, rate and validStep come five (tonStep, rateStep) pairs: arguments
            // 3 and 4 fill step 0, and so on up to arguments 11 and 12 for step 4.
            for (int i = 0; i < 5; ++i) {
                w.tonStep[i] = n[3 + 2 * i];
                w.rateStep[i] = n[4 + 2 * i];
            }
            return QString::number(calcwaterrate(w));
        }
        if (fn == u"moneycn"_s || fn == u"moneycn1"_s) {
            if (!want(1, 1))
                return std::nullopt;
            // Blank becomes "0". The text is only checked as an amount here and is passed on
            // unchanged to MoneyCn or MoneyCn1.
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
            // Two places unless given, rounded half to even: number(2.345) gives 2.34 and
            // number(2.355) gives 2.36.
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
            const auto d = number(v[0]);
            const auto r = d ? d->rescaled(places, Rounding::HalfEven) : std::nullopt;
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
            // Accepts "yyyy-MM-dd HH:mm:ss", then a bare date taken at midnight; the second
            // argument is a QDateTime format applied to the result.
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
            // Uses the current local time, formatted like the date input when no format is given.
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
        const auto args = values(e, error);
        if (!args)
            return std::nullopt;
        const std::vector<QString>& v = *args;
        // & joins the two texts as they are, with no number parsing: 1 & 2 gives 12.
        if (e.kind == Expr::Binary && e.text == u"&"_s)
            return v[0] + v[1];
        if (e.kind == Expr::Binary && (e.text.startsWith(u'=') || e.text.startsWith(u'<') || e.text.startsWith(u'>')))
            return compare(e.text, v[0], v[1]);
        // The remaining operators parse every operand, with blank as 0; any other text fails with
        // the operator named in the message.
        const QString op = e.kind == Expr::Negate ? u"-"_s : e.text;
        std::vector<Decimal> d;
        for (const QString& x : v) {
            const auto p = number(x);
            if (!p) {
                *error = op + u": 不是数字: "_s + x;
                return std::nullopt;
            }
            d.push_back(*p);
        }
        std::optional<Decimal> r;
        if (e.kind == Expr::Negate) {
            r = d[0].negated();
        } else if (op == u"+"_s) {
            r = Decimal::add(d[0], d[1]);
        } else if (op == u"-"_s) {
            r = Decimal::subtract(d[0], d[1]);
        } else if (op == u"*"_s) {
            // Products and quotients are rounded half to even at kQuotientScale places.
            r = Decimal::multiply(d[0], d[1], kQuotientScale, Rounding::HalfEven);
        } else {
            if (d[1].isZero()) {
                *error = u"除数为零"_s;
                return std::nullopt;
            }
            // The quotient comes out at six places and the final step trims it back toward the
            // operands' scale: 10 / 4 gives 2.5.
            r = Decimal::divide(d[0], d[1], kQuotientScale, Rounding::HalfEven);
        }
        if (!r) {
            *error = op + u": 数值溢出"_s;
            return std::nullopt;
        }
        // Negation has only one operand, so it returns before the last step, which reads d[1].
        if (e.kind == Expr::Negate)
            return r->toString();
        // No trailing zeros from the arithmetic itself: number() formats.
        return r->trimmed(std::max(d[0].scale, d[1].scale)).toString();
    }

    // Numbers compare by value (NULL as 0 only when the other side is a
    // number), everything else as text.
    static QString compare(const QString& op, const QString& a, const QString& b)
    {
        const auto x = number(a), y = number(b);
        // A blank side counts as the number 0 here, so "" = 0 is true, but against non-numeric
        // text it compares as empty text. Text comparison is case-sensitive, so 'B' < 'a' is true.
        const int c = x && y ? Decimal::compare(*x, *y) : QString::compare(a, b);
        bool r = false;
        if (op == u"="_s) r = c == 0;
        else if (op == u"<>"_s) r = c != 0;
        else if (op == u"<"_s) r = c < 0;
        else if (op == u">"_s) r = c > 0;
        else if (op == u"<="_s) r = c <= 0;
        else r = c >= 0;
        return r ? u"1"_s : u"0"_s;
    }

    // Number of places kept by multiplication and division before trailing zeros are trimmed.
    static constexpr int kQuotientScale = 6;

    // Every value in the language is text; arithmetic and comparisons parse numbers from it as
    // they need them.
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
    // Each object is applied in turn to the result of the previous one. Because the value is
    // escaped, it cannot create a data-name element that a later key would match.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // Matches an opening tag whose data-name equals the key (ignoring case), the shortest
        // content after it, and the first closing tag of the same name. Group 3, the content, is
        // what gets replaced, and an element with no match is left untouched.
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
            // Copies the HTML between matches unchanged and swaps only the content, keeping both
            // tags and their attributes.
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
    // A bad page meta fails the fill before the template is parsed.
    const auto page = parsePageSetup(tpl.html(), &r.error);
    if (!page)
        return r;
    r.page = *page;
    std::vector<Node> nodes;
    qsizetype pos = 0;
    // An empty closing name parses the whole template at the top level.
    if (!detail::parseNodes(tpl.html(), pos, nodes, QString(), &r.error))
        return r;
    QString out;
    Evaluator ev(data);
    if (!ev.render(nodes, out, &r.error))
        return r;
    // Objects are set after rendering, so they also reach elements produced inside repeated or
    // conditional sections.
    r.html = setObjects(out, data.objects);
    r.styleSheet = tpl.styleSheet();
    // ok is set only here; every earlier return leaves it false, with error set and html empty.
    r.ok = true;
    return r;
}

} // namespace printing
