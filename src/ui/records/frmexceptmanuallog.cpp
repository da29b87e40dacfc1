/*
 * Drives the exception log list. LogLoader fills the ColumnTableModel page by page from
 * records::exceptListSql, which is built from an optional day period and the checked state filter,
 * and progress goes to status panel 2. Row commands pass through checkedRecord (permission first,
 * then selection) and open the reused TFrmExceptLogInfo through m_runner. When the dialog is
 * accepted, they refresh one row, or reload the whole list after "同号处理". m_lastPeriod holds the
 * period of the last load, so a column change can reload the same list. The loader is stopped on
 * close, and in the destructor it is also waited for.
 */
#include "records/frmexceptmanuallog.h"

#include "exchange/listexport.h"
#include "mainwindow/lists.h"
#include "records/frmexceptloginfo.h"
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
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using records::ExceptFilter;
using records::ExceptMode;

namespace {
// The column whose text both copy commands take.
const QString kAddressField = u"watermeter_logic"_s;
// Passed to the title chooser's setItem, so the chooser edits this screen's column layout.
constexpr int kChooserItem = 9;
} // namespace

TFrmExceptManualLog::TFrmExceptManualLog(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmExceptManualLog"_s);
    setWindowTitle(u"异常日志报表"_s);
    m_model = new shell::ColumnTableModel(this);
    m_model->setCodedSortByText(true);
    // The loader works under m_lock, the dialog's own mutex.
    m_loader = new records::LogLoader(dm, m_lock, this);
    m_view = records::ui::makeListView(this, m_model, dm.gfontsize);
    m_view->setObjectName(u"LVExceptLog"_s);
    m_sorter = new records::ui::HeaderSorter(m_view, m_loader, {});
    // A double-click runs the same checks and dialog as "处理".
    connect(m_view, &QTreeView::doubleClicked, this, [this] { deal(); });

    auto* bottom = new QHBoxLayout;
    // In the order of records::ExceptFilter.
    m_filters = records::ui::choiceButtons(this, bottom, {u"全部"_s, u"已处理"_s, u"未处理"_s}, int(ExceptFilter::Open));
    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);
    bottom->addSpacing(12);
    bottom->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期："_s));
    bottom->addWidget(m_start);
    bottom->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期："_s));
    bottom->addWidget(m_end);
    bottom->addStretch();
    QPushButton* findButton = uihelpers::button(this, u"BtnFind"_s, u"查找"_s);
    QPushButton* dealButton = uihelpers::button(this, u"BtnDeal"_s, u"处理"_s);
    QPushButton* exportButton = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    for (QPushButton* b : {findButton, dealButton, exportButton, quit}) bottom->addWidget(b);
    connect(findButton, &QPushButton::clicked, this, &TFrmExceptManualLog::find);
    connect(dealButton, &QPushButton::clicked, this, &TFrmExceptManualLog::deal);
    connect(exportButton, &QPushButton::clicked, this, &TFrmExceptManualLog::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    m_popup = new QMenu(this);
    m_popup->addAction(u"标题设置"_s, this, &TFrmExceptManualLog::titleSetup);
    m_popup->addAction(u"查找"_s, this, &TFrmExceptManualLog::find);
    m_popup->addSeparator();
    m_popup->addAction(u"修改"_s, this, &TFrmExceptManualLog::edit);
    m_popup->addAction(u"处理"_s, this, &TFrmExceptManualLog::deal);
    m_popup->addAction(u"同号处理"_s, this, &TFrmExceptManualLog::dealSameCustomer);
    m_popup->addAction(u"删除"_s, this, &TFrmExceptManualLog::remove);
    m_popup->addSeparator();
    QAction* copy = m_popup->addAction(u"复制地址码"_s, this, &TFrmExceptManualLog::copyAddress);
    // The action is also added to the dialog itself. That way Ctrl+C copies the selected address
    // anywhere in the dialog without opening the menu.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copy);
    m_popup->addAction(u"复制所有地址码"_s, this, &TFrmExceptManualLog::copyAllAddresses);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->exec(m_view->viewport()->mapToGlobal(pos)); });

    m_status = records::ui::makeStatusBar(this);
    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int before, int) { m_status.panel[2]->setText(records::loadingText(before)); });
    connect(m_loader, &records::LogLoader::finished, this, [this](bool ok, int rows) {
        m_status.panel[2]->setText(ok ? records::totalText(rows) : records::kQueryError);
    });

    auto* l = new QVBoxLayout(this);
    l->addWidget(m_view, 1);
    l->addLayout(bottom);
    l->addWidget(m_status.bar);
    resize(1100, 620);
    // Columns must exist in the model before the first load, which happens on show.
    applyColumns();
}

