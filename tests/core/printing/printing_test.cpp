/*
 * Tests the report helpers and the HTML template engine used for printing. The helpers covered are
 * the stepped water-rate sum, Chinese money words and payment-style names. A Template made from
 * HTML is passed to fill together with a ReportData, which holds named datasets of columns and
 * rows, a customer id and named objects. fill returns a FilledReport with ok, the filled html or
 * an error text. The tests then cover parsing the page setup from a meta tag, loading template
 * files from a directory, and the catalogue: layoutFor picks a Layout, and templateFor maps a
 * layout, an entry index and a PrintMode to a template file name or to nothing.
 */
#include "printing/reportfuncs.h"
#include "printing/template.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

// Reads a flat list in this order: payment tons, rate, number of valid steps, then five pairs of
// step tons and step price.
WaterRateArgs args(std::initializer_list<qint64> v)
{
    std::vector<qint64> n(v);
    // Padding to 13 values (3 + 5 × 2) lets short case lists leave the unused steps at zero.
    n.resize(13, 0);
    WaterRateArgs a;
    a.paymentTon = n[0];
    a.rate = n[1];
    a.validStep = n[2];
    for (int i = 0; i < 5; ++i) {
        a.tonStep[i] = n[3 + 2 * i];
        a.rateStep[i] = n[4 + 2 * i];
    }
    return a;
}

} // namespace

// A rate of zero or below gives 0. The last two cases need 64-bit products, and with a rate of 1
// the second one exceeds the 32-bit range even in its result.
TEST(CalcWaterRate, StepTable)
{
    struct Case { std::initializer_list<qint64> in; qint64 want; };
    const Case cases[] = {
        {{1500, 100, 2, 10, 200, 20, 300}, 35},
        {{1550, 100, 1, 10, 250}, 38},                  // one step keeps the half ton
        {{1550, 100, 2, 10, 250, 20, 300}, 40},         // several steps drop it
        {{3000, 100, 3, 10, 250, 20, 330, 30, 460}, 104},
        {{5000, 100, 3, 10, 250, 20, 330, 30, 460}, 196}, // step 3 open-ended
        {{5000, 100, 5, 10, 250, 20, 330, 30, 460, 40, 500, 0, 600}, 214},
        {{999, 100, 2, 10, 250, 20, 300}, 24},
        {{1000, 0, 2, 10, 250}, 0},
        {{1000, -5, 2, 10, 250}, 0},
        {{25, 1, 3, 10, 250, 20, 330, 30, 460}, 81},
        // 32-bit products overflow here: 3,000,000 x 99,999 and more.
        {{3000000, 100, 1, 100000, 99999}, 29999700},
        {{3000000, 1, 2, 10, 99999, 20, 99999}, 2999969999LL},
    };
    // The first input value is printed so a failing case can be found.
    for (const Case& c : cases)
        EXPECT_EQ(calcwaterrate(args(c.in)), c.want) << *c.in.begin();
}

