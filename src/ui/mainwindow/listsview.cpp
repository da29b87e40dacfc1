/*
 * Connects the main window's customer, meter and hub lists to their data: MainLists is parented to
 * the window and wires the area and hub trees, list headers and named actions to loads and
 * commands. Long list loads go through the ListLoader, whose isFilling state gates several
 * commands and also serves as the window's busy check. Short reads go through fetch, which runs a
 * statement as a job and calls back on this object's thread. The models and views are owned by the
 * window and looked up by ListSlot at each use. Callbacks look rows up again by customer id, since
 * rows can move or leave while a statement runs.
 */
#include "mainwindow/listsview.h"

#include "mainwindow/areatree.h"
#include "mainwindow/daychart.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmqueryinfo.h"
#include "mainwindow/frmselectcustomer.h"
#include "mainwindow/hubtree.h"
#include "mainwindow/lists.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/job.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/strings.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using Slot = TFrmMain::ListSlot;

namespace mainwindow {

namespace {

// A 12x12 circle with a darker outline, used as the marker icon for the online state.
QPixmap dot(const QColor& c)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(c);
    p.setPen(c.darker(140));
    p.drawEllipse(1, 1, 10, 10);
    return pm;
}

// The row numbers of the rows highlighted in the view, not the ticked ones, in the order the
// selection model returns them.
std::vector<int> highlightedRows(const QTreeView* view)
{
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows()) rows.push_back(i.row());
    return rows;
}

} // namespace

MainLists::MainLists(TFrmMain& frm)
    : QObject(&frm), m_frm(frm), m_dm(frm.dm()), m_notifier(frm.notifier())
{
    m_loader = new ListLoader(m_dm, frm.sharedQryLock(), this);
    m_loader->setLitres(frm.litreMode());
    connect(m_loader, &ListLoader::summaryChanged, this, [this](ListKind kind, const QString& text) {
        m_frm.setStatusText(kind == ListKind::Customers ? TFrmMain::CustomerSummaryPanel
                                                         : TFrmMain::MeterSummaryPanel,
                            text);
    });
    // Every finished load resets the direction to 1, whether it succeeded or failed, so the next
    // header click sorts ascending.
    connect(m_loader, &ListLoader::loadFinished, this, [this](bool ok, const QString& error) {
        m_sortDir = 1;
        if (!ok) m_frm.setStatusText(TFrmMain::CommandPanel, u"加载失败:"_s + error);
    });
    frm.setLoadBusyCheck([this] { return m_loader->isFilling(); });
    frm.setStopLoads([this] { m_loader->stop(); });
    frm.setSelectionSource([this] { return selection(); });
    connect(&frm, &TFrmMain::sessionReady, this, [this] { m_loader->setLitres(m_frm.litreMode()); });

    // Each icon is made once, and the same pair is handed to every list model.
    const QVariant offline = QIcon(dot(QColor(0xb0, 0xb0, 0xb0)));
    const QVariant online = QIcon(dot(QColor(0x2e, 0xa0, 0x43)));
    for (Slot s : {Slot::Customers, Slot::HubMeters, Slot::CollectorMeters, Slot::HubList}) {
        QTreeView* view = frm.listView(s);
        shell::ColumnTableModel* model = frm.listModel(s);
        // A slot that lacks either its view or its model is skipped.
        if (!view || !model) continue;
        model->setOnlineDecorations(offline, online);
        // Coded columns: the customer list sorts them by their text, the others by their number.
        model->setCodedSortByText(s == Slot::Customers);
        // Qt's own sorting stays off; header clicks go to sortColumn, which tracks the direction
        // itself.
        view->setSortingEnabled(false);
        view->header()->setSectionsClickable(true);
        view->header()->setSortIndicatorShown(true);
        connect(view->header(), &QHeaderView::sectionClicked, this,
                [this, view](int col) { sortColumn(view, col); });
    }

    // Icon views of the customer list and the hub meter list: the same
    // models, large icons.
    QTreeView* cv = customerView();
    // With per-pixel scrolling the scroll bar's value counts pixels, which selectRow relies on
    // when it moves a located row 50 pixels down.
    cv->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_iconView = makeIconView(cv, u"LVCustomerIcons"_s);
    // The hub meter icon view exists only when the window has that list; setIconMode checks
    // m_meterIconView before using it.
    if (QTreeView* mv = m_frm.listView(Slot::HubMeters))
        m_meterIconView = makeIconView(mv, u"LVHubMeterIcons"_s);
    connect(&frm, &TFrmMain::viewModeChanged, this, &MainLists::setIconMode);
    connect(cv, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        // A double-click opens details only while the detail pages are visible; rowData gives the
        // customer id kept for the row.
        if (m_frm.detailVisible()) showDetails(customers()->rowData(i.row()));
    });

    // The detail pages' chart is the lists' own: they fill it.
    m_dayChart = new DayChartView(frm.detailPages());
    m_dayChart->setObjectName(u"ChartDays"_s);
    frm.detailPages()->addTab(m_dayChart, u"日统计图"_s);
    // A corner label that showDetails fills with the customer's name and charge number.
    m_detailOwner = new QLabel(frm.detailPages());
    m_detailOwner->setObjectName(u"LabelDetailOwner"_s);
    m_detailOwner->setContentsMargins(8, 0, 8, 0);
    frm.detailPages()->setCornerWidget(m_detailOwner, Qt::TopRightCorner);

    connect(frm.areaTree(), &AreaTreePanel::areaActivated, this, &MainLists::areaActivated);
    connect(frm.hubTree(), &HubTreePanel::hubActivated, this, &MainLists::hubActivated);
    // Moved customers leave the list; ids that are not shown are ignored.
    connect(frm.areaTree(), &AreaTreePanel::customersMoved, this, [this](const QList<qint64>& ids, qint64, qint64) {
        std::vector<int> rows;
        for (qint64 id : ids)
            if (const int r = customers()->findRowData(id); r >= 0) rows.push_back(r);
        customers()->removeRowsAt(rows);
    });
    attachCommands();
}

