/*
 * Resolves which company layout applies and which report entries the print window lists, then maps
 * each entry index to a template file name ending in templateExtension(). The usual path is
 * layoutFor to pick the layout, visibleReports to build the list from the static catalogue, then
 * templateFor with an entry's index, that layout and the print mode.
 */
#include "printing/catalogue.h"

using namespace Qt::StringLiterals;

namespace printing {

Layout layoutFor(const QString& aepHost, const QString& profileAHost, int companyId)
{
    // A host mismatch yields Public for every company id, so companies 29, 45, 71 and 639 get
    // their own layout only when both host strings are equal.
    if (aepHost != profileAHost)
        return Layout::Public;
    switch (companyId) {
    case 29: return Layout::RE03;
    case 45: return Layout::RUROR;
    case 71:
    case 639: return Layout::ZUDI;
    default: return Layout::Public;
    }
}

const QList<ReportEntry>& reportCatalogue()
{
    // Built once on the first call and shared by every caller; each entry's index equals its
    // position in the list.
    static const QList<ReportEntry> entries = {
        {0, u"小区按日汇总"_s, 1, false},
        {1, u"充值打印"_s, 0, true},
        {2, u"周期结算打印"_s, 0, true},
        {3, u"售水收据打印"_s, 0, true},
        {4, u"操作员收费日志"_s, 2, true},
        {5, u"收费汇总(按小区)"_s, 2, true},
        {6, u"收费汇总(按价格方案)"_s, 2, true},
        {7, u"收费汇总(按操作员)"_s, 2, true},
        {8, u"收费汇总(按日期)"_s, 2, true},
        {9, u"收费汇总(按付费方式)"_s, 2, true},
        {10, u"售水收据打印(后付费)"_s, 0, true},
        {11, u"污水打印"_s, 1, true},
        {12, u"污水汇总打印"_s, 2, true},
    };
    return entries;
}

bool printsDailyChargeSummary(int companyId)
{
    return companyId == 8 || companyId == 45;
}

QList<ReportEntry> visibleReports(bool prepaid, int companyId)
{
    QList<ReportEntry> out;
    // The loop takes each entry by value, so renaming entry 0 changes only the returned copy,
    // never the shared catalogue.
    for (ReportEntry e : reportCatalogue()) {
        if (e.prepaidOnly && !prepaid)
            continue;
        if (e.index == 0 && printsDailyChargeSummary(companyId))
            e.name = u"收费汇总"_s;
        out << e;
    }
    return out;
}

namespace {

QString file(const QString& base) { return base + templateExtension(); }
// The prefix already ends in 0, so numbered(4) gives paybill_wq04 and numbered(12) gives
// paybill_wq012, each with the template extension.
QString numbered(int index) { return file(u"paybill_wq0"_s + QString::number(index)); }

} // namespace

std::optional<QString> templateFor(Layout layout, int index, PrintMode mode)
{
    const bool direct = mode == PrintMode::Direct;
    const bool special = layout != Layout::Public;
    const bool ruror = layout == Layout::RUROR || layout == Layout::ZUDI;
    // For example, RUROR with index 2 in Direct mode returns nothing, ZUDI with index 3 gives
    // paybill_zudi01, and RE03 with index 0 gives buildTotalByDay because only RUROR and ZUDI
    // count as ruror.
    if (index < 0)
        return std::nullopt;
    // The company layouts print nothing directly for these entries.
    if (special && direct && (index == 0 || index == 2 || index == 10 || index > 12))
        return std::nullopt;
    // Entries 11 and 12 resolve only for the Public layout, in either mode.
    if (special && (index == 11 || index == 12))
        return std::nullopt;
    switch (index) {
    case 0: return ruror ? file(u"paybill_ruror04"_s) : file(u"buildTotalByDay"_s);
    case 1: return file(u"paybill"_s);
    case 2: return file(u"periodbalancebill"_s);
    case 3:
        if (layout == Layout::RUROR)
            return file(u"paybill_ruror01"_s);
        if (layout == Layout::ZUDI)
            return file(u"paybill_zudi01"_s);
        return file(u"paybill_wq01"_s);
    case 10:
        // Direct printing resolves by number, the window by name.
        return direct ? numbered(10) : file(u"paybill_sdqx01"_s);
    // Reached for 4 to 9, for 11 and 12 under Public, and for indexes above 12 under Public.
    default: return numbered(index);
    }
}

QString reprintTemplate() { return file(u"paybill_wq01"_s); }
QString statementTemplate() { return file(u"paybill_ruror02"_s); }

QStringList shippedTemplates()
{
    QStringList names = {file(u"buildTotalByDay"_s), file(u"paybill"_s), file(u"periodbalancebill"_s),
                         file(u"paybill_wq01"_s)};
    // These are the same numbered names the default case gives for 4 to 12; numbered(10) is the
    // Direct file of entry 10.
    for (int i = 4; i <= 12; ++i)
        names << numbered(i);
    names << file(u"paybill_sdqx01"_s) << file(u"paybill_ruror01"_s) << file(u"paybill_ruror02"_s)
          << file(u"paybill_ruror04"_s) << file(u"paybill_zudi01"_s);
    return names;
}

} // namespace printing
