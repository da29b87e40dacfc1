/*
 * Shows the meter store in a dialog. A column model is filled page by page by a records::LogLoader
 * and viewed either as a tree report or as an icon list; both sit in a stacked widget and share
 * one selection model. The radio buttons choose the view passed to load, which builds the query
 * and starts the loader, and the loader's signals update the count label and, when done, reset the
 * sort to the first column ascending. Sorting, locating and returning a meter work on m_captions,
 * a cached copy of the first column that locate rebuilds whenever its size no longer matches the
 * row count.
 */
#include "devices/frmwarehouse.h"

#include "exchange/listexport.h"
#include "records/logloader.h"
#include "shell/captions.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmWAREHOUSE::TFrmWAREHOUSE(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmWAREHOUSE"_s);
    setWindowTitle(u"水表倉库"_s);
    // Every column of the warehouse set is shown, with all of its tags.
    m_model = new shell::ColumnTableModel(this);
    m_model->setColumns(shell::warehouseColumns(), shell::warehouseColumns().allTags());
    // Image 1 for a meter with a payment number, 0 otherwise.
    m_model->setIconDecorations({QVariant(style()->standardIcon(QStyle::SP_FileIcon)),
                                 QVariant(style()->standardIcon(QStyle::SP_DialogApplyButton))});
    // The loader gets the dialog's mutex and this dialog as its parent; it only fills m_model once
    // load calls start.
    m_loader = new records::LogLoader(dm, m_lock, this);

    m_all = new QRadioButton(u"全部水表"_s, this);
    m_used = new QRadioButton(u"已用水表"_s, this);
    m_unused = new QRadioButton(u"未用水表"_s, this);
    // Unused is the starting view; showEvent checks it again and reloads it on every showing.
    m_unused->setChecked(true);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"EdtSearch"_s);
    m_search->setPlaceholderText(u"水表地址码"_s);
    auto* locateBtn = uihelpers::button(this, u"BtnLocate"_s, u"定位"_s);
    auto* exportBtn = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    m_count = new QLabel(this);
    m_count->setObjectName(u"lblCount"_s);

    auto* top = new QHBoxLayout;
    for (QRadioButton* r : {m_all, m_used, m_unused}) top->addWidget(r);
    top->addStretch();
    top->addWidget(m_search);
    top->addWidget(locateBtn);
    top->addWidget(exportBtn);
    top->addWidget(quit);

    m_stack = new QStackedWidget(this);
    m_report = new QTreeView(m_stack);
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->header()->setSectionsClickable(true);
    // Widths come from each column's definition; a column with no definition keeps the header's
    // default width.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (const shell::ColumnDef* d = m_model->columnDef(c)) m_report->header()->resizeSection(c, d->width);
    m_icons = new QListView(m_stack);
    m_icons->setModel(m_model);
    // With a shared selection model the current row is the same in both views, so currentRow,
    // which reads only the report, also serves the icon view.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setIconSize(QSize(32, 32));
    m_icons->setGridSize(QSize(140, 64));
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setUniformItemSizes(true);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);
    uihelpers::useListTips(m_report);

    m_reportAct = new QAction(u"报表模式"_s, this);
    m_iconAct = new QAction(u"图标模式"_s, this);
    m_returnAct = new QAction(u"退表"_s, this);
    // Both views open the same menu, and the three actions are created once and shared, so
    // disabling them in load disables them in both menus.
    for (QWidget* v : {static_cast<QWidget*>(m_report), static_cast<QWidget*>(m_icons)}) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) {
            QMenu menu(this);
            menu.addAction(m_reportAct);
            menu.addAction(m_iconAct);
            menu.addSeparator();
            menu.addAction(m_returnAct);
            menu.exec(v->mapToGlobal(p));
        });
    }
    connect(m_reportAct, &QAction::triggered, this, [this] { setIconView(false); });
    connect(m_iconAct, &QAction::triggered, this, [this] { setIconView(true); });
    connect(m_returnAct, &QAction::triggered, this, &TFrmWAREHOUSE::returnSelected);
    connect(m_report->header(), &QHeaderView::sectionClicked, this, &TFrmWAREHOUSE::sortBy);
    connect(locateBtn, &QPushButton::clicked, this, [this] { locate(m_search->text()); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { locate(m_search->text()); });
    connect(exportBtn, &QPushButton::clicked, this, &TFrmWAREHOUSE::exportList);
    connect(quit, &QPushButton::clicked, this, &TFrmWAREHOUSE::reject);
    connect(m_all, &QRadioButton::clicked, this, [this] { load(devices::WarehouseView::All); });
    connect(m_used, &QRadioButton::clicked, this, [this] { load(devices::WarehouseView::Used); });
    connect(m_unused, &QRadioButton::clicked, this, [this] { load(devices::WarehouseView::Unused); });
    // While pages arrive the label shows the running row count; finished replaces it with the
    // total.
    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int, int rows) { m_count->setText(u"加载:%1"_s.arg(rows)); });
    // After loading, the model is sorted by column 0 ascending and m_sortColumn/m_descending are
    // set to match, so locate can skip its own re-sort; the caption cache is cleared because the
    // row order changed, and the view actions disabled by load come back.
    connect(m_loader, &records::LogLoader::finished, this, [this](bool ok, int rows) {
        m_count->setText(ok ? u"合计:%1"_s.arg(rows) : u"查询错误!"_s);
        m_sortColumn = 0;
        m_descending = false;
        m_model->sort(0, Qt::AscendingOrder);
        m_captions.clear();
        m_reportAct->setEnabled(true);
        m_iconAct->setEnabled(true);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_count);
    resize(760, 520);
    applyCaptionFile(this);
}