MainLists::~MainLists()
{
    // The locator uses the loader's gate: it ends before that goes. The
    // fetches are jobs of this object and end with it.
    if (m_locator) {
        m_locator->cancel();
        // The thread is cancelled and then joined, so the destructor blocks until the thread
        // notices the cancel.
        m_locator->wait();
    }
}

shell::ColumnTableModel* MainLists::customers() const
{
    return m_frm.listModel(Slot::Customers);
}

QTreeView* MainLists::customerView() const
{
    return m_frm.listView(Slot::Customers);
}

void MainLists::attachCommands()
{
    const std::pair<const char16_t*, void (MainLists::*)()> cmds[] = {
        {u"ActMultiSwith", &MainLists::toggleMulti},   {u"ActSelectAll", &MainLists::selectAll},
        {u"ActUnselectAll", &MainLists::unselectAll},  {u"ActSelectArea", &MainLists::selectArea},
        {u"ActUnselectArea", &MainLists::unselectArea}, {u"ActClear", &MainLists::clearList},
        {u"ActClearSelect", &MainLists::clearSelect},  {u"Actrefreshcustom", &MainLists::refreshCustomer},
        {u"ActLocate", &MainLists::locate},            {u"ActQuery", &MainLists::query},
        {u"ActSelectImportLV", &MainLists::batchQuery}, {u"ActImportLV", &MainLists::importChecked},
    };
    for (const auto& [name, fn] : cmds) {
        const QString n = QString::fromUtf16(name);
        // Each action the window has gets a handler that calls the paired member. An action the
        // window lacks is skipped, so its command stays unattached.
        if (m_frm.action(n)) m_frm.setCommandHandler(n, [this, fn] { (this->*fn)(); });
    }
}

// ------------------------------------------------------------------ loads

