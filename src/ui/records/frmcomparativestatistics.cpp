/*
 * A dialog that compares meter use over a date range for one area: three lists, one per meter
 * type, and a bar chart, filled by one background job. query() copies every input it needs into
 * value captures, runs records::runTypeComparison through mainwindow::runinthread, and fills the
 * models and chart in the completion callback. m_generation is raised by each query, by done() and
 * by the destructor, so a completion whose captured generation no longer matches does nothing.
 * setBusy keeps the buttons and the application wait cursor in step, and each set cursor must be
 * matched by exactly one restore.
 */
#include "records/frmcomparativestatistics.h"

#include "exchange/listexport.h"
#include "mainwindow/commonloader.h"
#include "mainwindow/loadsummary.h"
#include "records/logloader.h"
#include "records/recordlist.h"
#include "records/statschart.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmComparativeStatistics::TFrmComparativeStatistics(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmComparativeStatistics"_s);
    setWindowTitle(u"小区对比统计"_s);
    const shell::ColumnTable& table = shell::statsMeterColumns();
    auto* lists = new QSplitter(Qt::Horizontal, this);
    // Shown left to right as ordinary, master, other.
    const QString titles[3] = {u"普通表汇总"_s, u"小区总表汇总"_s, u"其他表汇总"_s};
    for (int t = 0; t < 3; ++t) {
        m_models[t] = new shell::ColumnTableModel(this);
        m_models[t]->setColumns(table, table.allTags());
        auto* box = new QGroupBox(titles[t], lists);
        auto* bl = new QVBoxLayout(box);
        QTreeView* view = records::ui::makeListView(box, m_models[t], dm.gfontsize);
        // The views are named LVType0 to LVType2 in the same order.
        view->setObjectName(u"LVType"_s + QString::number(t));
        records::ui::applyWidths(view, shell::defaultLayout(table));
        bl->addWidget(view);
        lists->addWidget(box);
    }
    m_chart = new records::ui::StatsChartView(this);
    m_chart->setValueLabelsVisible(true);

    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);
    m_query = uihelpers::button(this, u"BtnQuery"_s, u"查询"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_query, &QPushButton::clicked, this, &TFrmComparativeStatistics::query);
    connect(m_export, &QPushButton::clicked, this, &TFrmComparativeStatistics::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期："_s));
    top->addWidget(m_start);
    top->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期："_s));
    top->addWidget(m_end);
    top->addStretch(1);
    top->addWidget(m_query);
    top->addWidget(m_export);
    top->addWidget(quit);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(lists);
    split->addWidget(m_chart);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(split, 1);
    resize(1200, 700);
}

TFrmComparativeStatistics::~TFrmComparativeStatistics()
{
    ++m_generation;
    // Qt stacks override cursors, so one left set by a running query must be restored here, since
    // setBusy(false) will not run again.
    if (m_busy) QApplication::restoreOverrideCursor();
}

void TFrmComparativeStatistics::setArea(qint64 areaId)
{
    m_area = areaId;
    // Setting the area also resets the period to records::lastMonthToYesterday of today.
    const records::DayPeriod p = records::lastMonthToYesterday(QDate::currentDate());
    m_start->setDate(p.start);
    m_end->setDate(p.end);
}

void TFrmComparativeStatistics::setBusy(bool busy)
{
    // This early return keeps set and restore balanced: two setBusy(true) calls push only one wait
    // cursor.
    if (busy == m_busy) return;
    m_busy = busy;
    m_query->setEnabled(!busy);
    m_export->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFrmComparativeStatistics::query()
{
    // Only one query runs at a time.
    if (m_busy) return;
    const records::DayPeriod period{m_start->date(), m_end->date()};
    // One converter, taken on the GUI thread from model 0, serves all three lists, whose columns
    // are the same.
    const shell::RowConverter converter = m_models[0]->converter({});
    // The worker writes the shared result and the completion reads it; both lambdas hold the
    // pointer, so it lives until both are done.
    auto result = std::make_shared<records::TypeComparison>();
    const quint64 generation = ++m_generation;
    // The worker lambda captures only copies and the data module pointer and touches no widget.
    TDM_TWO* dm = &m_dm;
    const qint64 area = m_area;
    const int color = m_dm.gtotalcolor;
    setBusy(true);
    const bool started = mainwindow::runinthread(
        [dm, area, period, converter, color, result] {
            *result = records::runTypeComparison(*dm, area, period, converter, color);
        },
        this, [this, generation, result] {
            if (generation != m_generation) return;
            setBusy(false);
            for (int t = 0; t < 3; ++t) {
                m_models[t]->clear();
                // The rows are moved out, since the result is not used afterwards.
                m_models[t]->appendRows(std::move(result->lists[t].rows));
            }
            // The lists are filled even when the query failed; only the chart is cleared and the
            // error shown.
            if (result->failed()) {
                m_chart->clear();
                m_notifier.showmsg(records::kQueryError);
            } else {
                m_chart->setData(result->chart);
            }
            Q_EMIT queryEnded(!result->failed());
        });
    // When runinthread refuses the job, nothing runs, so busy is undone here and the refusal is
    // shown.
    if (!started) {
        setBusy(false);
        m_notifier.showmsg(mainwindow::kLoadingRefuse);
    }
}

void TFrmComparativeStatistics::exportList()
{
    // Only the ordinary meters' list (model 0) is exported.
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_models[0],
                             exchange::ui::listExportName(m_dm.programDir(), u"meterchange"_s, QDate::currentDate()));
}

void TFrmComparativeStatistics::done(int r)
{
    // Closing raises the generation so a result arriving later is dropped, and it clears busy so
    // the wait cursor is restored.
    ++m_generation;
    setBusy(false);
    QDialog::done(r);
}