TFrmWAREHOUSE::~TFrmWAREHOUSE()
{
    // Loading is stopped and its threads are waited for before the model and the mutex members are
    // destroyed.
    m_loader->stop();
    m_loader->waitThreads();
}

void TFrmWAREHOUSE::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Each showing starts in report mode with the unused meters freshly loaded, whatever was shown
    // last time.
    setIconView(false);
    m_unused->setChecked(true);
    load(devices::WarehouseView::Unused);
}

void TFrmWAREHOUSE::closeEvent(QCloseEvent* e)
{
    m_loader->stop();
    QDialog::closeEvent(e);
}

void TFrmWAREHOUSE::reject()
{
    // The Quit button and Escape both come here, so leaving the dialog also stops a running load.
    m_loader->stop();
    QDialog::reject();
}

void TFrmWAREHOUSE::load(devices::WarehouseView view)
{
    (view == devices::WarehouseView::All ? m_all : view == devices::WarehouseView::Used ? m_used : m_unused)
        ->setChecked(true);
    // The view actions stay disabled until the loader's finished handler enables them again.
    m_reportAct->setEnabled(false);
    m_iconAct->setEnabled(false);
    records::LogLoadRequest r;
    r.query.sql = devices::warehouseSql(m_dm, view);
    r.query.orderBy = devices::warehouseOrderBy(view);
    // The page size is at least 1, even when globalmaxreadcount is zero or negative.
    r.pageSize = std::max(1, m_dm.globalmaxreadcount);
    r.fill.dataField = u"id"_s;
    // Picks image 1 only when a charge_id column exists and the row's value is neither null nor
    // empty; a row with charge_id "" or a result without that column gets image 0.
    r.fill.iconOf = [](const shell::RowSource& src, int row) {
        const int c = src.columnIndex(u"charge_id");
        return c >= 0 && !src.isNull(row, c) && !src.text(row, c).isEmpty() ? 1 : 0;
    };
    m_count->setText(u"加载:0"_s);
    // The old captions are dropped because the model's rows are about to be replaced.
    m_captions.clear();
    m_loader->start(r, m_model);
}

int TFrmWAREHOUSE::currentRow() const
{
    const QModelIndex i = m_report->currentIndex();
    // Returns -1 when no row is current.
    return i.isValid() ? i.row() : -1;
}

void TFrmWAREHOUSE::sortBy(int column)
{
    // Header clicks are ignored while a load is running.
    if (m_loader->isLoading()) return;
    // Clicking the same column flips the direction; any other column starts ascending. For
    // example, clicking column 2 twice gives ascending then descending, and then clicking column 0
    // gives ascending.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    m_captions.clear();
    m_model->sort(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool TFrmWAREHOUSE::locate(const QString& text)
{
    // Stopping the loader keeps the row count fixed while captions are built and searched.
    m_loader->stop();
    // The list is sorted by the address for the search.
    if (m_sortColumn != 0 || m_descending) {
        m_captions.clear();
        m_model->sort(0, Qt::AscendingOrder);
        m_sortColumn = 0;
        m_descending = false;
    }
    // A size mismatch is the only staleness check done here; sorting, loading and returning clear
    // the cache explicitly.
    if (m_captions.size() != m_model->rowCount()) {
        m_captions.clear();
        m_captions.reserve(m_model->rowCount());
        for (int r = 0; r < m_model->rowCount(); ++r) m_captions << m_model->text(r, 0);
    }
    // A negative result means no caption matched the text.
    const int row = devices::locateCaption(m_captions, text);
    if (row < 0) {
        m_notifier.showmsg(u"没有此水表地址码"_s);
        return false;
    }
    const QModelIndex idx = m_model->index(row, 0);
    m_report->setCurrentIndex(idx);
    m_report->scrollTo(idx, QAbstractItemView::PositionAtTop);
    // About 50 pixels below the top.
    m_report->verticalScrollBar()->setValue(std::max(0, m_report->verticalScrollBar()->value() - 2));
    (m_stack->currentWidget() == m_icons ? static_cast<QWidget*>(m_icons) : m_report)->setFocus();
    return true;
}

void TFrmWAREHOUSE::exportList()
{
    // The default file name is made from the program directory, "warehouse" and today's date.
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), u"warehouse"_s, QDate::currentDate()));
}

void TFrmWAREHOUSE::returnSelected()
{
    // The report's current index is also the icon view's current index, since the two share a
    // selection model.
    const int row = currentRow();
    if (row < 0) {
        m_notifier.showmsg(u"此表已经导入或者未选择表"_s);
        return;
    }
    // The row is removed and the caption cache dropped only when the return succeeds; on failure
    // the list stays as it was.
    if (devices::returnUnusedMeter(m_dm, m_notifier, m_model->text(row, 0), m_model->rowData(row))) {
        m_model->removeRowsAt({row});
        m_captions.clear();
    }
}

void TFrmWAREHOUSE::setIconView(bool icon)
{
    m_stack->setCurrentWidget(icon ? static_cast<QWidget*>(m_icons) : m_report);
    // Item tips are turned on only in icon mode.
    m_model->setIconTips(icon);
}
