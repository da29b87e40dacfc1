#pragma once
// "查询条件": one check box and one input per condition; the checked ones
// are joined with AND by the core (mainwindow/search.h).
#include "mainwindow/queryform.h"
#include "mainwindow/search.h"

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;

namespace mainwindow {

class TFrmQueryInfo : public QueryForm
{
    Q_OBJECT
public:
    TFrmQueryInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    QueryConditions conditions() const;
    QCheckBox* acceptedBox() const { return m_accepted; }

    // Refuses with "没有选择条件！" when nothing is checked.
    void accept() override;

private:
    QComboBox* m_price = nullptr;
    QComboBox* m_other = nullptr;
    QLineEdit* m_serialTo = nullptr;
    QDateEdit* m_buildFrom = nullptr;
    QDateEdit* m_buildTo = nullptr;
    QCheckBox* m_accepted = nullptr;
    QDateTimeEdit* m_updated = nullptr;
};

} // namespace mainwindow
