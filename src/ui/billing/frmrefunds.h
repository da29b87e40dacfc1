#pragma once
// The refund dialog "退款": the customer (bound, or found in search mode as
// in the top-up dialog), the amount (prefilled with the whole balance) and
// the reason. The work is billing/refunds.h.
#include "billing/customerpanel.h"
#include "shell/checkededit.h"
#include "shell/housedialog.h"

#include <functional>

class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

class TFrmRefunds : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmRefunds(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Above 0 a bound customer; otherwise search mode.
    void setCustomerId(int id);
    int customerId() const { return m_id; }
    void setReceiptPrinter(std::function<void(int customerId)> printer);
    // "确定", and "确定并打印" with `print` set.
    void confirm(bool print = false);
    void search();

    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* reasonEdit() const { return m_reason; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* printButton() const { return m_print; }
    const billing::CustomerPanel& panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void bind(int id);
    void setSearchMode(bool on);
    void updateButtons();
    TDM_TWO& m_dm;
    Notifier& m_n;
    int m_id = 0;
    bool m_searching = false;
    bool m_amountValid = false;
    billing::CustomerPanel m_panel;
    uihelpers::CheckedEdit* m_amount;
    QLineEdit* m_reason;
    QPushButton *m_ok, *m_print, *m_cancel;
    std::function<void(int)> m_printer;
};
