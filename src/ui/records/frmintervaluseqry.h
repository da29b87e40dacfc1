#pragma once
// "间隔用水稽查" (TFrmIntervalUseQry): customers whose meter used water in
// the days before a day and then none, loaded page by page by the record
// loader. "导入主窗体" (pop-up) closes the window with "OK" and hands the
// rows' ids to the main list; with no rows it closes with "Cancel".
#include "records/intervaluse.h"
#include "records/logloader.h"

#include <QDialog>
#include <QMutex>

class TDM_TWO;
class Notifier;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

class TFrmIntervalUseQry : public QDialog
{
    Q_OBJECT
public:
    TFrmIntervalUseQry(TDM_TWO& dm, Notifier& notifier, QMutex* commonLock = nullptr, QWidget* parent = nullptr);
    ~TFrmIntervalUseQry() override;

    void find();         // "查找"
    void importToMain(); // "导入主窗体"
    void exportList();   // "导出"
    // "(id,id,…)" of the rows when the window closed with "OK".
    QString importedIds() const { return m_ids; }

    shell::ColumnTableModel* model() const { return m_model; }
    records::LogLoader* loader() const { return m_loader; }
    QDateEdit* queryDayEdit() const { return m_day; }
    QLineEdit* useDaysEdit() const { return m_useDays; }
    QLineEdit* idleDaysEdit() const { return m_idleDays; }
    QLineEdit* leastUseEdit() const { return m_leastUse; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QMutex m_ownLock;
    QString m_ids;
    shell::ColumnTableModel* m_model;
    records::LogLoader* m_loader;
    QTreeView* m_view;
    QDateEdit* m_day;
    QLineEdit* m_useDays;
    QLineEdit* m_idleDays;
    QLineEdit* m_leastUse;
    QPushButton* m_find;
    QPushButton* m_export;
    QLabel* m_count;
    QMenu* m_popup;
};