void MainLists::areaActivated(qint64 buildingId, qint64 houseId)
{
    if (m_loader->isFilling()) {
        m_notifier.showmsg(kLoadingLead);
        return;
    }
    loadCustomers(customerAreaSql(session::customerView(m_dm), buildingId, houseId), true);
}

void MainLists::reloadAfterAdd(qint64 buildingId, qint64 houseId)
{
    // Unlike areaActivated this does not check isFilling; the load starts whatever is running.
    loadCustomers(customerReloadSql(session::customerView(m_dm), buildingId, houseId), true);
}

void MainLists::loadCustomers(const QString& sqlText, bool clear)
{
    // An empty statement does nothing: the list is neither cleared nor loaded.
    if (sqlText.isEmpty()) return;
    // Litre mode is read again at each load, because the session can change it.
    m_loader->setLitres(m_frm.litreMode());
    m_loader->startload(customerLoad(m_dm, sqlText, clear), customers());
}

void MainLists::hubActivated(int level, qint64 id)
{
    // Levels 1 and 2 go through the loader into their own lists. Level 0 reads the hub list with a
    // one-off fetch outside the loader, and any other level does nothing.
    if (level == 1) {
        m_loader->startload(meterLoad(m_dm, hubMetersSql(id), kHubMeterOrder), m_frm.listModel(Slot::HubMeters));
    } else if (level == 2) {
        m_loader->startload(meterLoad(m_dm, collectorMetersSql(id), kCollectorMeterOrder),
                            m_frm.listModel(Slot::CollectorMeters));
    } else if (level == 0) {
        const QString root = m_frm.hubTree()->rootLabel();
        fetch(hubListSql(), [this, root](int result, std::shared_ptr<Query> q) {
            shell::ColumnTableModel* model = m_frm.listModel(Slot::HubList);
            shell::FillOptions o;
            o.dataField = u"id"_s;
            // A failed or empty read clears the list and counts 0. Otherwise the count is what
            // fillFrom reports; for example, 12 rows give "…：12集中器" after the root label and total
            // lead.
            const int n = result > 0 ? model->fillFrom(shell::ResultSetRows(q->result()), o) : (model->clear(), 0);
            m_frm.setStatusText(TFrmMain::MeterSummaryPanel, root + kTotalLead + u"：%1集中器"_s.arg(n));
        });
    }
}

void MainLists::fetch(const QString& sqlText, std::function<void(int, std::shared_ptr<Query>)> done)
{
    // The worker captures only a pointer to the data module and a copy of the statement, not this.
    // done is moved into the completion callback.
    TDM_TWO* dm = &m_dm;
    shell::runJob(
        this, [dm, sqlText](shell::JobControl&) { return shell::fetchRows(*dm, sqlText); },
        [done = std::move(done)](shell::FetchedRows f) { done(f.result, std::move(f.rows)); });
}

// ------------------------------------------------------------------ sorting and views

void MainLists::sortColumn(QTreeView* view, int column)
{
    auto* model = qobject_cast<shell::ColumnTableModel*>(view->model());
    if (!model) return;
    // Only the list being filled refuses sorting; the other lists can still be sorted during a
    // load.
    if (m_loader->isFilling() && m_loader->target() == model) {
        m_notifier.showmsg(kLoadingLead);
        return;
    }
    // The direction alternates on every click, whatever the column. After a load the first click
    // sorts ascending and the second sorts descending, even when the second is on another column.
    const Qt::SortOrder order = m_sortDir == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_sortDir = -m_sortDir;
    m_sortColumn = column;
    model->sort(column, order);
    view->header()->setSortIndicator(column, order);
}

QListView* MainLists::makeIconView(QTreeView* list, const QString& objectName)
{
    // A sibling of the list in the same parent layout that shares its model, so ticks, data and
    // order stay the same in both. It starts hidden.
    auto* v = new QListView(list->parentWidget());
    v->setObjectName(objectName);
    v->setViewMode(QListView::IconMode);
    v->setIconSize(QSize(32, 32));
    v->setResizeMode(QListView::Adjust);
    v->setUniformItemSizes(true);
    v->setLayoutMode(QListView::Batched);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setModel(list->model());
    uihelpers::useListTips(v);
    v->hide();
    if (QLayout* l = list->parentWidget()->layout()) l->addWidget(v);
    // Double-clicking an icon calls setReportMode on the window.
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { m_frm.setReportMode(); });
    return v;
}

