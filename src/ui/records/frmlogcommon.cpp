/*
 * One dialog serves several log screens chosen by setMode. The mode found by records::findLogMode
 * decides the title, the period panel, default dates, columns, whether find, sorting and title
 * setup work, and which queries run on show and on find. The order of calls is setMode, then show
 * (applyMode, plus the mode's onShow load), then any number of finds. queryInput gathers every
 * input into a LogQueryInput; the mode turns it into a LogQuery, and StartLogLoad hands that to
 * the loader with the mode's data and total fields. m_lastQuery lets titleSetup reload after a
 * column change.
 */
#include "records/frmlogcommon.h"

#include "exchange/listexport.h"
#include "mainwindow/lists.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/frmtitleselect.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using records::NoDataSpan;

TFrmLogCommon::TFrmLogCommon(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmLogCommon"_s);
    m_model = new shell::ColumnTableModel(this);
    m_model->setCodedSortByText(true);
    m_loader = new records::LogLoader(dm, m_lock, this);
    m_view = records::ui::makeListView(this, m_model, dm.gfontsize);
    m_view->setObjectName(u"LVLogCommon"_s);
    // Header sorting works only while a mode is set and that mode is marked sortable.
    m_sorter = new records::ui::HeaderSorter(m_view, m_loader, [this] { return m_mode && m_mode->sortable; });

    // The period: two dates, or mode 4's choice.
    m_periodPanels = new QStackedWidget(this);
    auto* dates = new QWidget(m_periodPanels);
    auto* dl = new QHBoxLayout(dates);
    dl->setContentsMargins(0, 0, 0, 0);
    m_start = uihelpers::dateEdit(dates);
    m_end = uihelpers::dateEdit(dates);
    dl->addWidget(uihelpers::label(dates, u"LabelStart"_s, u"开始日期："_s));
    dl->addWidget(m_start);
    dl->addSpacing(12);
    dl->addWidget(uihelpers::label(dates, u"LabelEnd"_s, u"结束日期："_s));
    dl->addWidget(m_end);
    dl->addStretch();
    auto* choice = new QWidget(m_periodPanels);
    auto* cl = new QHBoxLayout(choice);
    cl->setContentsMargins(0, 0, 0, 0);
    // In the order of records::NoDataSpan.
    m_noData = records::ui::choiceButtons(choice, cl, {u"本月无数据"_s, u"本周无数据"_s, u"本日无数据"_s, u"N天无数据"_s},
                                          int(NoDataSpan::Days));
    m_days = records::ui::numberField(choice, cl, u"7"_s, u"天"_s, 4);
    cl->addStretch();
    m_periodPanels->addWidget(dates);
    m_periodPanels->addWidget(choice);
    m_periodPanels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_find = uihelpers::button(this, u"BtnFind"_s, u"查找"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_find, &QPushButton::clicked, this, &TFrmLogCommon::ActFindExecute);
    connect(m_export, &QPushButton::clicked, this, &TFrmLogCommon::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_periodPanels, 1);
    bottom->addWidget(m_find);
    bottom->addWidget(m_export);
    bottom->addWidget(quit);

    m_popup = new QMenu(this);
    m_titleAction = m_popup->addAction(u"标题设置"_s, this, &TFrmLogCommon::titleSetup);
    m_findAction = m_popup->addAction(u"查找"_s, this, &TFrmLogCommon::ActFindExecute);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Actions added by addPopupAction show only for the mode item they were added with. "标题设置"
        // and "查找" are always listed.
        for (const auto& [item, action] : std::as_const(m_modeActions)) action->setVisible(item == m_item);
        m_popup->exec(m_view->viewport()->mapToGlobal(pos));
    });

    m_status = records::ui::makeStatusBar(this);
    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int before, int) { setProgress(records::loadingText(before)); });
    connect(m_loader, &records::LogLoader::finished, this,
            [this](bool ok, int rows) { setProgress(ok ? records::totalText(rows) : records::kQueryError); });

    auto* l = new QVBoxLayout(this);
    l->addWidget(m_view, 1);
    l->addLayout(bottom);
    l->addWidget(m_status.bar);
    resize(1000, 600);
}

TFrmLogCommon::~TFrmLogCommon()
{
    m_loader->stop();
    m_loader->waitThreads();
}

void TFrmLogCommon::setMode(int item, qint64 customerId)
{
    m_item = item;
    m_customerId = customerId;
    m_mode = records::findLogMode(item);
    setWindowTitle(m_mode ? m_mode->title.toString() : QString());
}

QString TFrmLogCommon::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status.panel[panel]->text() : QString();
}

QRadioButton* TFrmLogCommon::noDataButton(NoDataSpan span) const
{
    return m_noData.value(int(span));
}

void TFrmLogCommon::addPopupAction(int item, QAction* action)
{
    // The dialog takes ownership of the action and tags it with its mode item for the visibility
    // check at pop-up time.
    action->setParent(this);
    m_popup->addAction(action);
    m_modeActions.append({item, action});
}

