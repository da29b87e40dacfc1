#pragma once
// "异常水表" (TFrmQryExcept): the abnormal meter searches and the leak
// search over the daily rows, loaded page by page; the count label follows
// the load, and the buttons wait while it runs. Meter addresses can be
// copied (Ctrl+C) and the list exported.
#include "records/abnormal.h"
#include "records/logloader.h"
#include "records/recordlist.h"

#include <QDialog>
#include <QMutex>

class TDM_TWO;
class Notifier;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

class TFrmQryExcept : public QDialog
{
    Q_OBJECT
public:
    // `commonLock`: the load lock shared by the windows' loaders (null: the window's own).
    TFrmQryExcept(TDM_TWO& dm, Notifier& notifier, QMutex* commonLock = nullptr, QWidget* parent = nullptr);
    ~TFrmQryExcept() override;

    void setClipboardSink(records::ui::ClipboardSink sink) { m_clipboard = std::move(sink); }

    void find();             // "查找"
    void findLeaks();        // "漏水查找"
    void copyAddress();      // "复制地址码"
    void copyAllAddresses(); // "复制所有地址码"
    void exportList();       // "导出"

    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    records::LogLoader* loader() const { return m_loader; }
    QLabel* countLabel() const { return m_count; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QLineEdit* amountEdit() const { return m_amount; }
    QRadioButton* searchButton(records::AbnormalSearch s) const { return m_searches.value(int(s)); }
    QPushButton* findButton() const { return m_find; }
    QPushButton* leakButton() const { return m_leak; }
    QPushButton* exportButton() const { return m_export; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void start(const records::LogQuery& query);
    void setBusy(bool busy);
    records::DayPeriod period() const;

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QMutex m_ownLock;
    records::ui::ClipboardSink m_clipboard;
    shell::ColumnTableModel* m_model;
    records::LogLoader* m_loader;
    QTreeView* m_view;
    records::ui::HeaderSorter* m_sorter;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QList<QRadioButton*> m_searches; // by records::AbnormalSearch
    QLineEdit* m_amount;
    QPushButton* m_find;
    QPushButton* m_leak;
    QPushButton* m_export;
    QLabel* m_count;
    QMenu* m_popup;
};