TFrmExceptManualLog::~TFrmExceptManualLog()
{
    // The loader is stopped and its threads are waited for before the dialog's members, including
    // m_lock and the model, are destroyed.
    m_loader->stop();
    m_loader->waitThreads();
}

QString TFrmExceptManualLog::statusText(int panel) const
{
    // Only panels 0–3 exist; any other index gives an empty string.
    return panel >= 0 && panel < 4 ? m_status.panel[panel]->text() : QString();
}

QRadioButton* TFrmExceptManualLog::filterButton(ExceptFilter f) const
{
    // QList::value returns nullptr for an index outside the list.
    return m_filters.value(int(f));
}

ExceptFilter TFrmExceptManualLog::filter() const
{
    // Returns the first checked button's index. If none is checked, Open is assumed.
    for (int i = 0; i < m_filters.size(); ++i)
        if (m_filters[i]->isChecked()) return ExceptFilter(i);
    return ExceptFilter::Open;
}

void TFrmExceptManualLog::applyColumns()
{
    const shell::ColumnTable& table = shell::manualExceptColumns();
    // The saved column layout is read from the program directory under this screen's key. Litre
    // mode decides how the quantity columns are titled.
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(m_dm.programDir())
                                           .load(table, shell::layoutkey::manualExcept.toString());
    m_model->setColumns(table, layout.tags, session::litreMode(m_dm.guints));
    records::ui::applyWidths(m_view, layout);
    // After a column change the old sort indicator and sort state no longer match, so both are
    // reset.
    m_view->header()->setSortIndicatorShown(false);
    m_sorter->reset();
}

void TFrmExceptManualLog::showEvent(QShowEvent* e)
{
    // Each showing resets the dates to yesterday and today. It then loads every record in the
    // checked state without a period.
    QDialog::showEvent(e);
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-1));
    m_end->setDate(today);
    loadAll();
}

void TFrmExceptManualLog::done(int r)
{
    // Only the load is stopped. The dialog object, its model and the reused record dialog are
    // kept.
    m_loader->stop();
    QDialog::done(r);
}

void TFrmExceptManualLog::load(const std::optional<records::DayPeriod>& period)
{
    // The period is stored before loading so titleSetup can reload the same list.
    m_lastPeriod = period;
    m_view->header()->setSortIndicatorShown(false);
    m_sorter->reset();
    records::LogLoadRequest req;
    req.query.sql = records::exceptListSql(period, filter());
    req.pageSize = mainwindow::readPageSize(m_dm);
    // Each row carries its record id, which rowData and findRowData read back.
    req.fill.dataField = u"id"_s;
    m_status.panel[2]->setText(records::loadingText(0));
    m_loader->start(req, m_model);
}

void TFrmExceptManualLog::loadAll()
{
    load(std::nullopt);
}

void TFrmExceptManualLog::find()
{
    load(records::DayPeriod{m_start->date(), m_end->date()});
}

// The first selected row wins; otherwise the current row is used; with neither, the result is -1.
int TFrmExceptManualLog::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (!rows.isEmpty()) return rows.first().row();
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

