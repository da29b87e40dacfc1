#include "shell/uihelpers.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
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
    if (!objectName.isEmpty()) b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

static QLineEdit* patternEdit(QWidget* parent, const QString& pattern, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    e->setMaxLength(maxLength);
    return e;
}

QLineEdit* digitsEdit(QWidget* parent, int maxLength) { return patternEdit(parent, u"[0-9]*"_s, maxLength); }
QLineEdit* signedDigitsEdit(QWidget* parent, int maxLength)
{
    return patternEdit(parent, u"-?[0-9]*"_s, maxLength);
}
QLineEdit* moneyEdit(QWidget* parent) { return patternEdit(parent, u"-?[0-9]{0,10}(\\.[0-9]{0,2})?"_s, 14); }

QDateEdit* dateEdit(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setCalendarPopup(true);
    return d;
}

QTableView* listView(QWidget* parent, QAbstractItemModel* model)
{
    auto* v = new QTableView(parent);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setVisible(false);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace uihelpers
