/*
 * Base dialog for query windows: each condition has a check box, found by its label, and
 * optionally an input that ticks that box when the operator changes it. Subclasses create the
 * boxes and inputs with addCheck, addEdit and tie, and read them back with isOn, check and edit;
 * priceGroupBox and chosenPriceGroup supply the price-group choice with -1 for no choice.
 */
#include "mainwindow/queryform.h"

#include "billing/accounts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace mainwindow {

QueryForm::QueryForm(TDM_TWO& dm, Notifier& notifier, const QString& objectName, const QString& title,
                     QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(objectName);
    setWindowTitle(title);
}

QCheckBox* QueryForm::addCheck(const QString& label)
{
    auto* c = new QCheckBox(label, this);
    // Boxes are keyed by label, so a second box with the same label replaces the first in lookups.
    m_checks.insert(label, c);
    return c;
}

QLineEdit* QueryForm::addEdit(const QString& label)
{
    auto* e = new QLineEdit(this);
    m_edits.insert(label, e);
    // The edit is tied before any box may exist for its label; tie looks the box up later, so the
    // order of creation does not matter.
    tie(e, label);
    return e;
}

void QueryForm::tie(QWidget* input, const QString& label)
{
    // Looked up when the value changes: the box may be made after its input.
    auto tick = [this, label] {
        // Changing an input whose label has no box does nothing.
        if (QCheckBox* c = m_checks.value(label)) c->setChecked(true);
    };
    // Only these four input types are connected; any other widget is accepted silently and never
    // ticks its box.
    if (auto* e = qobject_cast<QLineEdit*>(input)) connect(e, &QLineEdit::textEdited, this, tick);
    else if (auto* c = qobject_cast<QComboBox*>(input)) connect(c, &QComboBox::activated, this, tick);
    else if (auto* d = qobject_cast<QDateTimeEdit*>(input)) connect(d, &QDateTimeEdit::dateTimeChanged, this, tick);
    else if (auto* b = qobject_cast<QAbstractButton*>(input)) connect(b, &QAbstractButton::toggled, this, tick);
}

bool QueryForm::isOn(const QString& label) const
{
    const QCheckBox* c = m_checks.value(label);
    return c && c->isChecked();
}

QComboBox* QueryForm::priceGroupBox()
{
    // Customers carry the id of their price group, so the groups are listed.
    auto* box = new QComboBox(this);
    box->addItem(u"缺省"_s, qint64(0));
    for (const billing::IdName& g : billing::loadPriceGroups(m_dm)) box->addItem(g.name, qint64(g.id));
    // With no current item, chosenPriceGroup reports -1, which keeps "no choice" apart from the
    // default group's 0.
    box->setCurrentIndex(-1);
    return box;
}

qint64 QueryForm::chosenPriceGroup(const QComboBox* box)
{
    return box->currentIndex() >= 0 ? box->currentData().toLongLong() : -1;
}

} // namespace mainwindow
