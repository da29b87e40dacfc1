#pragma once
// "小区对比统计" of a master meter against its related meters
// (TFrmComparativeSum), made for each use: the related meters' list
// ("普通表汇总"), the master's ("小区总表汇总") and the bars "总表" and
// "关联表" of their sums; with "按日比较" the chart shows the master's days
// as bars and the related meters' as a line, matched by date.
#include "records/usestats.h"

#include <QDialog>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QDateEdit;
class QPushButton;

namespace shell {
class ColumnTableModel;
}
namespace records::ui {
class StatsChartView;
}

class TFrmComparativeSum : public QDialog
{
    Q_OBJECT
public:
    TFrmComparativeSum(TDM_TWO& dm, Notifier& notifier, qint64 masterId, QWidget* parent = nullptr);
    ~TFrmComparativeSum() override;

    void query();      // "查询"
    void exportList(); // "导出": the related meters

    shell::ColumnTableModel* relatedModel() const { return m_models[0]; }
    shell::ColumnTableModel* masterModel() const { return m_models[1]; }
    records::ui::StatsChartView* chart() const { return m_chart; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QCheckBox* byDayCheck() const { return m_byDay; }

Q_SIGNALS:
    void queryEnded(bool ok);

protected:
    void done(int r) override;

private:
    void setBusy(bool busy);

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    qint64 m_master;
    quint64 m_generation = 0;
    bool m_busy = false;
    shell::ColumnTableModel* m_models[2];
    records::ui::StatsChartView* m_chart;
    QDateEdit* m_start;
    QDateEdit* m_end;
    QCheckBox* m_byDay;
    QPushButton* m_query;
    QPushButton* m_export;
};