QDateTime TFrmLogCommon::now() const
{
    // A clock set through m_clock replaces the system time. It drives the default period, the
    // query input and the export file date.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TFrmLogCommon::setProgress(const QString& text)
{
    m_status.panel[2]->setText(text);
}

records::LogQueryInput TFrmLogCommon::queryInput() const
{
    records::LogQueryInput in;
    in.period = {m_start->date(), m_end->date()};
    for (int i = 0; i < m_noData.size(); ++i)
        if (m_noData[i]->isChecked()) in.noData.span = NoDataSpan(i);
    in.noData.daysText = m_days->text();
    in.customerId = m_customerId;
    in.customerView = session::customerView(m_dm);
    in.companyId = m_dm.gcompanyid;
    in.now = now();
    return in;
}

void TFrmLogCommon::applyColumns()
{
    // Without a mode or a column table, the current columns stay as they are.
    if (!m_mode || !m_mode->columns) return;
    const shell::ColumnTable& table = m_mode->columns();
    // The default layout is used when the mode has no layout key or builds its columns from the
    // result fields; otherwise the saved layout is loaded.
    const shell::ColumnLayout layout =
        m_mode->layoutKey.isEmpty() || m_mode->columnsByFields
            ? shell::defaultLayout(table)
            : shell::TitleDisplay::inDirectory(m_dm.programDir()).load(table, m_mode->layoutKey.toString());
    m_model->setColumns(table, layout.tags, session::litreMode(m_dm.guints));
    records::ui::applyWidths(m_view, layout);
    m_view->header()->setSortIndicatorShown(false);
    m_sorter->reset();
}

void TFrmLogCommon::applyMode()
{
    const bool choice = m_mode && m_mode->input == records::PeriodInput::NoDataChoice;
    // Panel 1 is the no-data choice and panel 0 the two dates.
    m_periodPanels->setCurrentIndex(choice ? 1 : 0);
    // Without a default period, the date edits keep whatever the previous mode left.
    if (m_mode && m_mode->defaultPeriod) {
        const records::DayPeriod p = m_mode->defaultPeriod(now().date());
        m_start->setDate(p.start);
        m_end->setDate(p.end);
    }
    m_titleAction->setEnabled(m_mode && m_mode->chooserItem >= 0);
    m_find->setEnabled(m_mode && m_mode->find);
    m_findAction->setEnabled(m_find->isEnabled());
    // Clearing this keeps titleSetup from reloading a query of the previous mode.
    m_lastQuery = {};
    applyColumns();
}

void TFrmLogCommon::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    applyMode();
    // An onShow query may be empty, in which case StartLogLoad does nothing.
    if (m_mode && m_mode->onShow) StartLogLoad(m_mode->onShow(queryInput()));
}

void TFrmLogCommon::done(int r)
{
    // Closing stops the load and leaves an empty window for the next mode.
    m_loader->stop();
    m_model->clear();
    setProgress({});
    QDialog::done(r);
}

void TFrmLogCommon::StartLogLoad(const records::LogQuery& query)
{
    // An empty query changes nothing, and m_lastQuery keeps its previous value.
    if (!m_mode || query.isEmpty()) return;
    m_lastQuery = query;
    // For modes that take their columns from the result fields, the columns are reset to the
    // default layout before every load. The loader is told the same through req.columnsByFields.
    if (m_mode->columnsByFields) applyColumns();
    m_view->header()->setSortIndicatorShown(false);
    m_sorter->reset();
    records::LogLoadRequest req;
    req.query = query;
    req.pageSize = mainwindow::readPageSize(m_dm);
    req.fill.dataField = m_mode->dataField.toString();
    req.totalField = m_mode->totalField.toString();
    req.columnsByFields = m_mode->columnsByFields;
    setProgress(records::loadingText(0));
    m_loader->start(req, m_model);
}

void TFrmLogCommon::ActFindExecute()
{
    if (!m_mode || !m_mode->find) return;
    StartLogLoad(m_mode->find(queryInput()));
}

void TFrmLogCommon::exportList()
{
    // The stem carries the mode item; for example, item 4 gives "OT4-".
    const QString stem = u"OT"_s + QString::number(m_item) + u"-"_s;
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), stem, now().date()));
}

void TFrmLogCommon::titleSetup()
{
    if (!m_mode || m_mode->chooserItem < 0) return;
    shell::TitleDisplay file = shell::TitleDisplay::inDirectory(m_dm.programDir());
    TFrmTitleSelect chooser(file, m_notifier, m_dm.gfontsize, this);
    chooser.setItem(m_mode->chooserItem);
    chooser.setLitreTitles(session::litreMode(m_dm.guints));
    if (records::ui::runDialog(m_runner, chooser) != QDialog::Accepted) return;
    // The running load is stopped before the columns change. The list is reloaded only if a query
    // has run since the mode was applied.
    m_loader->stop();
    applyColumns();
    if (!m_lastQuery.isEmpty()) StartLogLoad(m_lastQuery);
}
