// Filling a template: the parser of {{ }} tags, #each and #if sections,
// expressions and functions, the page setup and the named objects, then the
// long-list finder on the result, on arbitrary text.
#include "printing/longtable.h"
#include "printing/template.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const printing::ReportData d = [] {
        printing::ReportData r;
        r.customerId = u"7"_s;
        r.datasets[u"ADOMaster"_s] = {{u"name"_s, u"money"_s}, {{u"张三"_s, u"12.50"_s}}};
        r.datasets[u"ADOOther"_s] = {{u"x"_s}, {}};
        printing::Dataset detail{{u"item"_s, u"amount"_s, u"ton"_s}, {}};
        for (int i = 0; i < 70; ++i)
            detail.rows << QStringList{u"项%1"_s.arg(i), QString::number(i) + u".5"_s, QString::number(i * 1000)};
        r.datasets[u"ADODetail"_s] = detail;
        r.objects[u"memo39"_s] = u"操作员"_s;
        return r;
    }();
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const printing::FilledReport r = printing::fill(printing::Template(html), d);
    if (r.ok)
        printing::findLongTable(r.html, 60);
    printing::findLongTable(html, 1);
    return 0;
}
