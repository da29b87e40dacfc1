#pragma once
// The log window "TFrmLogCommon": one window for every mode of the log mode
// table (records/logmodes.h). The mode decides the title, the period panel,
// the columns, what is loaded when the window shows and on "查找", the total
// row and whether header clicks sort; the window itself knows no mode.
//
// Other subsystems extend it in two ways:
// - a mode of their own: an entry in the mode table (records::addLogMode),
//   opened with setMode(item, customerId) and shown modally;
// - pop-up items for their mode: addPopupAction(item, action), shown only
//   in that mode; their handlers read model(), queryInput(), lastQuery().
// A descendant window (a mode with a query dialog of its own) overrides
// ActFindExecute() and calls StartLogLoad() with its statement.
#include "records/logloader.h"
#include "records/logmodes.h"
#include "records/recordlist.h"

#include <QDialog>
#include <QList>
#include <QMutex>
#include <functional>

class TDM_TWO;
class Notifier;
class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

class TFrmLogCommon : public QDialog
{
    Q_OBJECT
public:
    TFrmLogCommon(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmLogCommon() override;

    // The mode (currentitem) and the customer it shows (0 for modes without
    // one). Takes effect when the window is shown.
    void setMode(int item, qint64 customerId = 0);
    int currentitem() const { return m_item; }
    qint64 customerId() const { return m_customerId; }
    // The mode's entry; null for an item no subsystem has given.
    const records::LogMode* mode() const { return m_mode; }

    // StartLogLoad: stops a running load and loads the statement's rows.
    void StartLogLoad(const records::LogQuery& query);
    // The statement of the last load (unpaged: printing reads it again).
    const records::LogQuery& lastQuery() const { return m_lastQuery; }
    // What the mode's statement builders get from the window's fields.
    records::LogQueryInput queryInput() const;

    // An item of the pop-up menu, shown only while the window is in `item`.
    void addPopupAction(int item, QAction* action);
    QMenu* popupMenu() const { return m_popup; }

    // Runs the column chooser (tests answer it).
    void setDialogRunner(records::ui::DialogRunner runner) { m_runner = std::move(runner); }
    // The clock of the statements (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    records::LogLoader* loader() const { return m_loader; }
    QString statusText(int panel) const;
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QRadioButton* noDataButton(records::NoDataSpan span) const;
    QLineEdit* daysEdit() const { return m_days; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* exportButton() const { return m_export; }
    QAction* titleAction() const { return m_titleAction; }

public Q_SLOTS:
    // "查找": the mode's statement for the period, loaded.
    virtual void ActFindExecute();
    // "导出": the list to "files/OT<mode>-yyyymmdd".
    void exportList();
    // "标题设置": the column chooser of the mode's item, then the list again.
    void titleSetup();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void applyMode();
    void applyColumns();
    QDateTime now() const;
    void setProgress(const QString& text);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QMutex m_lock; // FQRYLock
    int m_item = 0;
    qint64 m_customerId = 0;
    const records::LogMode* m_mode = nullptr;
    records::LogQuery m_lastQuery;
    records::ui::DialogRunner m_runner;
    std::function<QDateTime()> m_clock;

    shell::ColumnTableModel* m_model;
    records::LogLoader* m_loader;
    QTreeView* m_view;
    records::ui::HeaderSorter* m_sorter;
    records::ui::StatusPanels m_status;
    QStackedWidget* m_periodPanels;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QList<QRadioButton*> m_noData; // by records::NoDataSpan
    QLineEdit* m_days;
    QPushButton* m_find;
    QPushButton* m_export;
    QMenu* m_popup;
    QAction* m_titleAction;
    QAction* m_findAction;
    QList<QPair<int, QAction*>> m_modeActions;
};
