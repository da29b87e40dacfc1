/*
 * Builds the widgets that every record window shares, and routes clipboard copies and modal runs
 * through optional test hooks. copyText and runDialog fall back to the system clipboard and
 * QDialog::exec when their hook is empty. The view, radio-row, number-field and status-bar helpers
 * give each new widget the passed parent, so Qt deletes them with it. HeaderSorter listens to the
 * view's header clicks and keeps the last column and direction, so that a repeated click on a
 * column flips its order.
 */
#include "records/recordlist.h"

#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTreeView>

namespace records::ui {

void copyText(const ClipboardSink& sink, const QString& text)
{
    // Empty text is dropped before either path runs, so a hook never receives an empty string and
    // the clipboard keeps its old contents.
    if (text.isEmpty()) return;
    if (sink)
        sink(text);
    else
        QGuiApplication::clipboard()->setText(text);
}

int runDialog(const DialogRunner& runner, QDialog& dialog)
{
    // A set runner returns whatever code it chooses in place of exec's Accepted or Rejected, and
    // callers compare that code against QDialog::Accepted.
    return runner ? runner(dialog) : dialog.exec();
}

QTreeView* makeListView(QWidget* parent, QAbstractItemModel* model, int fontSize)
{
    auto* v = new QTreeView(parent);
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setAlternatingRowColors(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAllColumnsShowFocus(true);
    v->setModel(model);
    v->header()->setSectionsClickable(true);
    v->header()->setSectionsMovable(false);
    v->header()->setStretchLastSection(false);
    // A fontSize of 0 or below keeps the font the view inherits.
    if (fontSize > 0) {
        QFont f = v->font();
        f.setPointSize(fontSize);
        v->setFont(f);
    }
    return v;
}

void applyWidths(QTreeView* view, const shell::ColumnLayout& layout)
{
    // Section c of the header takes widths[c], so widths must hold at least layout.size() entries.
    for (int c = 0; c < layout.size(); ++c) view->header()->resizeSection(c, layout.widths[size_t(c)]);
}

QList<QRadioButton*> choiceButtons(QWidget* parent, QHBoxLayout* row, const QStringList& texts, int checked)
{
    // The group makes the buttons mutually exclusive and, being a child of parent, lives as long
    // as they do.
    auto* group = new QButtonGroup(parent);
    QList<QRadioButton*> buttons;
    for (const QString& text : texts) {
        auto* b = new QRadioButton(text, parent);
        group->addButton(b);
        row->addWidget(b);
        buttons << b;
    }
    // An out-of-range index, such as -1, leaves every button unchecked.
    if (checked >= 0 && checked < buttons.size()) buttons[checked]->setChecked(true);
    return buttons;
}

QLineEdit* numberField(QWidget* parent, QHBoxLayout* row, const QString& text, const QString& unit, int maxLength)
{
    QLineEdit* e = uihelpers::digitsEdit(parent, maxLength);
    e->setText(text);
    e->setMaximumWidth(60);
    row->addWidget(e);
    row->addWidget(new QLabel(unit, parent));
    return e;
}

StatusPanels makeStatusBar(QWidget* parent)
{
    StatusPanels s;
    s.bar = new QStatusBar(parent);
    s.bar->setSizeGripEnabled(false);
    // The third panel takes a stretch of 2 out of 5 in total, twice the share of each other panel.
    const int stretch[4] = {1, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        s.panel[i] = new QLabel(s.bar);
        s.panel[i]->setTextFormat(Qt::PlainText);
        s.bar->addWidget(s.panel[i], stretch[i]);
    }
    return s;
}

HeaderSorter::HeaderSorter(QTreeView* view, LogLoader* loader, std::function<bool()> allowed)
    : QObject(view), m_view(view), m_loader(loader), m_allowed(std::move(allowed))
{
    // The sorter is a child of the view, so it is deleted together with the view and its header.
    connect(view->header(), &QHeaderView::sectionClicked, this, &HeaderSorter::clicked);
}

void HeaderSorter::clicked(int column)
{
    // A refused click changes nothing, not even the remembered column or direction.
    if ((m_allowed && !m_allowed()) || m_loader->isLoading()) return;
    // Example: clicking column 2 sorts it ascending, a second click sorts it descending, and a
    // click on column 3 sorts ascending again. After reset() the next click is always ascending.
    m_descending = column == m_column ? !m_descending : false;
    m_column = column;
    const Qt::SortOrder order = m_descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The header arrow moves only when the loader accepts the sort.
    if (m_loader->sort(column, order)) {
        m_view->header()->setSortIndicatorShown(true);
        m_view->header()->setSortIndicator(column, order);
    }
}

} // namespace records::ui
