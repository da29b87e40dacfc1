/*
 * Runs the address manager: two ColumnTableModels filled by fillFromQuery, each shown through a
 * QTreeView and a QListView stacked on a QStackedWidget that share one selection model. The area
 * selection drives the block list: every change of it refills the block model through
 * reloadBlocks, and showEvent reloads both lists each time the window is shown. The buttons read
 * the selection through selectedAreaId and selectedBlockId, which give 0 when no row is selected.
 * They open the editors, created once and reused, through runDialog, and when a dialog is accepted
 * they reload and reselect the saved row by its id. Each list keeps its own sort state, which is
 * reset whenever the list is refilled.
 */
#include "admin/frmarea.h"

#include "admin/adminicons.h"
#include "admin/areaeditors.h"
#include "admin/areas.h"
#include "exchange/filedialogs.h"
#include "exchange/sheetfiles.h"
#include "shell/captions.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/columnsheet.h"
#include "shell/dmtwo.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// The action word before "小区" or "楼栋" on each button, in button order.
enum Act { Edit, Delete, Add, Export };
// The enum value, not the button's place in the row, also names the button: block "add" is first
// in its row but is named BtnHouse2.
QString actWord(Act a)
{
    switch (a) {
    case Edit: return u"编辑"_s;
    case Delete: return u"删除"_s;
    case Add: return u"添加"_s;
    case Export: return u"导出"_s;
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

} // namespace

TFrmArea::TFrmArea(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_n(n), m_areas(new shell::ColumnTableModel(this)),
      m_blocks(new shell::ColumnTableModel(this))
{
    setObjectName(u"TFrmArea"_s);
    setWindowTitle(u"地址管理"_s);
    // The tables' default columns: this window keeps no layout of its own.
    m_areas->setColumns(shell::areaColumns(), shell::areaColumns().allTags());
    m_blocks->setColumns(shell::blockColumns(), shell::blockColumns().allTags());
    for (shell::ColumnTableModel* m : {m_areas, m_blocks}) {
        // A row's icon index picks from these six images, laid out as the indexes in adminicons.h.
        m->setIconDecorations(addressIcons());
        // As the main lists: coded columns sort by the text they show.
        m->setCodedSortByText(true);
    }

    auto* areaBox = new QGroupBox(u"小区"_s, this);
    auto* areaLayout = new QVBoxLayout(areaBox);
    areaLayout->addWidget(makeList(m_areas, &m_areaView, &m_areaIcons, &m_areaStack));
    auto* blockBox = new QGroupBox(u"楼栋"_s, this);
    auto* blockLayout = new QVBoxLayout(blockBox);
    blockLayout->addWidget(makeList(m_blocks, &m_blockView, &m_blockIcons, &m_blockStack));

    // Captions are built: the action word, then what it acts on.
    const std::pair<Act, void (TFrmArea::*)()> areaActs[] = {
        {Edit, &TFrmArea::editArea}, {Delete, &TFrmArea::deleteArea}, {Add, &TFrmArea::addArea},
        {Export, &TFrmArea::exportAreas}};
    const std::pair<Act, void (TFrmArea::*)()> blockActs[] = {
        {Add, &TFrmArea::addBlock}, {Edit, &TFrmArea::editBlock}, {Delete, &TFrmArea::deleteBlock},
        {Export, &TFrmArea::exportBlocks}};
    auto* areaRow = new QHBoxLayout;
    for (const auto& [act, fn] : areaActs) {
        QPushButton* b = uihelpers::button(this, u"BtnArea"_s + QString::number(int(act)), actWord(act) + u"小区"_s);
        connect(b, &QPushButton::clicked, this, fn);
        m_areaButtons << b;
        areaRow->addWidget(b);
    }
    areaLayout->addLayout(areaRow);
    auto* blockRow = new QHBoxLayout;
    for (const auto& [act, fn] : blockActs) {
        QPushButton* b =
            uihelpers::button(this, u"BtnHouse"_s + QString::number(int(act)), actWord(act) + u"楼栋"_s);
        connect(b, &QPushButton::clicked, this, fn);
        m_blockButtons << b;
        blockRow->addWidget(b);
    }
    blockLayout->addLayout(blockRow);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(areaBox);
    split->addWidget(blockBox);
    // Extra width is shared 3:2 between the area and block boxes.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    m_report = new QRadioButton(u"报表方式"_s, this);
    m_icon = new QRadioButton(u"图标方式"_s, this);
    // Only m_icon's toggled signal is connected: in the exclusive button group, checking either
    // radio flips m_icon, so each switch calls setIconView once.
    m_report->setChecked(true);
    auto* views = new QButtonGroup(this);
    views->addButton(m_report);
    views->addButton(m_icon);
    connect(m_icon, &QRadioButton::toggled, this, &TFrmArea::setIconView);
    QPushButton* exitButton = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_report);
    bottom->addWidget(m_icon);
    bottom->addStretch();
    bottom->addWidget(exitButton);

    auto* root = new QVBoxLayout(this);
    root->addWidget(split, 1);
    root->addLayout(bottom);
    resize(1000, 560);

    // On the selection, not the current row: a click moves the current row
    // before it selects it.
    connect(m_areaView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { reloadBlocks(); });
    connect(m_areaView->header(), &QHeaderView::sectionClicked, this, &TFrmArea::sortAreas);
    connect(m_blockView->header(), &QHeaderView::sectionClicked, this, &TFrmArea::sortBlocks);
    // Editing reads the selection, not the clicked index; the click that started the double click
    // has already selected the row.
    connect(m_areaView, &QTreeView::doubleClicked, this, &TFrmArea::editArea);
    connect(m_blockView, &QTreeView::doubleClicked, this, &TFrmArea::editBlock);
    applyCaptionFile(this);
}

QWidget* TFrmArea::makeList(shell::ColumnTableModel* model, QTreeView** report, QListView** icons,
                            QStackedWidget** stack)
{
    auto* s = new QStackedWidget(this);
    auto* r = new QTreeView(s);
    r->setModel(model);
    r->setRootIsDecorated(false);
    r->setUniformRowHeights(true);
    r->setAllColumnsShowFocus(true);
    r->setSelectionBehavior(QAbstractItemView::SelectRows);
    r->setSelectionMode(QAbstractItemView::SingleSelection);
    r->setEditTriggers(QAbstractItemView::NoEditTriggers);
    r->setIconSize(QSize(16, 16));
    r->header()->setSectionsClickable(true);
    r->header()->setSortIndicatorShown(false);
    // A column with no ColumnDef keeps the header's default width.
    for (int c = 0; c < model->columnCount(); ++c)
        if (const shell::ColumnDef* d = model->columnDef(c)) r->header()->resizeSection(c, d->width);
    auto* i = new QListView(s);
    i->setModel(model);
    // Both views of a list share one selection: switching views keeps the row.
    i->setSelectionModel(r->selectionModel());
    i->setViewMode(QListView::IconMode);
    i->setIconSize(QSize(32, 32));
    i->setGridSize(QSize(96, 64));
    i->setResizeMode(QListView::Adjust);
    // A static grid: icons cannot be dragged, and the layout reflows when the view is resized.
    i->setMovement(QListView::Static);
    i->setWordWrap(true);
    i->setEditTriggers(QAbstractItemView::NoEditTriggers);
    s->addWidget(r);
    s->addWidget(i);
    *report = r;
    *icons = i;
    *stack = s;
    return s;
}

void TFrmArea::showEvent(QShowEvent* e)
{
    // Reloading on every show brings in changes made elsewhere, and reload reselects the previous
    // area by its id.
    QDialog::showEvent(e);
    reload();
}

int TFrmArea::currentRow(QTreeView* view) const
{
    // The icon view selects the caption cell only, the report view whole rows.
    const QModelIndex i = view->selectionModel()->currentIndex();
    // A row counts only when it is both current and selected. After the selection is cleared this
    // gives -1, even where a current index might remain.
    return i.isValid() && view->selectionModel()->isSelected(i.siblingAtColumn(0)) ? i.row() : -1;
}

qint64 TFrmArea::selectedAreaId() const
{
    const int r = currentRow(m_areaView);
    // rowData gives the row's id; 0 stands for "nothing selected", and callers test for <= 0.
    return r >= 0 ? m_areas->rowData(r) : 0;
}

qint64 TFrmArea::selectedBlockId() const
{
    const int r = currentRow(m_blockView);
    return r >= 0 ? m_blocks->rowData(r) : 0;
}

void TFrmArea::selectArea(int row)
{
    // An out-of-range row, such as -1 from findRowData when the id is no longer listed, clears the
    // selection. reloadBlocks is called directly because clearing an already empty selection emits
    // no selectionChanged.
    if (row < 0 || row >= m_areas->rowCount()) {
        m_areaView->selectionModel()->clear();
        reloadBlocks();
        return;
    }
    // Making the row both current and selected is what currentRow requires. The selection change
    // then refills the blocks through the selectionChanged connection.
    m_areaView->selectionModel()->setCurrentIndex(m_areas->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
    m_areaView->scrollTo(m_areas->index(row, 0));
}

void TFrmArea::selectBlock(int row)
{
    if (row < 0 || row >= m_blocks->rowCount()) {
        m_blockView->selectionModel()->clear();
        return;
    }
    m_blockView->selectionModel()->setCurrentIndex(m_blocks->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                QItemSelectionModel::Rows);
}

int TFrmArea::reload()
{
    // Taken before the clear so that the same area is found again after the refill, even at a new
    // row. For example, area 42 moving from row 3 to row 5 gives selectArea(5); if it is gone, row
    // 0 is selected.
    const qint64 keep = selectedAreaId();
    m_areaView->selectionModel()->clear();
    m_areas->clear();
    const int n = shell::fillFromQuery(m_dm, areaListSql(), *m_areas, areaFill());
    // Fresh rows come in query order, so the next header click starts over in ascending order.
    m_areaSort = {};
    m_areaView->header()->setSortIndicatorShown(false);
    const int again = keep > 0 ? m_areas->findRowData(keep) : -1;
    selectArea(again >= 0 ? again : 0);
    if (m_areas->rowCount() == 0) reloadBlocks();
    return n;
}

int TFrmArea::reloadBlocks()
{
    // Cleared first, so that with no area selected the block list is left empty.
    m_blockView->selectionModel()->clear();
    m_blocks->clear();
    m_blockSort = {};
    m_blockView->header()->setSortIndicatorShown(false);
    const int row = currentRow(m_areaView);
    if (row < 0) return 0;
    // A block shows its area's acceptance and validity in its icon.
    const AreaMarks area = areaMarksOf(*m_areas, row);
    return shell::fillFromQuery(m_dm, blockListSql(m_areas->rowData(row)), *m_blocks,
                                blockFill(area.accepted, area.valid));
}

void TFrmArea::sortList(shell::ColumnTableModel* model, QTreeView* view, Sorting& s, int column)
{
    // The first click on column 2 sorts ascending, a second click on it sorts descending, and a
    // click then on column 3 sorts ascending again.
    s.descending = s.column == column ? !s.descending : false;
    s.column = column;
    const Qt::SortOrder order = s.descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    model->sort(column, order);
    view->header()->setSortIndicatorShown(true);
    view->header()->setSortIndicator(column, order);
}

void TFrmArea::sortAreas(int column)
{
    sortList(m_areas, m_areaView, m_areaSort, column);
}

void TFrmArea::sortBlocks(int column)
{
    sortList(m_blocks, m_blockView, m_blockSort, column);
}

void TFrmArea::setIconView(bool icon)
{
    // Setting both radios lets the method be called directly as well as from the toggle. Setting
    // m_icon to its current value emits no toggled, so there is no recursion. Index 0 is the
    // report view and 1 the icon view, in makeList's order.
    m_icon->setChecked(icon);
    m_report->setChecked(!icon);
    m_areaStack->setCurrentIndex(icon ? 1 : 0);
    m_blockStack->setCurrentIndex(icon ? 1 : 0);
}

TFrmBuildInfo* TFrmArea::areaEditor()
{
    // Parented to this window and reused for every add and edit, which is why each caller sets a
    // mode first.
    if (!m_areaEditor) m_areaEditor = new TFrmBuildInfo(m_dm, m_n, this);
    return m_areaEditor;
}

TFrmHouseInfo* TFrmArea::blockEditor()
{
    if (!m_blockEditor) m_blockEditor = new TFrmHouseInfo(m_dm, m_n, this);
    return m_blockEditor;
}

void TFrmArea::addArea()
{
    TFrmBuildInfo* dlg = areaEditor();
    dlg->setAddMode();
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    reload();
    // savedId is the new area's id. If the reloaded list does not contain it, findRowData gives -1
    // and selectArea clears the selection.
    selectArea(m_areas->findRowData(dlg->savedId()));
}

void TFrmArea::editArea()
{
    const qint64 id = selectedAreaId();
    if (id <= 0) {
        m_n.showmsg(QString::fromUtf16(kChooseArea));
        return;
    }
    TFrmBuildInfo* dlg = areaEditor();
    if (!dlg->setEditMode(id)) return;
    // reload reselects the edited area by its id.
    if (runDialog(m_runner, *dlg) == QDialog::Accepted) reload();
}

void TFrmArea::deleteArea()
{
    const int row = currentRow(m_areaView);
    // With no row selected, id 0 is passed and admin::deleteArea decides what to tell the
    // operator. Only a true result removes the row, and then from the model alone, without a new
    // query.
    if (!admin::deleteArea(m_dm, m_n, row >= 0 ? m_areas->rowData(row) : 0)) return;
    m_areas->removeRowsAt({row});
    // The next row takes the place of the deleted one, or the last when it was the last.
    selectArea(std::min(row, m_areas->rowCount() - 1));
    if (m_areas->rowCount() == 0) reloadBlocks();
}

void TFrmArea::addBlock()
{
    // A new block belongs to the selected area, so there must be one.
    const qint64 area = selectedAreaId();
    if (area <= 0) {
        m_n.showmsg(QString::fromUtf16(kChooseArea));
        return;
    }
    TFrmHouseInfo* dlg = blockEditor();
    dlg->setAddMode(area);
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    reloadBlocks();
    selectBlock(m_blocks->findRowData(dlg->savedId()));
}

void TFrmArea::editBlock()
{
    const qint64 block = selectedBlockId();
    if (block <= 0) {
        m_n.showmsg(QString::fromUtf16(kChooseBlock));
        return;
    }
    // The block's own area is used by the editor, but an area must still be selected so that
    // reloadBlocks can list the result.
    if (selectedAreaId() <= 0) {
        m_n.showmsg(QString::fromUtf16(kChooseArea));
        return;
    }
    TFrmHouseInfo* dlg = blockEditor();
    if (!dlg->setEditMode(block)) return;
    if (runDialog(m_runner, *dlg) != QDialog::Accepted) return;
    reloadBlocks();
    // The block is found again by its id, since a rename may move it in the refilled list.
    selectBlock(m_blocks->findRowData(block));
}

void TFrmArea::deleteBlock()
{
    const int row = currentRow(m_blockView);
    // The selected area's id goes along with the block's id. On success only the row is removed,
    // and no block is left selected.
    if (!admin::deleteBlock(m_dm, m_n, selectedAreaId(), row >= 0 ? m_blocks->rowData(row) : 0)) return;
    m_blocks->removeRowsAt({row});
}

void TFrmArea::exportList(shell::ColumnTableModel* model, bool blocks)
{
    // The file name is built from the program directory, and the list goes out through
    // shell::toSheetTable as the model holds it. The save dialog's overwrite questions are put to
    // the operator through m_n.ask.
    const exchange::Outcome out = exchange::ui::savelisttofile(
        this, exportFileName(m_dm.programDir(), blocks), shell::toSheetTable(*model), exchange::csvEncoding(m_dm),
        [this](const QString& question) { return m_n.ask(question); });
    // A cancelled export shows nothing; any other outcome with a message is reported.
    if (!out.message.isEmpty() && out.status != exchange::Outcome::Status::Cancelled) m_n.showmsg(out.message);
}

void TFrmArea::exportAreas()
{
    exportList(m_areas, false);
}

void TFrmArea::exportBlocks()
{
    exportList(m_blocks, true);
}

} // namespace admin
