#pragma once
// "修改最近结算": the customer's latest settlement record, read-only, and
// three fields for a new start reading, settlement reading and other money
// (empty keeps). The work is billing/settlement.h.
#include "billing/settlement.h"
#include "shell/housedialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

class TFrmPeriodBalanceEdit : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPeriodBalanceEdit(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Loads the record; false (after the message) when there is none to edit.
    bool setCustomerId(int id);
    void confirm();

    QLineEdit* startEdit() const { return m_newStart; }
    QLineEdit* tonEdit() const { return m_newTon; }
    QLineEdit* otherEdit() const { return m_newOther; }
    QPushButton* okButton() const { return m_ok; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    billing::LastBilling m_record;
    QLabel *m_name, *m_number, *m_address, *m_logic, *m_period, *m_start, *m_ton, *m_other;
    QLineEdit *m_newStart, *m_newTon, *m_newOther;
    QPushButton *m_ok, *m_cancel;
};
