#pragma once
// "异常日志报表" (TFrmExceptManualLog): the exception records by write date
// and state, loaded page by page under the screen's own lock; dealing,
// editing and deleting them; copying their meter addresses; export. After
// every change the main window's count of open records is refreshed.
#include "records/exceptlog.h"
#include "records/logloader.h"
#include "records/recordlist.h"

#include <QDialog>
#include <QMutex>

class TDM_TWO;
class Notifier;
class QAction;
class QDateEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;
class TFrmExceptLogInfo;

namespace shell {
class ColumnTableModel;
}

class TFrmExceptManualLog : public QDialog
{
    Q_OBJECT
public:
    TFrmExceptManualLog(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmExceptManualLog() override;

    // The record dialog and the column chooser (tests answer them).
    void setDialogRunner(records::ui::DialogRunner runner) { m_runner = std::move(runner); }
    // Where the copies go (the clipboard unless a test takes them).
    void setClipboardSink(records::ui::ClipboardSink sink) { m_clipboard = std::move(sink); }

    void find();               // "查找"
    void deal();               // "处理"
    void edit();               // "修改"
    void dealSameCustomer();   // "同号处理"
    void remove();             // "删除"
    void copyAddress();        // "复制地址码"
    void copyAllAddresses();   // "复制所有地址码"
    void exportList();         // "导出"
    void titleSetup();         // "标题设置"
    // The list of every record in the chosen state (on show and after "同号处理").
    void loadAll();

    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    records::LogLoader* loader() const { return m_loader; }
    QString statusText(int panel) const;
    QRadioButton* filterButton(records::ExceptFilter f) const;
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    // The dialog the row commands open (kept for reuse).
    TFrmExceptLogInfo* infoDialog();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void load(const std::optional<records::DayPeriod>& period);
    records::ExceptFilter filter() const;
    int selectedRow() const;
    // The selected record's id after the permission and selection checks; 0 when refused.
    qint64 checkedRecord();
    bool openDialog(records::ExceptMode mode, qint64 id);
    void refreshRow(int row, qint64 id);
    void applyColumns();

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QMutex m_lock;
    records::ui::DialogRunner m_runner;
    records::ui::ClipboardSink m_clipboard;
    std::optional<records::DayPeriod> m_lastPeriod;
    shell::ColumnTableModel* m_model;
    records::LogLoader* m_loader;
    QTreeView* m_view;
    records::ui::HeaderSorter* m_sorter;
    records::ui::StatusPanels m_status;
    QList<QRadioButton*> m_filters; // by records::ExceptFilter
    QDateEdit* m_start;
    QDateEdit* m_end;
    QMenu* m_popup;
    TFrmExceptLogInfo* m_info = nullptr;
};