// Zeros between digits collapse into one 零, as in 壹仟零伍元, and an amount without 分 ends in 整. A
// negative amount starts with 负.
TEST(MoneyCn, Table)
{
    struct Case { const char* amount; const char* cn; };
    const Case cases[] = {
        {"1234.5", "壹仟贰佰叁拾肆元伍角整"},
        {"0", "零元整"},
        {"100", "壹佰元整"},
        {"10.05", "壹拾元零伍分"},
        {"100000", "壹拾万元整"},
        {"20001.5", "贰万零壹元伍角整"},
        {"1000000.01", "壹佰万元零壹分"},
        {"-5.2", "负伍元贰角整"},
        {"0.05", "伍分"},
        {"1005", "壹仟零伍元整"},
        {"10000.1", "壹万元壹角整"},
        {"0.125", "壹角贰分"}, // half to even
        {"0.135", "壹角肆分"},
        {"12.30", "壹拾贰元叁角整"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoneyCn(QString::fromUtf8(c.amount)), QString::fromUtf8(c.cn)) << c.amount;
    // Beyond the sixteen unit positions: the plain amount, never a wrong word.
    EXPECT_EQ(MoneyCn(billing::Money::fromFen(12345678901234567LL)), u"123456789012345.67"_s);
    // Text that is not an amount comes back unchanged.
    EXPECT_EQ(MoneyCn(u"abc"), u"abc"_s);
}

TEST(MoneyCn1, Table)
{
    // The integer digits and the two decimal places each appear as one capital digit, separated by
    // four spaces. "0" gives only 零, and 负 joins the first digit.
    EXPECT_EQ(MoneyCn1(u"1234.5"), u"壹    贰    叁    肆    伍    零"_s);
    EXPECT_EQ(MoneyCn1(u"0"), u"零"_s);
    EXPECT_EQ(MoneyCn1(u"-5.2"), u"负伍    贰    零"_s);
}

TEST(GetPayStyle, Table)
{
    const QStringList want = {u"其他"_s, u"现金"_s, u"扫码"_s, u"微信"_s, u"其他"_s, u"其二"_s, u"补水"_s, u"其他"_s};
    // v + 1 moves -1 to index 0. The values -1, 3 and 6 all map to 其他.
    for (int v = -1; v <= 6; ++v)
        EXPECT_EQ(GetPayStyle(v), want.at(v + 1)) << v;
}

namespace {

// The master row holds markup and an ampersand to test escaping. The last detail row has an empty
// amount.
ReportData sampleData()
{
    ReportData d;
    d.customerId = u"42"_s;
    d.datasets[u"ADOMaster"_s] = {{u"name"_s, u"address"_s}, {{u"张三<b>"_s, u"幸福路 1 号 & 2 号"_s}}};
    d.datasets[u"ADOOther"_s] = {{u"change_money"_s, u"paystyle"_s, u"change_ton"_s},
                                 {{u"1234.50"_s, u"2"_s, u"1500"_s}}};
    d.datasets[u"ADODetail"_s] = {{u"item"_s, u"amount"_s},
                                  {{u"基本水费"_s, u"10.10"_s}, {u"污水处理费"_s, u"2.205"_s}, {u"其他"_s, u""_s}}};
    return d;
}

FilledReport fillText(const QString& html, const ReportData& d = sampleData())
{
    return fill(Template(html), d);
}

} // namespace

// Dataset and column names ignore case, a bare field is found without its dataset, and
// <currentindex> gives 1. The replace on the expected text means the apostrophe from 'a''b<' must
// come out unescaped, while < is escaped.
TEST(TemplateFill, ValuesAreEscapedAndFieldsResolve)
{
    const auto r = fillText(u"<p>{{ ADOMaster.NAME }}|{{address}}|{{ customerid }}|{{<currentindex>}}|{{ 'a''b<' }}</p>"_s);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.html, u"<p>张三&lt;b&gt;|幸福路 1 号 &amp; 2 号|42|1|a&#x27;b&lt;</p>"_s.replace(u"&#x27;"_s, u"'"_s));
}

TEST(TemplateFill, EachRepeatsRowsAndAggregates)
{
    // Inside each, a bare field is looked up in the current row first; name is not in ADODetail
    // and comes from ADOMaster. count includes the row with an empty amount. sum gives exactly
    // 10.10 + 2.205 = 12.305, and number(…, 2) turns that into 12.30.
    const auto r = fillText(u"{{#each ADODetail}}[{{item}}:{{ ADODetail.amount }}:{{name}}]{{/each}}"
                            "n={{count(ADODetail)}} s={{ sum(ADODetail.amount) }} r={{number(sum(ADODetail.amount), 2)}}"_s);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.html, u"[基本水费:10.10:张三&lt;b&gt;][污水处理费:2.205:张三&lt;b&gt;][其他::张三&lt;b&gt;]"
                      "n=3 s=12.305 r=12.30"_s);
    // An empty dataset repeats nothing.
    ReportData d = sampleData();
    // The columns stay, so the field is still known. Without rows, each emits nothing and sum
    // gives 0.
    d.datasets[u"ADODetail"_s].rows.clear();
    const auto e = fillText(u"a{{#each ADODetail}}x{{/each}}b{{sum(ADODetail.amount)}}"_s, d);
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.html, u"ab0"_s);
}

TEST(TemplateFill, UserFunctionsIgnoreCase)
{
    // Function names ignore case. CalcWaterRate takes the thirteen values in the order of args(),
    // and 1500 with these steps gives 35 as in the first StepTable case.
    const auto r = fillText(u"{{MONEYCN(ADOOther.change_money)}}|{{moneycn1(1.5)}}|{{getpaystyle(5)}}|"
                            "{{GetPayStyle(ADOOther.paystyle)}}|"
                            "{{CalcWaterRate(ADOOther.change_ton,100,2,10,200,20,300,0,0,0,0,0,0)}}|"
                            "{{date('2024-03-05 08:09:10', 'yyyy年M月d日 HH:mm')}}|{{iif(0,'y','n')}}"_s);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.html, u"壹仟贰佰叁拾肆元伍角整|壹    伍    零|补水|微信|35|2024年3月5日 08:09|n"_s);
}

