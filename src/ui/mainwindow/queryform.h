#pragma once
// What the two query windows ("查询条件" and "查询窗体") share: one check
// box per condition and one text input per text condition, both found by the
// condition's label, and the price-group choice.
#include "shell/housedialog.h"

#include <QHash>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace mainwindow {

class QueryForm : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    // The check box of a condition by its label ("联系人", "是否验收", …).
    QCheckBox* check(const QString& label) const { return m_checks.value(label); }
    QLineEdit* edit(const QString& label) const { return m_edits.value(label); }

protected:
    QueryForm(TDM_TWO& dm, Notifier& notifier, const QString& objectName, const QString& title, QWidget* parent);

    QCheckBox* addCheck(const QString& label);
    // The text input of a condition; typing into it ticks the condition.
    QLineEdit* addEdit(const QString& label);
    // Any other input of a condition (choice, range, date): changing it ticks
    // the condition, so a value the operator gave is never ignored.
    void tie(QWidget* input, const QString& label);
    bool isOn(const QString& label) const;
    // "缺省" (0), then the company's price groups; nothing chosen at first.
    QComboBox* priceGroupBox();
    // The chosen group's id; -1 when none is chosen.
    static qint64 chosenPriceGroup(const QComboBox* box);

    TDM_TWO& m_dm;
    Notifier& m_notifier;

private:
    QHash<QString, QCheckBox*> m_checks;
    QHash<QString, QLineEdit*> m_edits;
};

} // namespace mainwindow
