#pragma once
// The chart of the statistics windows: bars (series 0) and an optional line
// (series 1) over one row of category labels, drawn from the points core
// computed (records::ChartData). Value labels go on or off on every series
// at once; a bar may carry a colour of its own (the comparisons).
#include "records/usestats.h"

#include <QChartView>

class QBarCategoryAxis;
class QValueAxis;

namespace records::ui {

class StatsChartView : public QChartView
{
    Q_OBJECT
public:
    explicit StatsChartView(QWidget* parent = nullptr);

    void setData(const ChartData& data);
    void clear();
    void setValueLabelsVisible(bool on);

    // What is drawn (tests).
    const ChartData& data() const { return m_data; }
    bool valueLabelsVisible() const { return m_labels; }
    bool legendVisible() const;
    int seriesCount() const;
    QStringList categories() const;

private:
    ChartData m_data;
    bool m_labels = false;
};

// 0x00BBGGRR to a colour.
QColor colorOf(int tcolor);

} // namespace records::ui
