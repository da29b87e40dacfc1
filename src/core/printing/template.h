#pragma once
// Receipt and bill templates: HTML files with a small, safe fill-in language.
//
//   {{ expression }}                     a value, HTML-escaped
//   {{#each ADODetail}} … {{/each}}      repeated for each row of a dataset
//   {{#if expression}} … {{else}} … {{/if}}   shown when the value is true
//   <span data-name="memo39">…</span>    a named text object the client sets
//   <meta name="page" content="80x120mm; margins 3mm; page-numbers">
//
// Expressions are literals ('text', 12, 3.5), fields (ADOMaster.name, or a
// bare column of the innermost repeated row, else of ADOMaster's first row),
// the variables customerid and <currentindex>, calls of whitelisted
// functions, + - * / over exact decimals (NULL counts as 0), comparisons
// = <> < > <= >= (by value for numbers, else as text; 1 or 0), & joining
// text, and parentheses. Write a space after "<" in a comparison: "<name>"
// is a variable. A value is true unless empty or 0.
// Functions, case-insensitive: calcwaterrate, MoneyCn, MoneyCn1,
// GetPayStyle, number(x[, decimals]), date(x, 'format'), now(['format']),
// sum(Dataset.column), count(Dataset), first(Dataset.column),
// last(Dataset.column), rownum() (the repeated row's number from 1),
// iif(x, a, b) (only the chosen branch is evaluated), trim(x).
// There is no scripting and no SQL: the datasets always come from the
// client, so an operator-edited file can neither run code nor queries.
// A named object's element holds plain text only (no nested element of the
// same tag).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace db { class ResultSet; }

namespace printing {

// Plain rows of one dataset; NULL cells are empty text.
struct Dataset
{
    QStringList columns;
    QList<QStringList> rows;

    int columnIndex(QStringView name) const; // case-insensitive, -1 if absent
    static Dataset fromResultSet(const db::ResultSet& rs);
};

struct PageSetup
{
    QString sizeName = QStringLiteral("A4"); // "A4", "A5", "B5", "A3", "Letter"; empty: custom
    double widthMm = 210;   // portrait width
    double heightMm = 297;  // portrait height
    bool landscape = false;
    double marginLeftMm = 10, marginTopMm = 10, marginRightMm = 10, marginBottomMm = 10;
    bool pageNumbers = false;
};

// Reads the page setup of a template's <meta name="page" content="…">; an
// absent meta gives A4 portrait with 10 mm margins.
std::optional<PageSetup> parsePageSetup(const QString& html, QString* error);

// A template is named by a plain file name inside its directory: no path
// separators, no "." or "..".
bool isPlainTemplateName(const QString& fileName);

// The style sheet every template of a directory shares ("receipts.css"
// beside the templates). The renderer places it in each page ahead of the
// template's own <style>, whose rules win; a template stays a whole HTML file
// and says only where it differs.
inline QString sharedStyleSheetName() { return QStringLiteral("receipts.css"); }
// The shared style sheet of a template directory; empty when it has none.
QString loadSharedStyleSheet(const QString& dir);

class Template
{
public:
    Template() = default;
    explicit Template(QString html, QString styleSheet = {})
        : m_html(std::move(html)), m_styleSheet(std::move(styleSheet))
    {
    }
    // `fileName` is a plain name inside `dir` (the application's or a
    // configured template directory, never the working directory), read with
    // the directory's shared style sheet. A missing file gives "<fileName>不存在!".
    static std::optional<Template> load(const QString& dir, const QString& fileName, QString* error);
    const QString& html() const { return m_html; }
    const QString& styleSheet() const { return m_styleSheet; }
private:
    QString m_html;
    QString m_styleSheet;
};

// What the client hands to a template.
struct ReportData
{
    QMap<QString, Dataset> datasets; // "ADOMaster", "ADOOther", "ADODetail"
    QMap<QString, QString> objects;  // named text objects: "memo39" -> operator name
    QString customerId;
};

struct FilledReport
{
    bool ok = false;
    QString error; // why the template could not be filled
    QString html;
    QString styleSheet; // the shared style sheet, for the renderer to place in each page
    PageSetup page;
};

FilledReport fill(const Template& tpl, const ReportData& data);

// Names of the datasets a template may use.
QStringList datasetNames();

} // namespace printing
