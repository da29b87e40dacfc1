#pragma once
// "查询窗体": the selection window of the query batches and the filtered
// top-up. Customers of the operator's view are paged by id; the window hands
// back the chosen customers (shown as "12,15,0" for ticked rows), exports its page, and, for
// operators with the device-command permission, queues open-valve commands.
#include "mainwindow/queryform.h"
#include "mainwindow/search.h"
#include "mainwindow/selection.h"

class TDM_TWO;
class Notifier;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

namespace mainwindow {

class TFrmQuery : public QueryForm
{
    Q_OBJECT
public:
    TFrmQuery(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    QueryConditions conditions() const;
    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QPushButton* nextButton() const { return m_next; }
    QAction* openValveAction() const { return m_openValve; }

    // "查询" / "<<": the first page; ">": the page after the last row (full pages only).
    void firstPage();
    void nextPage();
    // "多选单选切换".
    void toggleChecks();
    // The ticked rows with check boxes on, else the selected row.
    CustomerSelection chosen() const;
    // The chosen ids as text: "12,15,0" for ticked rows, the id of a selected
    // one; empty when nothing is chosen.
    QString chosenText() const;
    // What "确定" closed the window with.
    const CustomerSelection& acceptedSelection() const { return m_result; }
    // "确定": "未选择用户！" when nothing is chosen, else closes with OK.
    void accept() override;
    // Popup "开阀门": one open command per chosen customer's meter.
    void openValves();
    // "导出": the page to a file chosen by the operator.
    void exportList();

private:
    void runPage(qint64 afterId);

    QComboBox* m_price = nullptr;
    QDateEdit* m_buildFrom = nullptr;
    QDateEdit* m_buildTo = nullptr;
    shell::ColumnTableModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_multi = nullptr;
    QAction* m_openValve = nullptr;
    CustomerSelection m_result;
};

} // namespace mainwindow
