#pragma once
// "换表": the meter exchange window and its two dialogs. The window reads
// the two addresses, the dialogs the reason and the readings or money; the
// checks and calls are billing::meterexchange's.
#include "billing/meterexchange.h"
#include "shell/housedialog.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace billing {

// Runs a modal dialog and returns its result (tests answer in place of the operator).
using ExchangeDialogRunner = std::function<int(QDialog&)>;

// The reason choice both dialogs share: "选择项" from the pick list (its
// last entry preselected) or "自定义", optionally "添加到选择项".
class ReasonBox : public QWidget
{
    Q_OBJECT
public:
    explicit ReasonBox(QWidget* parent = nullptr);
    // Rereads the pick list; the last entry is selected.
    void reload(const QString& programDir);
    ReasonChoice choice() const;
    // After "确定": a custom reason ticked for the list is appended to it.
    void remember(const QString& programDir);

    QRadioButton* pickButton() const { return m_pick; }
    QRadioButton* customButton() const { return m_custom; }
    QComboBox* list() const { return m_list; }
    QLineEdit* customText() const { return m_text; }
    QCheckBox* addToList() const { return m_add; }

private:
    QRadioButton *m_pick, *m_custom;
    QComboBox* m_list;
    QLineEdit* m_text;
    QCheckBox* m_add;
};

// "换表" reason and readings.
class TFrmReason : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmReason(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    // Before each use: the two meters' addresses head the reading fields.
    void setup(const QString& oldAddress, const QString& newAddress);
    const Readings& values() const { return m_result; }

    ReasonBox* reasonBox() const { return m_reason; }
    QLineEdit* oldReading() const { return m_old; }
    QLineEdit* newReading() const { return m_new; }
    QPushButton* okButton() const { return m_ok; }

private:
    void confirm();
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    ReasonBox* m_reason;
    QLabel *m_oldTitle, *m_newTitle;
    QLineEdit *m_old, *m_new;
    QPushButton* m_ok;
    Readings m_result;
};

// "换表" reason and money.
class TFrmChangeMeterMoney : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmChangeMeterMoney(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    void setup();
    const MoneyValues& values() const { return m_result; }

    ReasonBox* reasonBox() const { return m_reason; }
    QLineEdit* money() const { return m_money; }
    QLineEdit* tons() const { return m_tons; }
    QPushButton* okButton() const { return m_ok; }

private:
    void confirm();
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    ReasonBox* m_reason;
    QLineEdit *m_money, *m_tons;
    QPushButton* m_ok;
    MoneyValues m_result;
};

class TFrmExchangeMeter : public QDialog
{
    Q_OBJECT
public:
    TFrmExchangeMeter(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    // The customer the window is opened with (0: none): its meter fills the
    // first field and is listed.
    void setCustomer(qint64 customerId);
    void setDialogRunner(ExchangeDialogRunner runner) { m_runner = std::move(runner); }

    // The operations, as their buttons run them.
    void readInfo();
    void swapMeters();
    void replaceMeter();
    void replaceWithMoney();
    void resetMoney();

    QLineEdit* firstAddress() const { return m_first; }
    QLineEdit* secondAddress() const { return m_second; }
    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    TFrmReason* reasonDialog();
    TFrmChangeMeterMoney* moneyDialog();

Q_SIGNALS:
    // An operation changed these customers (the rows of the two meters).
    void customersChanged(const QList<qint64>& ids);

private:
    void changed();
    int run(QDialog& d);
    void exchange(ExchangeOp op);
    void withMoney(ExchangeOp op);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    qint64 m_customer = 0;
    QLineEdit *m_first, *m_second;
    shell::ColumnTableModel* m_model;
    QTreeView* m_view;
    TFrmReason* m_reason = nullptr;
    TFrmChangeMeterMoney* m_money = nullptr;
    ExchangeDialogRunner m_runner;
};

} // namespace billing
