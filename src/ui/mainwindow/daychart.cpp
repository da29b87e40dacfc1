/*
 * Draws one bar per day on a chart view. The series and axes are rebuilt on each setBars, and the
 * date labels are recomputed on each resize. relabel fits the labels into the plot width. m_x is
 * shared with relabel and the test readers, and it is null while no bars are shown.
 */
#include "mainwindow/daychart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>
#include <cmath>

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {
const QString kNoData = u"无数据"_s;
}

DayChartView::DayChartView(QWidget* parent) : QChartView(new QChart, parent)
{
    chart()->legend()->hide();
    chart()->setMargins(QMargins(4, 4, 4, 4));
    setRenderHint(QPainter::Antialiasing);
    setBars({}, u"吨"_s, Qt::blue);
}

// Takes the power of ten at or below max and returns the first of 1, 2, 2.5, 5 or 10 times it that
// reaches max. For example, max 37 gives p = 10; 10, 20 and 25 fall short, so the result is 50.
// Zero, negative and NaN input give 1.
double DayChartView::niceMax(double max)
{
    if (!(max > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(max)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= max - 1e-9) return m * p;
    return 10 * p;
}

void DayChartView::setBars(const std::vector<DayBar>& bars, const QString& unit, const QColor& color)
{
    m_bars = bars;
    QChart* c = chart();
    c->removeAllSeries();
    // Old axes are deleted as well as removed, because removeAxis hands ownership back to the
    // caller and each call creates new axes.
    for (QAbstractAxis* a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }
    // m_x is cleared before the empty return, so that relabel and shownLabels find no axis while
    // the title shows 无数据.
    m_x = nullptr;
    if (bars.empty()) {
        c->setTitle(kNoData);
        return;
    }
    c->setTitle(QString());
    auto* set = new QBarSet(unit);
    set->setColor(color);
    double max = 0;
    for (const DayBar& b : bars) {
        *set << b.value;
        max = std::max(max, b.value);
    }
    auto* series = new QBarSeries;
    series->append(set);
    c->addSeries(series);
    m_x = new QBarCategoryAxis;
    c->addAxis(m_x, Qt::AlignBottom);
    series->attachAxis(m_x);
    auto* y = new QValueAxis;
    const double top = niceMax(max);
    y->setRange(0, top);
    // Five steps of a round size: 0, 0.5, 1 … or 0, 20, 40 …
    y->setTickCount(6);
    const double step = top / 5;
    // A step of 10 (top 50) gives "%.0f", a step of 0.5 (top 2.5) gives "%.1f", and a step of 0.05
    // (top 0.25) gives "%.2f".
    y->setLabelFormat(step == std::floor(step) ? u"%.0f"_s : (step * 10 == std::floor(step * 10) ? u"%.1f"_s : u"%.2f"_s));
    y->setTitleText(u"用水量("_s + unit + u")"_s);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    relabel();
}

void DayChartView::resizeEvent(QResizeEvent* e)
{
    QChartView::resizeEvent(e);
    relabel();
}

void DayChartView::relabel()
{
    if (!m_x || m_bars.empty()) return;
    const QFontMetrics fm(m_x->labelsFont());
    // The room the bars have: the plot area once laid out, else the view less the value axis.
    double room = chart()->plotArea().width();
    // Before the first layout the plot area is empty, so the view width less 90 is used instead,
    // never less than 50.
    if (room < 10) room = std::max(50, width() - 90);
    const int n = int(m_bars.size());
    const int upright = fm.horizontalAdvance(u"00-00"_s) + 8;
    const int turned = fm.height() + 4;
    int step = 1;
    int angle = 0;
    // For example, with 31 days, 40 px upright labels and a room of 300, the labels do not fit.
    // Turned labels 16 px high then give step = ceil(496 / 300) = 2, so every other day is
    // labelled.
    if (n * upright > room) {
        angle = -90;
        step = std::max(1, int(std::ceil(n * double(turned) / room)));
    }
    QStringList labels;
    for (int i = 0; i < n; ++i) {
        // Categories must differ: a thinned day gets its own invisible label.
        labels << (i % step == 0 ? m_bars[size_t(i)].date.toString(u"MM-dd"_s) : QString(i + 1, QChar(0x200B)));
    }
    // Categories are only replaced when they differ, so a resize that keeps the same thinning
    // leaves the axis untouched.
    if (m_x->categories() != labels) m_x->setCategories(labels);
    m_x->setLabelsAngle(angle);
}

QStringList DayChartView::shownLabels() const
{
    QStringList out;
    if (!m_x) return out;
    for (const QString& l : m_x->categories()) out << (l.startsWith(QChar(0x200B)) ? QString() : l);
    return out;
}

int DayChartView::labelAngle() const { return m_x ? m_x->labelsAngle() : 0; }

// Reads the first value axis on the vertical side; returns 0 when there is none, as after an empty
// setBars.
double DayChartView::axisMax() const
{
    for (QAbstractAxis* a : chart()->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(a)) return v->max();
    return 0;
}

int DayChartView::tickCount() const
{
    for (QAbstractAxis* a : chart()->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(a)) return v->tickCount();
    return 0;
}

QString DayChartView::emptyText() const { return chart()->title(); }

} // namespace mainwindow
