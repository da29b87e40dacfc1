#pragma once
// "查询条件": one check box and one input per condition; the checked ones
// are joined with AND by the core (mainwindow/search.h).
#include "mainwindow/search.h"

#include <QDialog>
#include <QHash>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;

namespace mainwindow {

// The price-group condition of the query windows: "缺省" (0), then the
// company's groups; nothing chosen at first.
QComboBox* priceGroupBox(TDM_TWO& dm, QWidget* parent);
// The chosen group's id; -1 when none is chosen.
qint64 chosenPriceGroup(const QComboBox* box);

class TFrmQueryInfo : public QDialog
{
    Q_OBJECT
public:
    TFrmQueryInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    QueryConditions conditions() const;
    // The check box of a condition by its label ("联系人", "是否验收", …).
    QCheckBox* check(const QString& label) const { return m_checks.value(label); }
    QLineEdit* edit(const QString& label) const { return m_edits.value(label); }
    QCheckBox* acceptedBox() const { return m_accepted; }

    // Refuses with "没有选择条件！" when nothing is checked.
    void accept() override;

private:
    bool on(const QString& label) const;

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QHash<QString, QCheckBox*> m_checks;
    QHash<QString, QLineEdit*> m_edits;
    QComboBox* m_price = nullptr;
    QComboBox* m_other = nullptr;
    QLineEdit* m_serialTo = nullptr;
    QDateEdit* m_buildFrom = nullptr;
    QDateEdit* m_buildTo = nullptr;
    QCheckBox* m_accepted = nullptr;
    QDateTimeEdit* m_updated = nullptr;
};

} // namespace mainwindow
