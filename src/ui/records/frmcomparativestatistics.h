#pragma once
// "小区对比统计" by meter type (TFrmComparativeStatistics): the meters of one
// area (or of all) with their use over the period, in three lists by type —
// "普通表汇总", "小区总表汇总", "其他表汇总" — and three bars of the lists'
// sums. The three statements run on the background-job worker.
#include "records/usestats.h"

#include <QDialog>

class TDM_TWO;
class Notifier;
class QDateEdit;
class QPushButton;
class QTreeView;

namespace shell {
class ColumnTableModel;
}
namespace records::ui {
class StatsChartView;
}

class TFrmComparativeStatistics : public QDialog
{
    Q_OBJECT
public:
    TFrmComparativeStatistics(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmComparativeStatistics() override;

    // The area (0: every area) and the default period.
    void setArea(qint64 areaId);
    void query();      // "查询"
    void exportList(); // "导出": the ordinary meters

    // By meter type: 0 ordinary, 1 master, 2 other.
    shell::ColumnTableModel* model(int meterType) const { return m_models[meterType]; }
    records::ui::StatsChartView* chart() const { return m_chart; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }

Q_SIGNALS:
    void queryEnded(bool ok);

protected:
    void done(int r) override;

private:
    void setBusy(bool busy);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    qint64 m_area = 0;
    quint64 m_generation = 0;
    bool m_busy = false;
    shell::ColumnTableModel* m_models[3];
    records::ui::StatsChartView* m_chart;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QPushButton* m_query;
    QPushButton* m_export;
};
