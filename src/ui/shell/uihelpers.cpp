/*
 * Builds the widgets the windows share, each with fixed settings so that all windows behave alike.
 * It makes labels named for caption lookup, buttons that never become default by themselves, and
 * checked edits whose validator lambdas capture their limits. It also makes dated edits, list
 * tooltips and read-only row tables. Each builder creates its widget under the given parent, which
 * owns it; buttonRow returns a layout with no parent, which the caller must add to one.
 */
#include "shell/uihelpers.h"

#include "billing/money.h"
#include "shell/fieldcheck.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace uihelpers {

QLabel* label(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    return l;
}

void addRow(QWidget* parent, QFormLayout* form, const QString& labelName, const QString& text, QWidget* field)
{
    form->addRow(label(parent, labelName, text), field);
}

QPushButton* button(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    // An empty name is not set, leaving the button unnamed.
    if (!objectName.isEmpty()) b->setObjectName(objectName);
    // Turned off so that a focused button does not take Enter; HouseDialog::setPrimaryButton
    // decides which button does.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right edge, where they keep the list's order.
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

CheckedEdit* digitsEdit(QWidget* parent, int maxLength)
{
    // maxLength is captured by value, so each edit keeps the limit it was built with; the default
    // of 9 comes from the header.
    return new CheckedEdit([maxLength](const QString& t) { return shell::wholeNumberReason(t, maxLength); }, parent);
}
CheckedEdit* signedDigitsEdit(QWidget* parent, int maxLength)
{
    return new CheckedEdit([maxLength](const QString& t) { return shell::wholeNumberReason(t, maxLength, true); },
                           parent);
}
CheckedEdit* moneyEdit(QWidget* parent)
{
    return new CheckedEdit([](const QString& t) { return shell::decimalReason(t, 2, 10, true); }, parent);
}
CheckedEdit* amountEdit(QWidget* parent, bool wholeYuan)
{
    auto* e = new CheckedEdit([wholeYuan](const QString& t) { return billing::amountFieldReason(t, wholeYuan); },
                              parent);
    // The placeholder shows the expected unit while the field is empty.
    e->setPlaceholderText(wholeYuan ? u"整数元"_s : u"元"_s);
    return e;
}

QDateEdit* dateEdit(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setCalendarPopup(true);
    return d;
}

void useListTips(QWidget* view)
{
    // 0xF0CAA6 as the original stored it (blue first): a light blue.
    view->setStyleSheet(view->styleSheet() +
                        u" QToolTip { font-size: 18pt; color: black; background-color: #A6CAF0;"
                        u" border: 1px solid #6f8fb0; }"_s);
}

QTableView* listView(QWidget* parent, QAbstractItemModel* model)
{
    auto* v = new QTableView(parent);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Together with the row behaviour, a click selects exactly one whole row; no edit trigger is
    // allowed, and the last column stretches to fill the width.
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setVisible(false);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace uihelpers