void MainLists::setIconMode(bool icon)
{
    if (icon && m_multi) toggleMulti(); // icon mode drops the check boxes
    // The current page's list: the customers on the area page, the hub
    // meters elsewhere.
    const bool areaPage = m_frm.pages()->currentIndex() == TFrmMain::AreaPage;
    // Only one list can be shown as icons: the customer list on the area page, or the hub meter
    // list on any other page. For example, icon mode on the area page leaves the hub meters as a
    // report.
    const bool customersIcons = icon && areaPage;
    const bool metersIcons = icon && !areaPage && m_meterIconView;
    customers()->setIconTips(customersIcons);
    customerView()->setVisible(!customersIcons);
    m_iconView->setVisible(customersIcons);
    if (m_meterIconView) {
        if (auto* meters = m_frm.listModel(Slot::HubMeters)) meters->setIconTips(metersIcons);
        m_frm.listView(Slot::HubMeters)->setVisible(!metersIcons);
        m_meterIconView->setVisible(metersIcons);
    }
}

// ------------------------------------------------------------------ multi-select

int MainLists::selectedRow() const
{
    const QTreeView* view = customerView();
    const QModelIndex current = view->currentIndex();
    // The current index counts only when its row is also selected. A current but unselected row,
    // as after clearSelection, gives -1.
    return current.isValid() && view->selectionModel()->isRowSelected(current.row(), {}) ? current.row() : -1;
}

CustomerSelection MainLists::selection() const
{
    return selectionOf(*customers(), m_multi, selectedRow());
}

void MainLists::toggleMulti()
{
    // Turning multi-select on is refused in icon mode; turning it off always works.
    if (!m_multi && m_frm.isIconMode()) return; // report mode only
    m_multi = !m_multi;
    customers()->setCheckable(m_multi);
    // The hub meter list gains and loses its check boxes together with the customer list.
    if (auto* meters = m_frm.listModel(Slot::HubMeters)) meters->setCheckable(m_multi);
    if (QAction* a = m_frm.action(u"ActMultiSwith")) {
        // The action is made checkable here so that its check mark follows m_multi.
        a->setCheckable(true);
        a->setChecked(m_multi);
    }
}

void MainLists::selectAll()
{
    customers()->setAllChecked(true);
}

void MainLists::unselectAll()
{
    // Inverts the tick of every row rather than clearing all of them.
    customers()->invertAll();
}

void MainLists::selectArea()
{
    customers()->setRowsChecked(highlightedRows(customerView()), true);
}

void MainLists::unselectArea()
{
    // Inverts the tick of each highlighted row.
    customers()->invertRows(highlightedRows(customerView()));
}

// ------------------------------------------------------------------ list commands

void MainLists::clearList()
{
    // While a load fills, the command only stops it; using it again clears the list.
    if (m_loader->isFilling()) {
        m_loader->stop();
        return;
    }
    customers()->clear();
    m_loader->resetTotals();
    m_frm.setStatusText(TFrmMain::CustomerSummaryPanel, QString());
}

void MainLists::clearSelect()
{
    if (m_loader->isFilling()) {
        m_loader->stop();
        return;
    }
    shell::ColumnTableModel* model = customers();
    std::vector<int> rows;
    // In multi-select mode the ticked rows go, and a message is shown when none are ticked.
    // Otherwise the highlighted rows go, and nothing happens when none are highlighted.
    if (m_multi) {
        rows = model->checkedRows();
        if (rows.empty()) {
            m_notifier.showmsg(Str::text(Str::NoCustomerChosen));
            return;
        }
    } else {
        rows = highlightedRows(customerView());
        if (rows.empty()) return;
    }
    model->removeRowsAt(rows);
    // The status bar shows what remains; for example, 120 rows less 3 removed gives 合计：117用户.
    m_frm.setStatusText(TFrmMain::CustomerSummaryPanel, u"合计：%1用户"_s.arg(model->rowCount()));
}

