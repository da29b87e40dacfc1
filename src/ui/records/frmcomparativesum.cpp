/*
 * A dialog that compares, for the master meter given at construction, the ordinary related meters
 * with the master meter: two lists and a bar chart over a date range, optionally per day. query()
 * copies its inputs, runs records::runMasterComparison on the worker through
 * mainwindow::runinthread, and applies the result in a completion callback that ignores stale runs
 * by comparing m_generation. done() and the destructor also raise that counter. setBusy pairs the
 * disabled buttons with one override wait cursor, which has to be restored exactly once.
 */
#include "records/frmcomparativesum.h"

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
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmComparativeSum::TFrmComparativeSum(TDM_TWO& dm, Notifier& notifier, qint64 masterId, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier), m_master(masterId)
{
    setObjectName(u"TFrmComparativeSum"_s);
    setWindowTitle(u"小区对比统计"_s);
    // The dialog is explicitly not deleted on close, so its owner can show it again with its lists
    // and dates kept.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const shell::ColumnTable& table = shell::statsMeterColumns();
    auto* lists = new QSplitter(Qt::Horizontal, this);
    const QString titles[2] = {u"普通表汇总"_s, u"小区总表汇总"_s};
    for (int i = 0; i < 2; ++i) {
        m_models[i] = new shell::ColumnTableModel(this);
        m_models[i]->setColumns(table, table.allTags());
        auto* box = new QGroupBox(titles[i], lists);
        auto* bl = new QVBoxLayout(box);
        QTreeView* view = records::ui::makeListView(box, m_models[i], dm.gfontsize);
        // View 0 lists the related meters and view 1 the master meter.
        view->setObjectName(i == 0 ? u"LVRelated"_s : u"LVMaster"_s);
        records::ui::applyWidths(view, shell::defaultLayout(table));
        bl->addWidget(view);
        lists->addWidget(box);
    }
    m_chart = new records::ui::StatsChartView(this);
    m_chart->setValueLabelsVisible(true);

    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);
    // The default period, last week up to yesterday, is set once at construction and is not reset
    // on later shows.
    const records::DayPeriod p = records::lastWeekToYesterday(QDate::currentDate());
    m_start->setDate(p.start);
    m_end->setDate(p.end);
    m_byDay = new QCheckBox(u"按日比较"_s, this);
    m_byDay->setObjectName(u"CBByDay"_s);
    m_query = uihelpers::button(this, u"BtnQuery"_s, u"查询"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_query, &QPushButton::clicked, this, &TFrmComparativeSum::query);
    connect(m_export, &QPushButton::clicked, this, &TFrmComparativeSum::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期："_s));
    top->addWidget(m_start);
    top->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期："_s));
    top->addWidget(m_end);
    top->addSpacing(12);
    top->addWidget(m_byDay);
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
    resize(1100, 700);
}

TFrmComparativeSum::~TFrmComparativeSum()
{
    ++m_generation;
    // Restoring here balances a wait cursor left by a query still running when the dialog is
    // destroyed.
    if (m_busy) QApplication::restoreOverrideCursor();
}

void TFrmComparativeSum::setBusy(bool busy)
{
    // Repeated calls with the same state do nothing, so the cursor is pushed and popped only once.
    if (busy == m_busy) return;
    m_busy = busy;
    m_query->setEnabled(!busy);
    m_export->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFrmComparativeSum::query()
{
    if (m_busy) return;
    const records::DayPeriod period{m_start->date(), m_end->date()};
    // The check box is read on the GUI thread before the job starts, so changing it during a run
    // does not affect that run.
    const bool byDay = m_byDay->isChecked();
    // One converter from model 0 serves both lists, which share the same columns.
    const shell::RowConverter converter = m_models[0]->converter({});
    auto result = std::make_shared<records::MasterComparison>();
    // The generation taken here is compared in the completion callback; any later query or close
    // makes it stale.
    const quint64 generation = ++m_generation;
    TDM_TWO* dm = &m_dm;
    const qint64 master = m_master;
    const int color = m_dm.gtotalcolor;
    setBusy(true);
    const bool started = mainwindow::runinthread(
        [dm, master, period, byDay, converter, color, result] {
            *result = records::runMasterComparison(*dm, master, period, byDay, converter, color);
        },
        this, [this, generation, result] {
            if (generation != m_generation) return;
            setBusy(false);
            // The decision follows the result's own byDay flag: a per-day run changes only the
            // chart, while the lists keep the rows of the last totals run.
            if (!result->byDay) // per day, the lists stay as they are
                for (int i = 0; i < 2; ++i) {
                    m_models[i]->clear();
                    m_models[i]->appendRows(std::move(result->lists[i].rows));
                }
            // On failure the chart is cleared and the error shown, and queryEnded reports false.
            if (result->failed()) {
                m_chart->clear();
                m_notifier.showmsg(records::kQueryError);
            } else {
                m_chart->setData(result->chart);
            }
            Q_EMIT queryEnded(!result->failed());
        });
    // A refused job never runs, so the completion will not undo busy; it is undone here.
    if (!started) {
        setBusy(false);
        m_notifier.showmsg(mainwindow::kLoadingRefuse);
    }
}

void TFrmComparativeSum::exportList()
{
    // Only the related meters' list (model 0) is exported, under a name built from "metercompare"
    // and today's date.
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_models[0],
                             exchange::ui::listExportName(m_dm.programDir(), u"metercompare"_s, QDate::currentDate()));
}

void TFrmComparativeSum::done(int r)
{
    // Closing makes any pending completion stale and restores the cursor, so a late result cannot
    // fill the hidden dialog.
    ++m_generation;
    setBusy(false);
    QDialog::done(r);
}
