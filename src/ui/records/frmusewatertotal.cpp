/*
 * Builds the statistics window: a list above a chart in a vertical splitter, a date range, a
 * value-label check box and the buttons. setMode looks up a StatsMode by item and sets the
 * caption, the default period and the columns. query builds the mode's statement from the fields
 * and runs records::runStats on a worker through mainwindow::runinthread; the completion callback,
 * run on the window, applies the result only if no newer generation has started. query, the
 * callback, done and the destructor share m_generation and m_busy: raising the generation drops
 * late results, and setBusy pairs the wait cursor with the disabled buttons.
 */
#include "records/frmusewatertotal.h"

#include "exchange/listexport.h"
#include "mainwindow/commonloader.h"
#include "mainwindow/lists.h"
#include "mainwindow/loadsummary.h"
#include "records/logloader.h"
#include "records/statschart.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmUseWaterTotal::TFrmUseWaterTotal(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmUseWaterTotal"_s);
    setWindowTitle(u"用水统计"_s);
    m_model = new shell::ColumnTableModel(this);
    m_view = records::ui::makeListView(this, m_model, dm.gfontsize);
    m_view->setObjectName(u"LVUseWater"_s);
    m_chart = new records::ui::StatsChartView(this);

    m_start = uihelpers::dateEdit(this);
    m_start->setObjectName(u"DTPStart"_s);
    m_end = uihelpers::dateEdit(this);
    m_end->setObjectName(u"DTPEnd"_s);
    m_labels = new QCheckBox(u"读数显示"_s, this);
    m_labels->setObjectName(u"CBShowValue"_s);
    m_query = uihelpers::button(this, u"BtnQuery"_s, u"查询"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_query, &QPushButton::clicked, this, &TFrmUseWaterTotal::query);
    connect(m_export, &QPushButton::clicked, this, &TFrmUseWaterTotal::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_labels, &QCheckBox::toggled, m_chart, &records::ui::StatsChartView::setValueLabelsVisible);

    auto* top = new QHBoxLayout;
    top->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期："_s));
    top->addWidget(m_start);
    top->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期："_s));
    top->addWidget(m_end);
    top->addSpacing(12);
    top->addWidget(m_labels);
    top->addStretch(1);
    top->addWidget(m_query);
    top->addWidget(m_export);
    top->addWidget(quit);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_view);
    split->addWidget(m_chart);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(split, 1);
    resize(1000, 680);
}

TFrmUseWaterTotal::~TFrmUseWaterTotal()
{
    ++m_generation;
    // setBusy(false) is never reached for a query still running at this point, so the wait cursor
    // is restored here.
    if (m_busy) QApplication::restoreOverrideCursor();
}

void TFrmUseWaterTotal::setMode(int item, const records::StatsInput& input)
{
    const records::StatsMode* mode = records::findStatsMode(item);
    // For an unknown item the window keeps its previous mode, period and columns.
    if (!mode) return;
    m_item = item;
    m_input = input;
    setWindowTitle(records::statsCaption(*mode, input));
    // Modes without their own defaultPeriod use last month up to yesterday.
    const records::DayPeriod p = mode->defaultPeriod ? mode->defaultPeriod(QDate::currentDate())
                                                     : records::lastMonthToYesterday(QDate::currentDate());
    m_start->setDate(p.start);
    m_end->setDate(p.end);
    m_model->setColumns(mode->columns(), mode->columns().allTags(), session::litreMode(m_dm.guints));
    records::ui::applyWidths(m_view, shell::defaultLayout(mode->columns()));
    m_chart->clear();
}

void TFrmUseWaterTotal::setBusy(bool busy)
{
    // Qt stacks override cursors, so this guard keeps every set matched by exactly one restore.
    if (busy == m_busy) return;
    m_busy = busy;
    for (QPushButton* b : {m_query, m_export}) b->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFrmUseWaterTotal::query()
{
    const records::StatsMode* mode = records::findStatsMode(m_item);
    // Direct calls are refused while a query runs, not only clicks on the disabled button.
    if (!mode || m_busy) return;
    records::StatsInput in = m_input;
    in.period = {m_start->date(), m_end->date()};
    in.customerView = session::customerView(m_dm);
    const QString text = mode->sql(in);

    // The columns are rebuilt and both series emptied before the rows come.
    const bool litres = session::litreMode(m_dm.guints);
    m_model->setColumns(mode->columns(), mode->columns().allTags(), litres);
    records::ui::applyWidths(m_view, shell::defaultLayout(mode->columns()));
    m_chart->clear();
    shell::FillOptions fill =
        m_item == records::kMeterDaysItem ? mainwindow::detailFill(litres) : shell::FillOptions{};
    if (m_item != records::kMeterDaysItem && litres) fill.units = shell::UnitDisplay::LitresOfTons;
    const shell::RowConverter converter = m_model->converter(fill);

    // The worker writes the result and the completion callback reads it afterwards; the shared
    // pointer keeps it alive between the two.
    auto result = std::make_shared<records::StatsResult>();
    // For example, query 1 takes generation 1; if the window is then closed, done raises the count
    // to 2 and the callback for query 1 returns without touching the window.
    const quint64 generation = ++m_generation;
    TDM_TWO* dm = &m_dm;
    // The worker gets a copy of the mode and its own copies of the text, the converter and the
    // colour, so it reads no window fields.
    const records::StatsMode modeCopy = *mode;
    const int color = m_dm.gtotalcolor;
    setBusy(true);
    const bool started = mainwindow::runinthread(
        [dm, text, modeCopy, converter, color, result] { *result = records::runStats(*dm, text, modeCopy, converter, color); },
        this, [this, generation, result] {
            if (generation != m_generation) return;
            setBusy(false);
            apply(*result);
        });
    // A refused start means another job is running: the operator is told, and queryEnded(1)
    // reports that nothing was asked.
    if (!started) {
        setBusy(false);
        m_notifier.showmsg(mainwindow::kLoadingRefuse);
        Q_EMIT queryEnded(1);
    }
}

void TFrmUseWaterTotal::apply(const records::StatsResult& result)
{
    // A positive code fills the list and the chart; zero leaves both empty without a message; a
    // negative code also shows the query error.
    m_model->clear();
    if (result.code > 0) {
        // The rows are copied because the result is const and appendRows takes them by move.
        std::vector<shell::ListRow> rows = result.rows;
        m_model->appendRows(std::move(rows));
        m_chart->setData(result.chart);
    } else {
        m_chart->clear();
        if (result.code < 0) m_notifier.showmsg(records::kQueryError);
    }
    // The value labels follow the check box after every result.
    m_chart->setValueLabelsVisible(m_labels->isChecked());
    Q_EMIT queryEnded(result.code);
}

void TFrmUseWaterTotal::exportList()
{
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), u"meterchange"_s, QDate::currentDate()),
                             u"成功"_s);
}

void TFrmUseWaterTotal::done(int r)
{
    // A query still on its way is dropped; the window shows nothing next time.
    ++m_generation;
    // This restores the cursor and the buttons even when a query was still running.
    setBusy(false);
    m_model->clear();
    m_chart->clear();
    QDialog::done(r);
}