void MainLists::refreshCustomer()
{
    // The selected row, also in multi-select mode.
    const QList<qint64> chosen = chosenCustomers(selectionOf(*customers(), false, selectedRow()), m_notifier);
    // Only the first chosen id is refreshed.
    if (chosen.isEmpty()) return;
    const qint64 id = chosen.first();
    fetch(refreshCustomerSql(session::customerView(m_dm), id), [this, id](int result, std::shared_ptr<Query> q) {
        // The row is looked up again when the result arrives; a customer no longer shown is
        // skipped. Only the first result row is used.
        const int row = customers()->findRowData(id);
        if (result > 0 && row >= 0) customers()->refreshRow(row, shell::ResultSetRows(q->result()), 0, customerFill(m_frm.litreMode()));
    });
}

void MainLists::refreshCustomers(const QList<qint64>& ids)
{
    // Only the first call in a turn of the event loop schedules the flush; later calls only add
    // ids. Ids of 0 or less and duplicates are dropped. For example, ({5,5,0}) then ({7}) in one
    // turn give one flush for [5,7].
    const bool scheduled = !m_pendingRefresh.isEmpty();
    for (qint64 id : ids)
        if (id > 0 && !m_pendingRefresh.contains(id)) m_pendingRefresh << id;
    if (!scheduled && !m_pendingRefresh.isEmpty()) QTimer::singleShot(0, this, &MainLists::flushRefreshes);
}

void MainLists::flushRefreshes()
{
    // The pending list is taken and emptied first, so ids reported while the fetches run schedule
    // a new flush.
    const QList<qint64> ids = std::exchange(m_pendingRefresh, {});
    shell::ColumnTableModel* model = customers();
    QList<qint64> shown;
    for (qint64 id : ids)
        if (model->findRowData(id) >= 0) shown << id;
    if (shown.isEmpty()) return;
    constexpr qsizetype kChunk = 500;
    // Counts the chunks: 1200 shown ids give (1200+499)/500 = 3 fetches. customersRefreshed fires
    // when the third callback has run, whether each statement succeeded or not.
    auto pending = std::make_shared<qsizetype>((shown.size() + kChunk - 1) / kChunk);
    for (qsizetype from = 0; from < shown.size(); from += kChunk) {
        fetch(refreshCustomersSql(session::customerView(m_dm), shown.mid(from, kChunk)),
              [this, shown, pending](int result, std::shared_ptr<Query> q) {
                  if (result > 0) {
                      const db::ResultSet& rs = q->result();
                      const int idCol = rs.columnIndex(u"id");
                      const shell::ResultSetRows rows(rs);
                      for (int r = 0; r < rs.rowCount(); ++r) {
                          // Rows may have moved or gone while the statement ran: look each up now.
                          const int row = customers()->findRowData(rs.toInt64(r, idCol, 0));
                          if (row >= 0) customers()->refreshRow(row, rows, r, customerFill(m_frm.litreMode()));
                      }
                  }
                  // The ids sent are all ids that were shown at flush time, not only the rows that
                  // were rewritten.
                  if (--*pending == 0) Q_EMIT customersRefreshed(shown);
              });
    }
}

void MainLists::showAddedCustomer(qint64 id)
{
    // Nothing happens for an id of 0 or less, or when another page is in front.
    if (id <= 0 || m_frm.pages()->currentIndex() != TFrmMain::AreaPage) return;
    fetch(refreshCustomerSql(session::customerView(m_dm), id), [this](int result, std::shared_ptr<Query> q) {
        if (result <= 0) return;
        const db::ResultSet& rs = q->result();
        // The building and house come from the first result row, with 0 as the fallback passed to
        // toInt64.
        const qint64 building = rs.toInt64(0, rs.columnIndex(u"building_id"), 0);
        const qint64 house = rs.toInt64(0, rs.columnIndex(u"house_id"), 0);
        reloadAfterAdd(building, house);
    });
}

