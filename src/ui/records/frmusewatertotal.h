#pragma once
// "用水统计" (TFrmUseWaterTotal): one window for every statistics mode. The
// opening command sets the mode (records::StatsMode) with its node or
// customer; "查询" runs the mode's statement on the background-job worker,
// which also converts the rows and computes the chart points, and the window
// shows the result: the list, the bars (and the line of the modes that have
// one). A failed query empties both and says "查询错误!". Closing empties them.
#include "records/recordlist.h"
#include "records/usestats.h"

#include <QDialog>
#include <memory>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTreeView;

namespace shell {
class ColumnTableModel;
}
namespace records::ui {
class StatsChartView;
}

class TFrmUseWaterTotal : public QDialog
{
    Q_OBJECT
public:
    TFrmUseWaterTotal(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmUseWaterTotal() override;

    // Sets the mode, the caption and the default period (currentitem and mstrsql).
    void setMode(int item, const records::StatsInput& input);
    int mode() const { return m_item; }

    void query();      // "查询"
    void exportList(); // "导出"

    // Whether a query is on its way (tests wait for it to end).
    bool isBusy() const { return m_busy; }

    shell::ColumnTableModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    records::ui::StatsChartView* chart() const { return m_chart; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QCheckBox* labelsCheck() const { return m_labels; }
    QPushButton* queryButton() const { return m_query; }
    QPushButton* exportButton() const { return m_export; }

Q_SIGNALS:
    // A query ended (code: rows, 0 none, -1 failed, -2 unreachable; 1 when
    // another job was running and nothing was asked).
    void queryEnded(int code);

protected:
    void done(int r) override;

private:
    void setBusy(bool busy);
    void apply(const records::StatsResult& result);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    int m_item = -1;
    records::StatsInput m_input;
    quint64 m_generation = 0; // a result of an older query or of a closed window is dropped
    bool m_busy = false;
    shell::ColumnTableModel* m_model;
    QTreeView* m_view;
    records::ui::StatsChartView* m_chart;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QCheckBox* m_labels;
    QPushButton* m_query;
    QPushButton* m_export;
};
