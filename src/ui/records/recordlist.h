#pragma once
// Pieces every record window builds the same way: the read-only list view
// in the workstation's font size, the four-panel status bar, header-click
// sorting that waits for loads to end, and how modal dialogs are run (tests
// answer them in place of the operator).
#include "shell/titledisplay.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAbstractItemModel;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStatusBar;
class QTreeView;
class QWidget;

namespace records {
class LogLoader;
}

namespace records::ui {

// Where copied texts go: the clipboard unless a test takes them.
using ClipboardSink = std::function<void(const QString&)>;
void copyText(const ClipboardSink& sink, const QString& text);

// Runs a modal dialog and returns its result; empty: QDialog::exec().
using DialogRunner = std::function<int(QDialog&)>;
int runDialog(const DialogRunner& runner, QDialog& dialog);

QTreeView* makeListView(QWidget* parent, QAbstractItemModel* model, int fontSize);
// Column widths of a layout (display order) on the view's header.
void applyWidths(QTreeView* view, const shell::ColumnLayout& layout);

// One exclusive choice: a radio button per text, in order, added to `row`;
// button `checked` starts selected. The windows index them by their enums.
QList<QRadioButton*> choiceButtons(QWidget* parent, QHBoxLayout* row, const QStringList& texts, int checked);
// A digits-only field with its first value and its unit after it, added to `row`.
QLineEdit* numberField(QWidget* parent, QHBoxLayout* row, const QString& text, const QString& unit, int maxLength);

// A status bar of four panels; the third shows loading progress and totals.
struct StatusPanels
{
    QStatusBar* bar = nullptr;
    QLabel* panel[4] = {};
};
StatusPanels makeStatusBar(QWidget* parent);

// A header click sorts the list by that column through the loader (which
// keeps a total row last and refuses while it loads); a second click on the
// same column reverses the order. `allowed` says whether the list may be
// sorted at all.
class HeaderSorter : public QObject
{
    Q_OBJECT
public:
    HeaderSorter(QTreeView* view, LogLoader* loader, std::function<bool()> allowed);
    void reset() { m_column = -1; }

private:
    void clicked(int column);
    QTreeView* m_view;
    LogLoader* m_loader;
    std::function<bool()> m_allowed;
    int m_column = -1;
    bool m_descending = false;
};

} // namespace records::ui