qint64 TFrmExceptManualLog::checkedRecord()
{
    // The permission is checked before the selection. An id of 0 or less counts as no selection,
    // and the caller stops on any result of 0 or less.
    if (!m_dm.getauths(records::kExceptPermission)) {
        m_notifier.showmsg(records::kNoRight);
        return 0;
    }
    const int row = selectedRow();
    const qint64 id = row >= 0 ? m_model->rowData(row) : 0;
    if (id <= 0) m_notifier.showmsg(records::kNoItem);
    return id;
}

TFrmExceptLogInfo* TFrmExceptManualLog::infoDialog()
{
    // Created once, as a child of this dialog, and then reused. setup reloads all of its fields on
    // every use.
    if (!m_info) m_info = new TFrmExceptLogInfo(m_dm, m_notifier, this);
    return m_info;
}

bool TFrmExceptManualLog::openDialog(ExceptMode mode, qint64 id)
{
    TFrmExceptLogInfo* dlg = infoDialog();
    dlg->setup(mode, id);
    return records::ui::runDialog(m_runner, *dlg) == QDialog::Accepted;
}

void TFrmExceptManualLog::refreshRow(int row, qint64 id)
{
    // A row that refreshExceptRow cannot refresh is removed from the list. The main window's
    // open-record count is updated either way.
    if (!records::refreshExceptRow(m_dm, *m_model, row, id)) m_model->removeRowsAt({row});
    m_dm.displayNoDealedExceptcount();
}

void TFrmExceptManualLog::deal()
{
    const qint64 id = checkedRecord();
    if (id <= 0 || !openDialog(ExceptMode::Deal, id)) return;
    refreshRow(m_model->findRowData(id), id);
}

void TFrmExceptManualLog::edit()
{
    const qint64 id = checkedRecord();
    if (id <= 0 || !openDialog(ExceptMode::Edit, id)) return;
    refreshRow(m_model->findRowData(id), id);
}

void TFrmExceptManualLog::dealSameCustomer()
{
    const qint64 id = checkedRecord();
    if (id <= 0 || !openDialog(ExceptMode::DealSameCustomer, id)) return;
    // Dealing with all of a customer's open records can change many rows, so the list is reloaded.
    // loadAll also drops the period, which sets m_lastPeriod to none.
    loadAll();
    m_dm.displayNoDealedExceptcount();
}

void TFrmExceptManualLog::remove()
{
    const qint64 id = checkedRecord();
    if (id <= 0 || !records::deleteExcept(m_dm, m_notifier, id)) return;
    // After deletion the row is removed locally rather than reloaded.
    m_model->removeRowsAt({m_model->findRowData(id)});
    m_dm.displayNoDealedExceptcount();
}

void TFrmExceptManualLog::copyAddress()
{
    const int row = selectedRow();
    if (row < 0) return;
    records::ui::copyText(m_clipboard, records::copyColumnText(*m_model, kAddressField, {row}, false));
}

void TFrmExceptManualLog::copyAllAddresses()
{
    // An empty row list and true, where copyAddress passes a single row and false.
    records::ui::copyText(m_clipboard, records::copyColumnText(*m_model, kAddressField, {}, true));
}

void TFrmExceptManualLog::exportList()
{
    // The file name is built from the program directory, the stem "Other9" and today's date.
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), u"Other9"_s, QDate::currentDate()));
}

void TFrmExceptManualLog::titleSetup()
{
    shell::TitleDisplay file = shell::TitleDisplay::inDirectory(m_dm.programDir());
    TFrmTitleSelect chooser(file, m_notifier, m_dm.gfontsize, this);
    chooser.setItem(kChooserItem);
    chooser.setLitreTitles(session::litreMode(m_dm.guints));
    if (records::ui::runDialog(m_runner, chooser) != QDialog::Accepted) return;
    // The running load is stopped before the columns change. The list then reloads with the last
    // period, or with none if the last load was loadAll.
    m_loader->stop();
    applyColumns();
    load(m_lastPeriod);
}
