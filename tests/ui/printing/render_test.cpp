/*
 * Drives report printing end to end. A Template is filled with ReportData by fill, and the
 * FilledReport it gives is either written as a PDF by renderPdf or painted page by page through
 * ReportPages. The tests check amounts spelled out in Chinese capitals, page counts for short and
 * long lists, and that a failed fill or a failed write leaves no new file. They also check that a
 * long table keeps every row in order with its header on each page, and that a shared style sheet
 * draws like leading rules in the template itself. Shipped templates are read from the templates
 * folder under testenv::sourceDir.
 */
#include "printing/reportrender.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

// Builds one ADOMaster row, detailRows detail rows each with an amount of 12.50, and the memo39
// object the receipt's span reads. With 3 rows the sum is 37.50, which MoneyCn spells as 叁拾柒元伍角整,
// the text the first test looks for.
ReportData receiptData(int detailRows)
{
    ReportData d;
    d.customerId = u"7"_s;
    d.datasets[u"ADOMaster"_s] = {{u"name"_s}, {{u"李四"_s}}};
    Dataset detail{{u"item"_s, u"amount"_s}, {}};
    for (int i = 0; i < detailRows; ++i)
        detail.rows << QStringList{u"水费 %1"_s.arg(i), u"12.50"_s};
    d.datasets[u"ADODetail"_s] = detail;
    d.objects[u"memo39"_s] = u"操作员一"_s;
    return d;
}

// The page meta asks for an 80 x 120 mm receipt with 3 mm margins and page numbers. {{name}} comes
// from ADOMaster, and the each block repeats once per ADODetail row. The span is matched by
// data-name against ReportData::objects, and the total passes the column sum through MoneyCn.
const QString kReceipt = u"<html><head><meta name=\"page\" content=\"80x120mm; margins 3mm; page-numbers\"></head>"
                         "<body><h3>售水收据</h3><p>户名: {{name}} 操作员: <span data-name=\"memo39\"></span></p>"
                         "<table><thead><tr><th>项目</th><th>金额</th></tr></thead>"
                         "{{#each ADODetail}}<tr><td>{{item}}</td><td>{{amount}}</td></tr>{{/each}}</table>"
                         "<p>合计: {{MoneyCn(sum(ADODetail.amount))}}</p></body></html>"_s;

} // namespace