void MainLists::removeCustomers(const QList<qint64>& ids)
{
    shell::ColumnTableModel* model = customers();
    std::vector<int> rows;
    for (qint64 id : ids)
        if (const int r = model->findRowData(id); r >= 0) rows.push_back(r);
    // When none of the ids are shown, nothing changes, not even the status bar.
    if (rows.empty()) return;
    model->removeRowsAt(rows);
    m_frm.setStatusText(TFrmMain::CustomerSummaryPanel, u"合计：%1用户"_s.arg(model->rowCount()));
}

// ------------------------------------------------------------------ detail pages

void MainLists::showDetails(qint64 customerId)
{
    // The day statistics run up to yesterday. Litre mode is read now and captured, so all three
    // results use the same mode even if it changes meanwhile.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const bool litres = m_frm.litreMode();
    // The three fetches can finish in any order. Each one decrements the shared counter, and the
    // last one emits detailsFilled, even if some of them failed.
    auto pending = std::make_shared<int>(3);
    // Whose days these are: the pages say it above their tabs.
    m_detailOwner->setText(QString());
    fetch(refreshCustomerSql(session::customerView(m_dm), customerId), [this, customerId, pending](int result, std::shared_ptr<Query> q) {
        if (result > 0) {
            const db::ResultSet& rs = q->result();
            m_detailOwner->setText(u"%1  缴费编号：%2"_s.arg(rs.text(0, rs.columnIndex(u"name")),
                                                           rs.text(0, rs.columnIndex(u"charge_id"))));
        }
        if (--*pending == 0) Q_EMIT detailsFilled(customerId);
    });
    fetch(dayStatsSql(customerId, yesterday), [this, customerId, pending, litres](int result, std::shared_ptr<Query> q) {
        shell::ColumnTableModel* days = m_frm.listModel(Slot::DayStats);
        if (result > 0)
            days->fillFrom(shell::ResultSetRows(q->result()), detailFill(litres));
        else
            days->clear();
        std::vector<DayBar> bars;
        if (result > 0)
            for (const DayUse& u : dayUses(q->result(), litres)) bars.push_back({u.day, u.quantity});
        // The chart is redrawn in every case; a failed read leaves it with no bars. The unit
        // follows litre mode.
        m_dayChart->setBars(bars, litres ? u"升"_s : u"吨"_s, QColor::fromRgb(QRgb(tcolorToRgb(m_dm.gtotalcolor))));
        if (--*pending == 0) Q_EMIT detailsFilled(customerId);
    });
    fetch(dayLogSql(customerId), [this, customerId, pending, litres](int result, std::shared_ptr<Query> q) {
        shell::ColumnTableModel* logs = m_frm.listModel(Slot::DayLogs);
        if (result > 0)
            logs->fillFrom(shell::ResultSetRows(q->result()), detailFill(litres));
        else
            logs->clear();
        if (--*pending == 0) Q_EMIT detailsFilled(customerId);
    });
}

// ------------------------------------------------------------------ search

