#pragma once
// The meter change record windows: "操作日志查询" (searches of the customer
// operation log, each shown in a new "日志" window) and "修改记录" (the
// exchange records: correcting the readings of one, reversing the newest).
// Statements and checks are records::meterchange's.
#include "records/meterchange.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeView;
class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}
namespace mainwindow {
class TFrmLVCommon;
}

class TFrmChangeMeterQry : public QDialog
{
    Q_OBJECT
public:
    TFrmChangeMeterQry(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    // How a result window is shown (tests look at it instead of running it).
    void setResultRunner(std::function<void(mainwindow::TFrmLVCommon&)> runner)
    {
        m_runner = std::move(runner);
    }
    // The clock of the time searches (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    void searchPeriod(records::ChangeLogPeriod period);
    void searchDates();
    void searchChargeId();
    void searchReason();

    QDateEdit* startDate() const { return m_start; }
    QDateEdit* endDate() const { return m_end; }
    QLineEdit* chargeId() const { return m_chargeId; }
    QLineEdit* keyword() const { return m_keyword; }
    QCheckBox* acceptedOnly() const { return m_accepted; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void open(const records::LogQuery& q);
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QDateEdit *m_start, *m_end;
    QLineEdit *m_chargeId, *m_keyword;
    QCheckBox* m_accepted;
    std::function<void(mainwindow::TFrmLVCommon&)> m_runner;
    std::function<QDateTime()> m_clock;
};

class TFrmFrmChangeMeterRecord : public QDialog
{
    Q_OBJECT
public:
    TFrmFrmChangeMeterRecord(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    // The customer whose records are listed (-1: none, all customers).
    void setCustomer(qint64 customerId) { m_customer = customerId; }

    void load();
    void modify();
    void reverse();
    void exportList();

    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QLineEdit* oldReading() const { return m_old; }
    QLineEdit* newReading() const { return m_new; }
    QDateEdit* exchangeDate() const { return m_date; }
    QTimeEdit* exchangeTime() const { return m_time; }
    QPushButton* modifyButton() const { return m_modify; }
    QCheckBox* allCustomers() const { return m_all; }
    QDateEdit* startDate() const { return m_start; }
    QDateEdit* endDate() const { return m_end; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void rowChosen();
    int currentRow() const;
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    qint64 m_customer = -1;
    shell::ColumnTableModel* m_model;
    QTreeView* m_view;
    QLineEdit *m_old, *m_new;
    QDateEdit *m_date, *m_start, *m_end;
    QTimeEdit* m_time;
    QPushButton* m_modify;
    QCheckBox* m_all;
    bool m_filling = false;
};
