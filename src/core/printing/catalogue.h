#pragma once
// The reports the print window offers and the template file each company
// layout uses for them. The four layouts differ only in these names and in
// what they support, so they are data here rather than window classes.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace printing {

enum class Layout { Public, RE03, RUROR, ZUDI };

// Which layout a company gets: only with the relay host of profile A do the
// company-specific layouts apply (exact text comparison).
Layout layoutFor(const QString& aepHost, const QString& profileAHost, int companyId);

struct ReportEntry
{
    int index;
    QString name;
    int panelKind;     // 0 none, 1 date range, 2 date range + "不含补水"
    bool prepaidOnly;
};

const QList<ReportEntry>& reportCatalogue();
// "售水收据打印": the receipt printed after a top-up.
inline constexpr int kSaleReceiptReport = 3;

// Companies 8 and 45 print a charge summary of the day: their entry 0 is
// "收费汇总" and its date range starts today.
bool printsDailyChargeSummary(int companyId);

// Entries the window lists: a post-paid company sees only entry 0, named as
// above for the companies that print the day's charge summary.
QList<ReportEntry> visibleReports(bool prepaid, int companyId);

// Our template files carry their own extension: they are HTML, not the
// original engine's format.
inline QString templateExtension() { return QStringLiteral(".tpl.html"); }

enum class PrintMode { Preview, Direct };

// Template file of a report, or nothing when the layout prints nothing for it.
std::optional<QString> templateFor(Layout layout, int index, PrintMode mode);
// The reprint of one top-up and the customer statement.
QString reprintTemplate();
QString statementTemplate();

// Every template file shipped with the program.
QStringList shippedTemplates();

// Shown when reports 3 and 10 cannot be filled.
inline QString priceSchemeMessage() { return QStringLiteral("请添加和选择计价方式！"); }

} // namespace printing
