#pragma once
// The top-up dialog "充值". Its mode is the customer id set by the caller:
// above 0 a bound customer, -99 amount and payment type only (the batch
// top-up), anything else the search mode. The work is billing/charging.h.
#include "billing/customerpanel.h"
#include "shell/checkededit.h"
#include "shell/housedialog.h"

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;

class QPushButton;
class TDM_TWO;
class Notifier;

class TFrmCharge : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    static constexpr int kAmountOnly = -99;

    TFrmCharge(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void setCustomerId(int id);
    int customerId() const { return m_id; }

    // "确定", and "确定并打印" with `print` set.
    void confirm(bool print = false);
    // Who prints the receipt of a top-up; "确定并打印" is open only with one.
    void setReceiptPrinter(std::function<void(int customerId)> printer);
    // Search mode: leaving a search field with text looks the customer up.
    void search();

    QString amountText() const;
    int payStyle() const;
    void setPayStyle(int style);
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* mobileEdit() const { return m_mobile; }
    QLineEdit* numberEdit() const { return m_number; }
    QLabel* balanceLabel() const { return m_balance; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* okButton() const { return m_ok; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void bind(int id);
    void setSearchMode(bool on);
    // "确定" and "确定并打印" are open only while the amount is a whole number of yuan.
    void updateButtons();
    bool m_amountValid = false;
    TDM_TWO& m_dm;
    Notifier& m_n;
    int m_id = 0;
    bool m_searching = false;
    billing::CustomerPanel m_panel;
    QLineEdit *m_name, *m_mobile, *m_number;
    uihelpers::CheckedEdit* m_amount;
    QLabel* m_balance;
    QButtonGroup* m_styles;
    QPushButton *m_ok, *m_print, *m_cancel;
    std::function<void(int)> m_printer;
};
