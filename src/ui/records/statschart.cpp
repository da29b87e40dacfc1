/*
 * Draws ChartData onto a Qt Charts view, rebuilding every series and axis from scratch on each
 * setData. The bars share one category axis built from the point labels. The optional line is
 * plotted at category indices 0, 1, 2 and so on. Both attach to a single value axis whose range
 * covers every bar and line value. The value-label switch is kept in m_labels and applied again
 * after each rebuild, and the query methods read back what the chart currently holds.
 */
#include "records/statschart.h"

#include "mainwindow/daychart.h"
#include "shell/settings.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace records::ui {

QColor colorOf(int tcolor)
{
    // The converted value is read as a QRgb.
    return QColor::fromRgb(QRgb(tcolorToRgb(tcolor)));
}

StatsChartView::StatsChartView(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName(u"ChartStats"_s);
    chart()->legend()->hide();
    chart()->setMargins(QMargins(4, 4, 4, 4));
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(220);
}

// clear goes through setData, so the same teardown runs and the legend takes the default data's
// visibility.
void StatsChartView::clear() { setData({}); }

void StatsChartView::setData(const ChartData& data)
{
    m_data = data;
    QChart* c = chart();
    // removeAllSeries deletes the series, but removeAxis only detaches an axis, so each axis is
    // deleted here by hand.
    c->removeAllSeries();
    for (QAbstractAxis* a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }
    c->legend()->setVisible(data.legend);
    // Empty data still stores m_data and sets the legend, then leaves a chart with no series or
    // axes.
    if (data.isEmpty()) return;

    QStringList labels;
    double top = 0, bottom = 0;
    // top and bottom start at 0, so the value axis always includes zero. Repeated labels get one
    // more zero-width space each: "A", "A", "A" become "A", "A" plus one, and "A" plus two.
    for (const ChartPoint& p : data.bars.points) {
        // Categories must differ: a repeated label gets invisible padding.
        QString l = p.label;
        while (labels.contains(l)) l += QChar(0x200B);
        labels << l;
        top = std::max(top, p.value);
        bottom = std::min(bottom, p.value);
    }
    auto* x = new QBarCategoryAxis;
    x->setCategories(labels);
    // More than 12 categories turns the labels vertical so they don't overlap.
    if (labels.size() > 12) x->setLabelsAngle(-90);
    c->addAxis(x, Qt::AlignBottom);

    // Bars with colours of their own are one set each, stacked so they keep their places.
    const bool ownColours = std::any_of(data.bars.points.begin(), data.bars.points.end(),
                                        [](const ChartPoint& p) { return p.color >= 0; });
    QAbstractBarSeries* bars = ownColours ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                          : static_cast<QAbstractBarSeries*>(new QBarSeries);
    if (ownColours) {
        const int n = int(data.bars.points.size());
        for (int i = 0; i < n; ++i) {
            const ChartPoint& p = data.bars.points[size_t(i)];
            auto* set = new QBarSet(p.label);
            // A point without its own colour (color below 0) takes the series colour.
            set->setColor(colorOf(p.color >= 0 ? p.color : data.bars.color));
            set->setLabelColor(Qt::black);
            // Each point's set holds its value only at its own category and 0 elsewhere. With 3
            // points, set 1 is {0, v1, 0}. Stacking the sets keeps each bar centred in its own
            // category instead of placing them side by side.
            for (int j = 0; j < n; ++j) *set << (j == i ? p.value : 0.0);
            bars->append(set);
        }
    } else {
        auto* set = new QBarSet(data.bars.title);
        set->setColor(colorOf(data.bars.color));
        set->setLabelColor(Qt::black);
        for (const ChartPoint& p : data.bars.points) *set << p.value;
        bars->append(set);
    }
    bars->setName(data.bars.title);
    bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    c->addSeries(bars);
    bars->attachAxis(x);

    QLineSeries* line = nullptr;
    if (data.line) {
        line = new QLineSeries;
        line->setName(data.line->title);
        line->setColor(colorOf(data.line->color));
        QPen pen = line->pen();
        pen.setWidth(2);
        line->setPen(pen);
        line->setPointsVisible(true);
        line->setPointLabelsFormat(u"@yPoint"_s);
        line->setPointLabelsClipping(false);
        line->setPointLabelsColor(Qt::black);
        for (size_t i = 0; i < data.line->points.size(); ++i) {
            // The x value is the point's index, which lines point i up with bar category i.
            line->append(double(i), data.line->points[i].value);
            top = std::max(top, data.line->points[i].value);
            bottom = std::min(bottom, data.line->points[i].value);
        }
        c->addSeries(line);
        line->attachAxis(x);
    }
    auto* y = new QValueAxis;
    // The top is raised by a tenth before rounding, so a highest value of 90 passes 99 to niceMax.
    // A negative bottom is rounded by its magnitude and mirrored below zero; otherwise the axis
    // starts at 0.
    y->setRange(bottom < 0 ? -mainwindow::DayChartView::niceMax(-bottom) : 0,
                mainwindow::DayChartView::niceMax(top * 1.1));
    y->setTickCount(6);
    if (!data.legend) y->setTitleText(data.bars.title); // with a legend the series name themselves
    c->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    if (line) line->attachAxis(y);
    // New series start with the stored label setting, not a default.
    setValueLabelsVisible(m_labels);
}

void StatsChartView::setValueLabelsVisible(bool on)
{
    m_labels = on;
    for (QAbstractSeries* s : chart()->series()) {
        // Bar and line series switch their labels through different calls, so each series is
        // tested for both kinds.
        if (auto* b = qobject_cast<QAbstractBarSeries*>(s)) b->setLabelsVisible(on);
        if (auto* l = qobject_cast<QLineSeries*>(s)) l->setPointLabelsVisible(on);
    }
}

bool StatsChartView::legendVisible() const { return chart()->legend()->isVisible(); }

int StatsChartView::seriesCount() const { return int(chart()->series().size()); }

QStringList StatsChartView::categories() const
{
    for (QAbstractAxis* a : chart()->axes(Qt::Horizontal))
        if (auto* x = qobject_cast<QBarCategoryAxis*>(a)) {
            QStringList out;
            // The padding is stripped, so callers see the labels as given, duplicates included.
            for (QString l : x->categories()) out << l.remove(QChar(0x200B));
            return out;
        }
    return {};
}

} // namespace records::ui
