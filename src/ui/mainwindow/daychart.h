#pragma once
// The detail page "日统计图": one bar a day. Date labels stay readable at any
// width (upright while they fit, turned and thinned when they do not), the
// value axis has round ticks and names its unit, and an empty month says
// "无数据" instead of showing a bare frame.
#include <QChartView>
#include <QDate>
#include <QStringList>
#include <vector>

class QBarCategoryAxis;

namespace mainwindow {

struct DayBar
{
    QDate date;
    double value = 0; // tons (or litres) of the day, for drawing only
};

class DayChartView : public QChartView
{
    Q_OBJECT
public:
    explicit DayChartView(QWidget* parent = nullptr);

    void setBars(const std::vector<DayBar>& bars, const QString& unit, const QColor& color);

    // What the axes show (tests): the date labels as drawn (thinned ones are
    // blank), the value axis' upper end and tick count, the empty-state text.
    QStringList shownLabels() const;
    int labelAngle() const;
    double axisMax() const;
    int tickCount() const;
    QString emptyText() const;

    // The upper end of a value axis starting at 0: a round number (1, 2, 2.5
    // or 5 times a power of ten) at or above `max`.
    static double niceMax(double max);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relabel();
    std::vector<DayBar> m_bars;
    QBarCategoryAxis* m_x = nullptr;
};

} // namespace mainwindow
