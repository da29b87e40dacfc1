#pragma once
// The fill-in language of the templates (printing/template.h) parsed into a
// tree: text, values, repeated sections and conditions, and the expressions
// inside them. Internal to the printing subsystem.
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace printing::detail {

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

// Parses a template's text into nodes up to the closing tag of the open
// section: "" for the whole template, a dataset name inside {{#each}}, "if"
// inside {{#if}} (which also stops at {{else}}, reported through `sawElse`).
bool parseNodes(QStringView src, qsizetype& pos, std::vector<Node>& out, const QString& closing, QString* error,
                bool* sawElse = nullptr);

} // namespace printing::detail