TEST(TemplateFill, ExactArithmetic)
{
    struct Case { const char* expr; const char* want; };
    // Results are decimal. A product keeps its scale, so 1500 * 2.5 - 1 gives 3749.0, and 10.10 +
    // 1 gives 11.10. Division stops at six decimals, while an exact quotient such as 1500 / 100
    // prints as 15. The & operator joins texts, and a dataset field outside each takes its first
    // row.
    const Case cases[] = {
        {"0.1 + 0.2", "0.3"},                      // exact, unlike binary floating point
        {"ADOOther.change_ton / 100", "15"},
        {"10 / 3", "3.333333"},
        {"ADOOther.change_ton * 2.5 - 1", "3749.0"},
        {"-(2 + 3) * 2", "-10"},
        {"1 + 2 * 3", "7"},
        {"'第' & (1 + 1) & '页'", "第2页"},
        {"number(ADOOther.change_money * 0.125, 2)", "154.31"},
        {"ADODetail.amount + 1", "11.10"},
    };
    for (const Case& c : cases) {
        const auto r = fillText(u"{{ "_s + QString::fromUtf8(c.expr) + u" }}"_s);
        ASSERT_TRUE(r.ok) << c.expr << ": " << r.error.toStdString();
        EXPECT_EQ(r.html, QString::fromUtf8(c.want)) << c.expr;
    }
    // Dividing by zero stops the fill with an error instead of giving a value.
    const auto z = fillText(u"{{ 1 / (2 - 2) }}"_s);
    EXPECT_FALSE(z.ok);
    EXPECT_EQ(z.error, u"除数为零"_s);
    // 9 × 10^17 × 100 = 9 × 10^19 exceeds the signed 64-bit maximum of about 9.22 × 10^18. The
    // error names the operator.
    const auto o = fillText(u"{{ 900000000000000000 * 100 }}"_s);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, u"*: 数值溢出"_s);
}

TEST(TemplateFill, NamedObjectsSetWhenPresentSkippedWhenAbsent)
{
    ReportData d = sampleData();
    d.objects[u"memo39"_s] = u"操作员<1>"_s;
    d.objects[u"memostartdate"_s] = u"2024-01-01"_s; // the template has no such object
    // Only the content of an element whose data-name matches an object is replaced, and it is
    // escaped; the element's attributes stay. memo31 has no object and keeps 7.
    const auto r = fillText(u"<p>操作员:<span data-name=\"memo39\" class=\"x\">示例</span></p>"
                            "<td data-name='memo31'>7</td>"_s,
                            d);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.html, u"<p>操作员:<span data-name=\"memo39\" class=\"x\">操作员&lt;1&gt;</span></p>"
                      "<td data-name='memo31'>7</td>"_s);
}

TEST(TemplateFill, ErrorsAreReported)
{
    struct Case { const char* html; const char* error; };
    const Case cases[] = {
        {"{{ nosuch }}", "未知字段: nosuch"},
        {"{{ ADOMaster.nosuch }}", "未知字段: ADOMaster.nosuch"},
        {"{{ system('rm') }}", "未知函数: system"},
        {"{{#each Customers}}{{/each}}", "未知数据集: Customers"},
        {"{{#each ADODetail}}x", "{{#each ADODetail}} 缺少 {{/each}}"},
        {"x{{/each}}", "多余的 {{/each}}"},
        {"{{ name", "模板缺少 }}"},
        {"{{ moneycn(name) }}", "moneycn: 不是金额: 张三<b>"},
        {"{{ calcwaterrate(1,2) }}", "calcwaterrate: 参数个数不对"},
        {"<meta name=\"page\" content=\"A4; sideways\">", "页面设置无法识别: sideways"},
        {"{{#if 1}}x", "{{#if}} 缺少 {{/if}}"},
        {"{{#if 1}}a{{else}}b{{else}}c{{/if}}", "多余的 {{else}}"},
        {"{{#each ADODetail}}{{/if}}{{/each}}", "多余的 {{/if}}"},
        {"{{ first(name) }}", "first: 参数应为数据集字段"},
    };
    // Each broken template must fail with exactly its message, including unknown names, unbalanced
    // sections and bad function arguments.
    for (const Case& c : cases) {
        const auto r = fillText(QString::fromUtf8(c.html));
        EXPECT_FALSE(r.ok) << c.html;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.html;
    }
}