void MainLists::locate()
{
    const int type = m_frm.locateTypeBox()->currentIndex();
    const QString value = m_frm.locateValueEdit()->text();
    const LocateHit hit = locateCustomer(m_dm, type, value);
    if (!hit.found()) {
        m_notifier.showmsg(kNotInRange);
        return;
    }
    // Only when the reload box is ticked and the area tree can select the hit's node is an area
    // loaded; it loads whatever the tree now has selected.
    if (m_frm.reloadCheck()->isChecked() && m_frm.areaTree()->selectNode(hit.buildingId, hit.houseId)) {
        const AreaTarget t = m_frm.areaTree()->currentTarget();
        loadCustomers(customerAreaSql(session::customerView(m_dm), t.buildingId, t.houseId), true);
    }
    customerView()->clearSelection();
    // The previous locate gives way; it may be waiting for a long load, so it
    // is not waited for here (it ends on its own and deletes itself).
    if (m_locator) m_locator->cancel();
    // The thread gets the loader's gate and the window's query lock. Its readyToLocate signal
    // carries the id that is looked up in the list.
    auto* t = new TLocationThread(m_loader->sharedGate(), m_frm.sharedQryLock(), hit.id, this);
    m_locator = t;
    connect(
        t, &TLocationThread::readyToLocate, this,
        [this, t](qint64 id) {
            if (m_locator == t) selectRow(id); // a locate given way to says nothing
        },
        Qt::QueuedConnection);
    // The thread deletes itself when it finishes; m_locator is a QPointer, which becomes null
    // then, and the destructor checks it.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

void MainLists::selectRow(qint64 customerId)
{
    const int row = customers()->findRowData(customerId);
    // An id that is not in the list is reported as not in range, and located(0) is emitted.
    if (row < 0) {
        m_notifier.showmsg(kNotInRange);
        Q_EMIT located(0);
        return;
    }
    QTreeView* view = customerView();
    const QModelIndex i = customers()->index(row, 0);
    view->setCurrentIndex(i);
    view->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolls the row to the top and then 50 pixels back. At the start of the list the scroll bar
    // clamps at 0, so the row stays at the top.
    view->scrollTo(i, QAbstractItemView::PositionAtTop);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() - 50); // the row sits 50 pixels below the top
    // A short list has no 50 pixels to spare: the row itself always shows.
    const QRect shown = view->visualRect(i);
    if (shown.top() < 0 || shown.bottom() > view->viewport()->height())
        view->scrollTo(i, QAbstractItemView::EnsureVisible);
    Q_EMIT located(customerId);
}

void MainLists::query()
{
    TFrmQueryInfo dlg(m_dm, m_notifier, &m_frm);
    if (dlg.exec() != QDialog::Accepted) return;
    // Passed with clear set to false, unlike the area loads.
    loadCustomers(queryInfoSql(session::customerView(m_dm), dlg.conditions()), false);
}

void MainLists::batchQuery()
{
    TFrmSelectCustomer dlg(m_dm, m_notifier, &m_frm);
    if (dlg.exec() != QDialog::Accepted) return;
    const QStringList keys = parseBatchKeys(dlg.text());
    // When parsing leaves no keys, there is neither a load nor a check.
    if (keys.isEmpty()) return;
    const QString view = session::customerView(m_dm);
    // The load and the found-keys check run independently; the check can finish before or after
    // the list fills.
    loadCustomers(batchKeySql(view, dlg.type(), keys), false);
    // The keys no customer has are named, not dropped without a word.
    fetch(batchFoundKeysSql(view, dlg.type(), keys), [this, keys](int result, std::shared_ptr<Query> q) {
        if (result < 0) return; // the load itself reports a failed statement
        QStringList found;
        if (result > 0) {
            const db::ResultSet& rs = q->result();
            // The first column of each row is taken as a found key.
            for (int r = 0; r < rs.rowCount(); ++r) found << rs.text(r, 0);
        }
        const QString message = missingKeysMessage(missingBatchKeys(keys, found));
        if (!message.isEmpty()) m_notifier.showmsg(message);
        // Emitted also when every key was found, and then with an empty message.
        Q_EMIT batchKeysChecked(message);
    });
}

void MainLists::importChecked()
{
    const CheckedSelection sel = m_frm.areaTree()->checkedSelection();
    // The area tree's ticked areas, blocks and unassigned choice become a single statement.
    loadCustomers(checkedAreasSql(session::customerView(m_dm), sel.areas, sel.blocks, sel.unassigned), true);
}

MainLists* installListCommands(TFrmMain& mainWindow)
{
    // The constructor parents the object to the window, which therefore deletes it.
    return new MainLists(mainWindow);
}

} // namespace mainwindow