TEST(ReportRender, ReceiptToPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FilledReport filled = fill(Template(kReceipt), receiptData(3));
    // The fill is checked before rendering, so a template error shows up as its own message rather
    // than as a render failure.
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    EXPECT_TRUE(filled.html.contains(u"叁拾柒元伍角整"_s));
    const QString path = dir.filePath(u"receipt.pdf"_s);
    const RenderResult r = renderPdf(filled, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Three detail rows fit on one 120 mm page.
    EXPECT_EQ(r.pages, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the start of the file is checked, for the %PDF signature.
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

TEST(ReportRender, PdfIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FilledReport filled = fill(Template(kReceipt), receiptData(3));
    ASSERT_TRUE(filled.ok);
    // The old export over it is replaced only by a complete file.
    const QString path = dir.filePath(u"receipt.pdf"_s);
    {
        // Writes a file at the target that is not a PDF, so the test can tell whether renderPdf
        // replaced it or left it alone.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    ASSERT_TRUE(renderPdf(filled, path).ok);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // A complete PDF ends with the %%EOF marker; trimmed drops any newline after it.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // Writes that fail part-way (a full disk, here a file size limit) are a
    // failure, not a success over half a file: the old export stays, and no
    // temporary file is left behind.
    const QByteArray before = pdf;
    rlimit saved{};
    // The current limit is saved so it can be restored straight after the failing render, before
    // any assertion can leave the test early.
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Half the size of the complete export, so the rewrite has to stop part-way through.
    small.rlim_cur = rlim_t(pdf.size() / 2);
    // By default, going over RLIMIT_FSIZE raises SIGXFSZ, which would end the test process. With
    // the signal ignored, the write fails with an error instead, and renderPdf has to report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const RenderResult r = renderPdf(filled, path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    // The error names the target path after the fixed 无法写入文件 prefix.
    EXPECT_EQ(r.error, u"无法写入文件: "_s + path);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Hidden entries are counted too, so a leftover dot-named temporary file would show; only the
    // old export may be left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ReportRender, LongListRunsOverSeveralReceiptPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Eighty detail rows cannot fit on one 120 mm receipt page.
    const FilledReport filled = fill(Template(kReceipt), receiptData(80));
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    const RenderResult r = renderPdf(filled, dir.filePath(u"long.pdf"_s));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.pages, 1);
}

TEST(ReportRender, FailedFillIsNotPrinted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The template names a field that is not in the data, so fill fails with 未知字段 and the field
    // name. renderPdf passes that error on and must not create the file.
    const FilledReport filled = fill(Template(u"{{ nosuch }}"_s), receiptData(1));
    const QString path = dir.filePath(u"none.pdf"_s);
    const RenderResult r = renderPdf(filled, path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"未知字段: nosuch"_s);
    EXPECT_FALSE(QFile::exists(path));
}

#include "printing/catalogue.h"
#include <QDir>
#include <QFileInfo>

TEST(ReportRender, ShippedSaleReceipt)
{
    const QString templates = QDir(testenv::sourceDir()).filePath(u"templates"_s);
    QString err;
    // templateFor gives the shipped template name for layout Public, number 3, in direct mode.
    // Template::load reads that file from the folder and puts the reason in err when it fails.
    const auto tpl = Template::load(templates, *templateFor(Layout::Public, 3, PrintMode::Direct), &err);
    ASSERT_TRUE(tpl) << err.toStdString();
    ReportData d;
    d.customerId = u"7"_s;
    d.datasets[u"ADOMaster"_s] = {{u"id"_s, u"charge_id"_s, u"name"_s, u"address"_s, u"watermeter_logic"_s,
                                   u"groupname"_s, u"pricememo"_s},
                                  {{u"7"_s, u"A0007"_s, u"王五"_s, u"幸福路 3 号"_s, u"10086"_s, u"居民阶梯"_s, u""_s}}};
    // The top-up and the scheme in force, as the receipt's query gives them.
    d.datasets[u"ADOOther"_s] = {{u"change_money"_s, u"change_ton"_s, u"change_datetime"_s, u"paystyle"_s, u"save_money"_s,
                                  u"valid_step"_s, u"ton_step1"_s, u"rate_step1"_s, u"ton_step2"_s, u"rate_step2"_s,
                                  u"ton_step3"_s, u"rate_step3"_s, u"ton_step4"_s, u"rate_step4"_s, u"ton_step5"_s,
                                  u"rate_step5"_s},
                                 {{u"120.50"_s, u"30.00"_s, u"2024-05-06 09:10:11"_s, u"1"_s, u""_s, u"2"_s, u"10"_s,
                                   u"350"_s, u"0"_s, u"450"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}}};
    d.datasets[u"ADODetail"_s] = {{u"maxid"_s, u"counts"_s}, {{u"981"_s, u"4"_s}}};
    d.objects[u"memo39"_s] = u"收费员甲"_s;
    // The fill has to succeed with only the fields listed here; an unknown field would fail it as
    // in the test above.
    const FilledReport filled = fill(*tpl, d);
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    // The 120.50 of change_money has to appear spelled out as 壹佰贰拾元伍角整. The operator comes from
    // memo39 and the charge id from ADOMaster.
    for (const QString& s : {u"壹佰贰拾元伍角整"_s, u"扫码"_s, u"收费员甲"_s, u"A0007"_s, u"2024-05-06 09:10"_s})
        EXPECT_TRUE(filled.html.contains(s)) << s.toStdString();
    // The width comes from the template's page meta, not from the data.
    EXPECT_EQ(filled.page.widthMm, 80);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderResult r = renderPdf(filled, dir.filePath(u"wq01.pdf"_s));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 1);
}

TEST(ReportRender, ShippedOperatorLogRunsOverPages)
{
    const QString templates = QDir(testenv::sourceDir()).filePath(u"templates"_s);
    QString err;
    const auto tpl = Template::load(templates, *templateFor(Layout::Public, 4, PrintMode::Preview), &err);
    ASSERT_TRUE(tpl) << err.toStdString();
    ReportData d;
    Dataset detail{{u"id"_s, u"customer_id"_s, u"change_money"_s, u"change_ton"_s, u"change_datetime"_s,
                    u"paystyle"_s, u"username"_s, u"name"_s, u"charge_id"_s, u"mobile"_s, u"address"_s},
                   {}};
    // 120 rows of 10.01 each. The template is expected to count them as 合计 120 笔, sum them to
    // 1201.20 and spell that sum as 壹仟贰佰零壹元贰角整.
    for (int i = 1; i <= 120; ++i)
        detail.rows << QStringList{QString::number(i), u"5"_s, u"10.01"_s, u"2.50"_s, u"2024-05-06 09:10:11"_s,
                                   QString::number(i % 7), u"op1"_s, u"户%1"_s.arg(i), u"C%1"_s.arg(i), u""_s, u"路"_s};
    d.datasets[u"ADODetail"_s] = detail;
    // The report dates come through objects, not datasets; a check below expects the start date to
    // close a span.
    d.objects[u"memostartdate"_s] = u"2024-05-01"_s;
    d.objects[u"memoenddate"_s] = u"2024-05-31"_s;
    const FilledReport filled = fill(*tpl, d);
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    EXPECT_TRUE(filled.html.contains(u"合计 120 笔"_s));
    EXPECT_TRUE(filled.html.contains(u">1201.20<"_s));
    EXPECT_TRUE(filled.html.contains(u"壹仟贰佰零壹元贰角整"_s));
    EXPECT_TRUE(filled.html.contains(u">2024-05-01</span>"_s));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderResult r = renderPdf(filled, dir.filePath(u"wq04.pdf"_s));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.pages, 1);
}

#include <QProcess>
#include <QRegularExpression>

namespace {

// The text of each page of a PDF, by pdftotext.
QStringList pdfPages(const QString& path, int pages)
{
    QStringList out;
    for (int p = 1; p <= pages; ++p) {
        QProcess pr;
        // With -f and -l both set to p, only that page is extracted. -layout keeps table cells on
        // their lines, and "-" sends the text to standard output.
        pr.start(u"pdftotext"_s, {u"-layout"_s, u"-f"_s, QString::number(p), u"-l"_s, QString::number(p), path, u"-"_s});
        // Waits at most 30 seconds per page. A process that fails or runs out of time leaves
        // whatever output was read for that page, which then fails the page checks.
        pr.waitForFinished(30000);
        out << QString::fromUtf8(pr.readAllStandardOutput());
    }
    return out;
}

// Row numbers in capitals: the PDF's text extraction drops digits after a
// letter in a cell, and small letters may come back as ligatures.
QString rowMark(int i)
{
    QString s;
    // Three base-26 letters, most significant first. For 27: k=0 gives 'B' and i becomes 1, k=1
    // gives 'B', and k=2 gives 'A', so the mark is ROWABB. Values up to 17575 fit.
    for (int k = 0; k < 3; ++k, i /= 26) s.prepend(QChar(u'A' + i % 26));
    return u"ROW"_s + s;
}

int rowNumber(const QString& mark)
{
    int n = 0;
    // The inverse of rowMark: skips "ROW" and reads the letters in base 26, so ABB gives
    // (0*26+1)*26+1 = 27.
    for (QChar c : mark.mid(3)) n = n * 26 + (c.unicode() - u'A');
    return n;
}

QString longList(int rows, bool uniform)
{
    QString html = u"<html><head><meta name=\"page\" content=\"A5; margins 8mm; page-numbers\"></head><body>"
                   "<h3>TITLE-LINE</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
                   "<thead><tr><th>NO</th><th>HEAD-NAME</th><th>ADDRESS</th><th>MONEY</th></tr></thead>"_s;
    for (int i = 1; i <= rows; ++i) {
        // Every seventh address wraps onto a second line.
        const QString address = i % 7 == 0 ? u"幸福花园十二栋三单元一千二百零一室东侧靠近北门的那一户"_s : u"幸福花园"_s;
        // Odd rows, and every row when uniform is set, have no valign. Even rows of the other list
        // get valign=top, so the two lists differ only in cell alignment and should page alike.
        html += u"<tr><td align=\"center\"%1>-</td><td>%2</td><td>%3</td><td align=\"right\">9.99</td></tr>"_s
                    .arg(uniform || i % 2 ? QString() : u" valign=\"top\""_s)
                    .arg(rowMark(i))
                    .arg(address);
    }
    // The total row and the closing paragraph mark the end that the last page must carry.
    return html + u"<tr><td colspan=\"3\">合计</td><td align=\"right\">TOTAL</td></tr></table><p>END-OF-REPORT</p></body></html>"_s;
}

} // namespace

// A long list is painted row by row: every row once, in order, the header on
// every page, and as many pages as the rich-text layout gives.
TEST(ReportRender, LongListPagedRowByRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FilledReport fast;
    fast.ok = true;
    fast.html = longList(400, true);
    // The page setup is parsed from the html's meta: A5 with 8 mm margins. plain keeps this copy
    // because both lists carry the same meta.
    fast.page = *parsePageSetup(fast.html, nullptr);
    FilledReport plain = fast;
    plain.html = longList(400, false);

    const QString path = dir.filePath(u"long.pdf"_s);
    const RenderResult r = renderPdf(fast, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const RenderResult p = renderPdf(plain, dir.filePath(u"plain.pdf"_s));
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    // Row alignment may change the page count by at most one.
    EXPECT_NEAR(r.pages, p.pages, 1);
    ASSERT_GT(r.pages, 5);

    const QStringList pages = pdfPages(path, r.pages);
    // next is the number the next row mark must have, so marks have to run 1, 2, 3 and on across
    // page breaks, with none repeated or skipped.
    int next = 1;
    for (int i = 0; i < pages.size(); ++i) {
        // Only ASCII is compared: the PDF maps some CJK glyphs back to radicals.
        EXPECT_TRUE(pages[i].contains(u"HEAD-NAME"_s)) << "page " << i + 1;
        static const QRegularExpression row(u"ROW[A-Z]{3}"_s);
        for (auto it = row.globalMatch(pages[i]); it.hasNext();) {
            const int n = rowNumber(it.next().captured(0));
            EXPECT_EQ(n, next) << "page " << i + 1;
            next = n + 1;
        }
    }
    // All 400 rows were seen, so next ends at 401.
    EXPECT_EQ(next, 401);
    EXPECT_TRUE(pages.last().contains(u"TOTAL"_s));
    EXPECT_TRUE(pages.last().contains(u"END-OF-REPORT"_s));
    EXPECT_TRUE(pages.first().contains(u"TITLE-LINE"_s));
}

namespace {

// The first page as the printer would get it.
QImage firstPage(const Template& tpl)
{
    // Two detail rows keep the receipt on its first page.
    const FilledReport filled = fill(tpl, receiptData(2));
    EXPECT_TRUE(filled.ok) << filled.error.toStdString();
    const ReportPages pages(filled);
    // A fixed-size white RGB32 image, so two renders can be compared pixel for pixel with QImage
    // equality.
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Paints page index 0 at scale 1.0.
    pages.paintPage(&p, 0, 1.0);
    return img;
}

} // namespace

// The shared style sheet reaches each page as if the template carried it,
// and a template's own rules win over it.
TEST(ReportRender, SharedStyleSheetIsPlacedInEachPage)
{
    const QString page = u"<html><head><meta name=\"page\" content=\"80x60mm; margins 3mm\">%1</head><body>"
                         "<h2>售水收据</h2><p class=\"num\">{{ name }}</p><table class=\"list\" border=\"1\">"
                         "{{#each ADODetail}}<tr><td>{{item}}</td><td class=\"num\">{{amount}}</td></tr>{{/each}}"
                         "</table></body></html>"_s;
    const QString shared = u"h2 { font-size: 20pt; color: #c00000; } .num { text-align: right; }"_s;
    const QString own = u"h2 { font-size: 9pt; }"_s;
    // Puts the given rules into a style element in the head, through the %1 slot.
    auto styled = [&](const QString& rules) { return page.arg(u"<style>"_s + rules + u"</style>"_s); };

    const QImage withShared = firstPage(Template(page.arg(QString()), shared));
    // A shared sheet must draw exactly like the same rules written into the template.
    EXPECT_EQ(withShared, firstPage(Template(styled(shared))));
    // Without any sheet, the heading's size and colour differ, so the image has to change.
    EXPECT_NE(withShared, firstPage(Template(page.arg(QString()))));
    // The template's own 9pt rule has to override the shared 20pt rule, just as it would if it
    // came after the shared rules in one style element.
    EXPECT_EQ(firstPage(Template(styled(own), shared)), firstPage(Template(styled(shared + u' ' + own))));
}

// Every shipped template is read with the folder's shared sheet and repeats
// none of its rules.
TEST(ReportRender, ShippedTemplatesShareOneStyleSheet)
{
    const QString templates = QDir(testenv::sourceDir()).filePath(u"templates"_s);
    const QString sheet = loadSharedStyleSheet(templates);
    ASSERT_TRUE(sheet.contains(u"table.list th"_s));
    QStringList rules;
    // Only one-line rules are collected: a line with an opening brace that ends in a closing brace
    // once trimmed.
    for (const QString& line : sheet.split(u'\n'))
        if (line.contains(u'{') && line.trimmed().endsWith(u'}')) rules << line.trimmed();
    const QStringList files = QDir(templates).entryList({u"*.tpl.html"_s}, QDir::Files);
    // Guards against an empty or wrong folder passing with nothing checked.
    ASSERT_GE(files.size(), 15);
    for (const QString& name : files) {
        QString err;
        const auto tpl = Template::load(templates, name, &err);
        ASSERT_TRUE(tpl) << err.toStdString();
        // Every template has to carry exactly the folder's shared sheet text.
        EXPECT_EQ(tpl->styleSheet(), sheet) << name.toStdString();
        EXPECT_TRUE(tpl->html().startsWith(u"<html>"_s) && tpl->html().trimmed().endsWith(u"</html>"_s))
            << name.toStdString();
        // No template may repeat any one-line shared rule word for word.
        for (const QString& rule : rules) EXPECT_FALSE(tpl->html().contains(rule)) << name.toStdString() << ": " << rule.toStdString();
    }
}