// Sections nested by mistake multiply the output; the fill stops with a
// message instead of exhausting the memory (the designer previews as the
// operator types).
TEST(TemplateFill, RunawayNestingIsRefused)
{
    ReportData d;
    Dataset rows{{u"item"_s}, {}};
    for (int i = 0; i < 300; ++i) rows.rows << QStringList{u"第%1行的一些文字内容"_s.arg(i)};
    d.datasets[u"ADODetail"_s] = rows;
    const QString each = u"{{#each ADODetail}}"_s;
    // Four nested each sections over 300 rows would write 300^4 = 8,100,000,000 paragraphs.
    const auto r = fill(Template(each.repeated(4) + u"<p>{{ item }}</p>"_s + u"{{/each}}"_s.repeated(4)), d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"报表内容过大，请检查模板中嵌套的重复段"_s);
}

// Conditions, comparisons, row numbers and first/last rows; iif evaluates
// only its chosen branch, so it can guard a division by an empty count.
TEST(TemplateFill, ConditionsAndRows)
{
    struct Case { const char* html; const char* out; };
    const Case cases[] = {
        {"{{#each ADODetail}}{{ rownum() }}.{{ item }};{{/each}}", "1.基本水费;2.污水处理费;3.其他;"},
        {"{{#each ADODetail}}{{#if amount = ''}}-{{else}}{{ amount }}{{/if}},{{/each}}", "10.10,2.205,-,"},
        {"{{ 10.10 = 10.1 }}{{ 2 < 10 }}{{ '2' <> '2' }}{{ 'b' > 'a' }}{{ 3 >= 3 }}{{ 3 <= 2 }}", "110110"},
        {"{{ first(ADODetail.item) }}|{{ last(ADODetail.item) }}", "基本水费|其他"},
        {"{{ iif(count(ADOEmpty), sum(ADOEmpty.x) / count(ADOEmpty), '无') }}", "无"},
        {"{{#if customerid = 42}}seven{{/if}}{{#if 0}}no{{else}}yes{{/if}}", "sevenyes"},
        {"{{ 1 + 2 = 3 & '!' }}", "1!"},
    };
    ReportData d = sampleData();
    // ADOEmpty has a column but no rows, so count is 0 and iif returns 无 without evaluating the
    // division.
    d.datasets[u"ADOEmpty"_s] = {{u"x"_s}, {}};
    for (const Case& c : cases) {
        const auto r = fillText(QString::fromUtf8(c.html), d);
        ASSERT_TRUE(r.ok) << c.html << " " << r.error.toStdString();
        EXPECT_EQ(r.html, QString::fromUtf8(c.out)) << c.html;
    }
}

TEST(TemplateFill, PageSetup)
{
    QString err;
    // A size given as WxH in mm leaves sizeName empty, and a single margins value applies to all
    // four sides.
    auto p = parsePageSetup(u"<meta name=\"page\" content=\"80x120mm; margins 3mm; page-numbers\">"_s, &err);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->widthMm, 80);
    EXPECT_EQ(p->heightMm, 120);
    EXPECT_EQ(p->marginLeftMm, 3);
    EXPECT_EQ(p->marginBottomMm, 3);
    EXPECT_TRUE(p->pageNumbers);
    EXPECT_TRUE(p->sizeName.isEmpty());
    // The meta tag matches in any case and with single quotes. Four margins are read as top,
    // right, bottom, left.
    p = parsePageSetup(u"<META name='page' content='A5; landscape; margins 5 10 15 20'>"_s, &err);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sizeName, u"A5"_s);
    EXPECT_TRUE(p->landscape);
    EXPECT_EQ(p->marginTopMm, 5);
    EXPECT_EQ(p->marginRightMm, 10);
    EXPECT_EQ(p->marginBottomMm, 15);
    EXPECT_EQ(p->marginLeftMm, 20);
    // Without the meta tag the page defaults to A4, 210 mm wide.
    p = parsePageSetup(u"<p>no meta</p>"_s, &err);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sizeName, u"A4"_s);
    EXPECT_EQ(p->widthMm, 210);
}

