#pragma once
// The lists of the main window at work: loading the customer and meter lists
// through the loader pair, summaries in the status bar, sorting by the
// column's kind, icon and report views, multi-select and its commands, the
// list commands, the detail pages of a customer, and the search commands
// that feed the customer list (locate, query, batch query, checked areas).
#include "mainwindow/loader.h"
#include "mainwindow/search.h"
#include "mainwindow/selection.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class TFrmMain;
class TDM_TWO;
class Query;
class Notifier;
class QLabel;
class QListView;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

namespace mainwindow {

class DayChartView;

class MainLists : public QObject
{
    Q_OBJECT
public:
    // Attaches to the window's lists, trees and commands.
    explicit MainLists(TFrmMain& frm);
    ~MainLists() override;

    ListLoader& loader() { return *m_loader; }
    shell::ColumnTableModel* customers() const;
    QTreeView* customerView() const;
    DayChartView* dayChart() const { return m_dayChart; }
    QLabel* detailOwner() const { return m_detailOwner; }

    // ---- loads (the Part's triggers)
    // Double-click on an area, block or "未分小区": refused with "加载中" while a load fills.
    void areaActivated(qint64 buildingId, qint64 houseId);
    // After a customer was added: stops a running load and reloads the area or block.
    void reloadAfterAdd(qint64 buildingId, qint64 houseId);
    // A statement of the search commands or the card reader into the customer list.
    void loadCustomers(const QString& sqlText, bool clear);
    void hubActivated(int level, qint64 id);

    // ---- commands
    void toggleMulti();
    bool multiState() const { return m_multi; }
    void selectAll();
    void unselectAll();
    void selectArea();
    void unselectArea();
    void clearList();
    void clearSelect();
    void refreshCustomer();
    // Rows of customers edited elsewhere (top-up, customer dialog): read again
    // in place; customers not in the list are left out. Edits reported in one
    // turn of the event loop (a batch top-up) are read with one statement per
    // few hundred rows; `customersRefreshed` follows once the rows are rewritten.
    void refreshCustomers(const QList<qint64>& ids);
    // A customer added elsewhere: when the area page is in front, its area or
    // block is loaded again (stopping a running load) so that it shows.
    void showAddedCustomer(qint64 id);
    // Customers deleted elsewhere leave the list.
    void removeCustomers(const QList<qint64>& ids);
    // The header click of a list: sorts by the column, flipping the direction.
    void sortColumn(QTreeView* view, int column);
    void setIconMode(bool icon);

    // ---- search
    void locate();
    void query();
    void batchQuery();
    void importChecked();

    // The selection commands act on: ticked rows in multi-select mode, else the selected row.
    CustomerSelection selection() const;

Q_SIGNALS:
    // A located row was selected (id), or not found (0).
    void located(qint64 customerId);
    // The detail pages were filled for a customer.
    void detailsFilled(qint64 customerId);
    void customersRefreshed(const QList<qint64>& ids);
    // A batch query's keys were checked: the message naming those not found (empty: all found).
    void batchKeysChecked(const QString& message);

private:
    QListView* makeIconView(QTreeView* list, const QString& objectName);
    void attachCommands();
    void showDetails(qint64 customerId);
    void selectRow(qint64 customerId);
    // The highlighted current row; -1 when none.
    int selectedRow() const;
    // Runs a statement on a worker thread and hands its rows to `done` on this thread.
    void fetch(const QString& sqlText, std::function<void(int result, std::shared_ptr<Query> rows)> done);
    void flushRefreshes();

    TFrmMain& m_frm;
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    ListLoader* m_loader = nullptr;
    QListView* m_iconView = nullptr;
    QListView* m_meterIconView = nullptr;
    DayChartView* m_dayChart = nullptr;
    QLabel* m_detailOwner = nullptr;
    bool m_multi = false;
    int m_sortColumn = -1;
    int m_sortDir = 1; // columnDir: 1 after every load, so the first click sorts ascending
    QPointer<TLocationThread> m_locator;
    QList<qint64> m_pendingRefresh;
};

// The main window's lists and their commands; owned by the window.
MainLists* installListCommands(TFrmMain& mainWindow);

} // namespace mainwindow
