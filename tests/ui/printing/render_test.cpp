#include "printing/reportrender.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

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
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    EXPECT_TRUE(filled.html.contains(u"叁拾柒元伍角整"_s));
    const QString path = dir.filePath(u"receipt.pdf"_s);
    const RenderResult r = renderPdf(filled, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

TEST(ReportRender, LongListRunsOverSeveralReceiptPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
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
    const QString templates = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(u"../../../templates"_s);
    QString err;
    const auto tpl = Template::load(templates, *templateFor(Layout::Public, 3, PrintMode::Direct), &err);
    ASSERT_TRUE(tpl) << err.toStdString();
    ReportData d;
    d.customerId = u"7"_s;
    d.datasets[u"ADOMaster"_s] = {{u"id"_s, u"charge_id"_s, u"name"_s, u"address"_s, u"watermeter_logic"_s,
                                   u"groupname"_s, u"pricememo"_s},
                                  {{u"7"_s, u"A0007"_s, u"王五"_s, u"幸福路 3 号"_s, u"10086"_s, u"居民阶梯"_s, u""_s}}};
    d.datasets[u"ADOOther"_s] = {{u"change_money"_s, u"change_ton"_s, u"change_datetime"_s, u"paystyle"_s, u"save_money"_s},
                                 {{u"120.50"_s, u"30.00"_s, u"2024-05-06 09:10:11"_s, u"1"_s, u""_s}}};
    d.datasets[u"ADODetail"_s] = {{u"maxid"_s, u"counts"_s}, {{u"981"_s, u"4"_s}}};
    d.objects[u"memo39"_s] = u"收费员甲"_s;
    const FilledReport filled = fill(*tpl, d);
    ASSERT_TRUE(filled.ok) << filled.error.toStdString();
    for (const QString& s : {u"壹佰贰拾元伍角整"_s, u"扫码"_s, u"收费员甲"_s, u"A0007"_s, u"2024-05-06 09:10"_s})
        EXPECT_TRUE(filled.html.contains(s)) << s.toStdString();
    EXPECT_EQ(filled.page.widthMm, 80);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderResult r = renderPdf(filled, dir.filePath(u"wq01.pdf"_s));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 1);
}

TEST(ReportRender, ShippedOperatorLogRunsOverPages)
{
    const QString templates = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(u"../../../templates"_s);
    QString err;
    const auto tpl = Template::load(templates, *templateFor(Layout::Public, 4, PrintMode::Preview), &err);
    ASSERT_TRUE(tpl) << err.toStdString();
    ReportData d;
    Dataset detail{{u"id"_s, u"customer_id"_s, u"change_money"_s, u"change_ton"_s, u"change_datetime"_s,
                    u"paystyle"_s, u"username"_s, u"name"_s, u"charge_id"_s, u"mobile"_s, u"address"_s},
                   {}};
    for (int i = 1; i <= 120; ++i)
        detail.rows << QStringList{QString::number(i), u"5"_s, u"10.01"_s, u"2.50"_s, u"2024-05-06 09:10:11"_s,
                                   QString::number(i % 7), u"op1"_s, u"户%1"_s.arg(i), u"C%1"_s.arg(i), u""_s, u"路"_s};
    d.datasets[u"ADODetail"_s] = detail;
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