TEST(TemplateLoad, MissingFileAndPlainNamesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(QDir(dir.path()).filePath(u"paybill_wq01.tpl.html"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<p>{{name}}</p>");
    f.close();
    QString err;
    const auto t = Template::load(dir.path(), u"paybill_wq01.tpl.html"_s, &err);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->html(), u"<p>{{name}}</p>"_s);
    EXPECT_FALSE(Template::load(dir.path(), u"paybill_wq07.tpl.html"_s, &err));
    EXPECT_EQ(err, u"paybill_wq07.tpl.html不存在!"_s);
    // A name with a parent-directory part fails with the same "不存在!" message.
    EXPECT_FALSE(Template::load(dir.path(), u"../paybill_wq01.tpl.html"_s, &err));
    EXPECT_EQ(err, u"../paybill_wq01.tpl.html不存在!"_s);
}

#include "printing/catalogue.h"

TEST(Catalogue, LayoutsAndVisibleEntries)
{
    const QString a = u"aep.a.example"_s;
    // When the first text differs from the second, the layout is Public whatever the number.
    // Otherwise the number chooses it: 29 gives RE03, 45 gives RUROR, 71 and 639 give ZUDI, and 3
    // gives Public.
    EXPECT_EQ(layoutFor(u"other"_s, a, 45), Layout::Public);
    EXPECT_EQ(layoutFor(a, a, 29), Layout::RE03);
    EXPECT_EQ(layoutFor(a, a, 45), Layout::RUROR);
    EXPECT_EQ(layoutFor(a, a, 71), Layout::ZUDI);
    EXPECT_EQ(layoutFor(a, a, 639), Layout::ZUDI);
    EXPECT_EQ(layoutFor(a, a, 3), Layout::Public);

    EXPECT_EQ(reportCatalogue().size(), 13);
    // With false and 3 only one of the 13 entries is shown. With true and 45 all 13 are shown, and
    // the first is named 收费汇总.
    const auto postpaid = visibleReports(false, 3);
    ASSERT_EQ(postpaid.size(), 1);
    EXPECT_EQ(postpaid[0].name, u"小区按日汇总"_s);
    const auto renamed = visibleReports(true, 45);
    ASSERT_EQ(renamed.size(), 13);
    EXPECT_EQ(renamed[0].name, u"收费汇总"_s);
    EXPECT_EQ(renamed[4].panelKind, 2);
}

TEST(Catalogue, TemplatePerLayout)
{
    using M = PrintMode;
    struct Case { Layout l; int i; M m; const char* want; };
    // Preview and direct printing may use different files, as entry 10 of Public shows. Some
    // layout and entry pairs have no template, and ZUDI entry 7 uses the wq07 file.
    const Case cases[] = {
        {Layout::Public, 0, M::Preview, "buildTotalByDay.tpl.html"},
        {Layout::Public, 3, M::Direct, "paybill_wq01.tpl.html"},
        {Layout::Public, 10, M::Preview, "paybill_sdqx01.tpl.html"},
        {Layout::Public, 10, M::Direct, "paybill_wq010.tpl.html"},
        {Layout::Public, 12, M::Direct, "paybill_wq012.tpl.html"},
        {Layout::Public, 15, M::Direct, "paybill_wq015.tpl.html"},
        {Layout::RE03, 3, M::Direct, "paybill_wq01.tpl.html"},
        {Layout::RE03, 0, M::Direct, nullptr},
        {Layout::RE03, 11, M::Preview, nullptr},
        {Layout::RUROR, 0, M::Preview, "paybill_ruror04.tpl.html"},
        {Layout::RUROR, 3, M::Direct, "paybill_ruror01.tpl.html"},
        {Layout::ZUDI, 3, M::Direct, "paybill_zudi01.tpl.html"},
        {Layout::ZUDI, 10, M::Direct, nullptr},
        {Layout::ZUDI, 7, M::Direct, "paybill_wq07.tpl.html"},
    };
    for (const Case& c : cases) {
        const auto t = templateFor(c.l, c.i, c.m);
        if (c.want)
            EXPECT_EQ(t.value_or(u"<none>"_s), QString::fromUtf8(c.want)) << c.i;
        else
            EXPECT_FALSE(t) << c.i;
    }
    // shippedTemplates lists 18 file names.
    EXPECT_EQ(shippedTemplates().size(), 18);
}
