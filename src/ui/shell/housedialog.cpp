/*
 * Gives each dialog derived from HouseDialog three keyboard behaviours: one default button, a
 * discard question on close, and a tab order taken from the layouts. The discard check compares
 * two lists of "objectName=value" strings built by snapshot(). The first is taken when the dialog
 * is shown and the second when it is closed, so both must come from the same widgets in the same
 * order. showEvent sets the tab order only on the first show, then records the baseline snapshot
 * on every show; markUnchanged moves that baseline at any other time.
 */
#include "shell/housedialog.h"

#include "shell/notifier.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace uihelpers {

HouseDialog::HouseDialog(QWidget* parent, Notifier* notifier) : QDialog(parent), m_notifier(notifier) {}

// Clears default and autoDefault on every push button found under the dialog at this moment, then
// marks b. A button created after this call keeps its own settings, and a null b leaves the dialog
// with no default button.
void HouseDialog::setPrimaryButton(QPushButton* b)
{
    for (QPushButton* other : findChildren<QPushButton*>()) {
        other->setAutoDefault(false);
        other->setDefault(false);
    }
    m_primary = b;
    if (b) b->setDefault(true);
}

QString HouseDialog::discardQuestion() { return u"放弃已输入的内容吗？"_s; }

QStringList HouseDialog::snapshot() const
{
    QStringList values;
    // The result is compared as an ordered list, so an editable widget added or removed after the
    // show changes it even when nothing was typed.
    for (QWidget* w : findChildren<QWidget*>()) {
        // A dialog opened from this one (add an operator, pick a group) is its
        // child too; what is typed there belongs to that dialog, not this one.
        if (w->window() != this) continue;
        QString v;
        QWidget* parent = w->parentWidget();
        // The line edit inside a combo box or a date field is read through its owner.
        const bool inner = qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent);
        // Read-only text and date fields are skipped because the operator cannot type in them;
        // combo boxes, spin boxes and check boxes are recorded in any state, disabled ones too.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && !inner) {
            if (e->isReadOnly()) continue;
            v = e->text();
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            if (p->isReadOnly()) continue;
            v = p->toPlainText();
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            if (t->isReadOnly()) continue;
            v = t->toPlainText();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Index and text together, so typing over an editable combo's text, or picking another
            // entry with the same text, still counts as a change. For example, index 2 showing 东区
            // gives "2|东区".
            v = QString::number(c->currentIndex()) + u'|' + c->currentText();
        } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
            if (d->isReadOnly()) continue;
            v = d->dateTime().toString(Qt::ISODate);
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            v = s->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable() && !qobject_cast<QPushButton*>(w)) {
            v = b->isChecked() ? u"1"_s : u"0"_s;
        } else {
            continue;
        }
        values << w->objectName() + u'=' + v;
    }
    return values;
}

bool HouseDialog::hasTypedChanges() const { return snapshot() != m_shown; }

void HouseDialog::markUnchanged() { m_shown = snapshot(); }

void HouseDialog::reject()
{
    // Asks only while the dialog is visible and a notifier is set. Answering no returns before
    // QDialog::reject, so the dialog stays open. With no notifier, or no change since the
    // baseline, it closes at once.
    if (isVisible() && m_notifier && hasTypedChanges() && !m_notifier->ask(discardQuestion())) return;
    QDialog::reject();
}

void HouseDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Computed once, so reopening the dialog does not overwrite a tab order that code changed
    // after the first show.
    if (!m_ordered) {
        m_ordered = true;
        setTabOrderByLayout(this);
    }
    // Every show resets the baseline, so values that code put into the fields before showing never
    // count as typed.
    markUnchanged();
}

// ---------------------------------------------------------------- tab order

namespace {

void collectLayout(QLayout* layout, QWidget* root, QList<QWidget*>& out);

// Other top-level windows (nested dialogs) are skipped, but the root itself is not. A tab widget
// contributes only its pages, in page order, and never itself.
void collectWidget(QWidget* w, QWidget* root, QList<QWidget*>& out)
{
    if (!w || (w != root && w->isWindow())) return;
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) collectWidget(tabs->widget(i), root, out);
        return;
    }
    // A group box that can be ticked is a field itself, before its contents.
    if (w->layout()) {
        if (w->focusPolicy() & Qt::TabFocus) out << w;
        collectLayout(w->layout(), root, out);
        return;
    }
    if (w->focusPolicy() & Qt::TabFocus) out << w;
}

void collectItem(QLayoutItem* item, QWidget* root, QList<QWidget*>& out)
{
    if (!item) return;
    if (QWidget* w = item->widget()) collectWidget(w, root, out);
    else if (QLayout* l = item->layout()) collectLayout(l, root, out);
}

void collectLayout(QLayout* layout, QWidget* root, QList<QWidget*>& out)
{
    // Grid items come back in insertion order, not visual order. Sorting by the top-left cell, row
    // then column, gives the reading order. For example, items added at (1,0), (0,1), (0,0) are
    // visited as (0,0), (0,1), (1,0); the sort is stable, so items sharing a start cell keep their
    // insertion order.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        struct Cell { int row, col, index; };
        std::vector<Cell> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int r = 0, c = 0, rs = 0, cs = 0;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            cells.push_back({r, c, i});
        }
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (const Cell& c : cells) collectItem(grid->itemAt(c.index), root, out);
        return;
    }
    // A QLabel has no tab focus by default, so collectWidget drops the label and keeps the field
    // of each row.
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int r = 0; r < form->rowCount(); ++r)
            for (QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                collectItem(form->itemAt(r, role), root, out);
        return;
    }
    // Box layouts and any other layout kind are walked in item order.
    for (int i = 0; i < layout->count(); ++i) collectItem(layout->itemAt(i), root, out);
}

} // namespace

void setTabOrderByLayout(QWidget* root)
{
    if (!root || !root->layout()) return;
    QList<QWidget*> order;
    collectLayout(root->layout(), root, order);
    order.removeIf([](QWidget* w) { return !w; });
    // Chains neighbouring pairs, so n widgets need n-1 setTabOrder calls; with zero or one widget
    // nothing is changed.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

} // namespace uihelpers
