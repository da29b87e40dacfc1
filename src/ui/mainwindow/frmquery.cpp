/*
 * Builds the customer selection dialog: ticked conditions over a paged customer list, with a row
 * of buttons below. conditions() gathers only the ticked inputs into QueryConditions. firstPage()
 * and nextPage() pass them with an afterId to loadSelectPage, which refills the model, and the
 * last row's rowData value becomes the afterId of the next page. chosen() reads the ticked rows
 * when check boxes are on, else the current row, and accept(), chosenText() and openValves() all
 * go through it.
 */
#include "mainwindow/frmquery.h"

#include "devices/devicecommands.h"
#include "exchange/filedialogs.h"
#include "exchange/sheetfiles.h"
#include "mainwindow/lists.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/columnsheet.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/strings.h"
#include "shell/titledisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {
// Labels of the text conditions and where they go in QueryConditions.
const QString kLabels[] = {u"联系人"_s,   u"手机号码"_s, u"计费编码"_s, u"抄表序号"_s,
                           u"水表地址码"_s, u"身份证号码"_s, u"用户地址"_s};
} // namespace

TFrmQuery::TFrmQuery(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QueryForm(dm, notifier, u"FrmQuery"_s, u"查询窗体"_s, parent)
{
    // Three conditions a row.
    auto* grid = new QGridLayout;
    int i = 0;
    // Lays condition i out as a pair of cells: row i / 3, the check at column (i % 3) * 2 and the
    // input just right of it; e.g. i = 4 goes to row 1, columns 2 and 3.
    auto place = [&](QWidget* check, QWidget* input) {
        grid->addWidget(check, i / 3, (i % 3) * 2);
        grid->addWidget(input, i / 3, (i % 3) * 2 + 1);
        ++i;
    };
    // The seven text conditions take i = 0 to 6, so their order must stay that of the texts array
    // in conditions().
    for (const QString& label : kLabels) place(addCheck(label), addEdit(label));
    m_price = priceGroupBox();
    // The price box is tied to the same label as its check box, the label conditions() tests for
    // it.
    tie(m_price, u"计费规则"_s);
    place(addCheck(u"计费规则"_s), m_price);
    QCheckBox* buildCheck = addCheck(u"立户时间"_s);
    const QDate today = QDate::currentDate();
    m_buildFrom = new QDateEdit(today.addDays(-1), this);
    m_buildTo = new QDateEdit(today, this);
    tie(m_buildFrom, u"立户时间"_s);
    tie(m_buildTo, u"立户时间"_s);
    auto* range = new QHBoxLayout;
    range->addWidget(m_buildFrom);
    range->addWidget(new QLabel(u"到"_s, this));
    range->addWidget(m_buildTo);
    // After the eight pairs i is 8, so the date range goes on row 8 / 3 + 1 = 3, below pair row 2,
    // with its edits spanning columns 1 to 3.
    grid->addWidget(buildCheck, i / 3 + 1, 0);
    grid->addLayout(range, i / 3 + 1, 1, 1, 3);

    m_model = new shell::ColumnTableModel(this);
    // Columns and widths come from the layout saved in the program directory under the customer
    // layout key.
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(m_dm.programDir())
                                           .load(shell::customerColumns(), shell::layoutkey::customer.toString());
    m_model->setColumns(shell::customerColumns(), layout.tags, session::litreMode(m_dm.guints));
    m_model->setCodedSortByText(true);
    m_view = new QTreeView(this);
    m_view->setObjectName(u"LVQuery"_s);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(m_model);
    // layout.widths is indexed by the same column number as the header sections.
    for (int c = 0; c < layout.size(); ++c) m_view->header()->resizeSection(c, layout.widths[size_t(c)]);
    m_view->header()->setSectionsClickable(true);
    // A click on the first column's header inverts every tick, but only while check boxes are
    // shown.
    connect(m_view->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (col == 0 && m_model->isCheckable()) m_model->invertAll();
    });

    // The pop-up's device command needs the command permission, whoever opened the window.
    m_openValve = new QAction(u"开阀门"_s, this);
    // Worked out once when the window is built; openValves() tests isEnabled() again, so a direct
    // call without the permission does nothing.
    m_openValve->setEnabled(m_dm.getauths(3) && m_dm.globaluserisvalid > 0);
    connect(m_openValve, &QAction::triggered, this, &TFrmQuery::openValves);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives only while exec() runs; the action belongs to the dialog, so it outlives each
    // menu.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(m_openValve);
        menu.exec(m_view->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    auto* query = new QPushButton(u"查询"_s, this);
    m_first = new QPushButton(u"<<"_s, this);
    m_prev = new QPushButton(u"<"_s, this);
    m_next = new QPushButton(u">"_s, this);
    m_last = new QPushButton(u">>"_s, this);
    m_multi = new QPushButton(u"多选单选切换"_s, this);
    m_multi->setCheckable(true);
    auto* ok = new QPushButton(u"确定"_s, this);
    auto* exportButton = new QPushButton(u"导出"_s, this);
    auto* quit = new QPushButton(u"退出"_s, this);
    for (QPushButton* b : {query, m_first, m_prev, m_next, m_last, m_multi, ok, exportButton, quit})
        buttons->addWidget(b);
    // The paging buttons stay hidden until runPage() gets a full page.
    for (QPushButton* b : {m_first, m_prev, m_next, m_last}) b->hide();
    // Both the query button and "<<" start from afterId 0, the first page.
    connect(query, &QPushButton::clicked, this, &TFrmQuery::firstPage);
    connect(m_first, &QPushButton::clicked, this, &TFrmQuery::firstPage);
    connect(m_next, &QPushButton::clicked, this, &TFrmQuery::nextPage);
    connect(m_multi, &QPushButton::clicked, this, &TFrmQuery::toggleChecks);
    connect(ok, &QPushButton::clicked, this, &TFrmQuery::accept);
    connect(exportButton, &QPushButton::clicked, this, &TFrmQuery::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* l = new QVBoxLayout(this);
    l->addLayout(grid);
    l->addWidget(m_view, 1);
    l->addLayout(buttons);
    // Enter runs the query; "确定" hands the chosen customers over.
    setPrimaryButton(query);
    edit(kLabels[0])->setFocus();
    resize(1000, 640);
}

QueryConditions TFrmQuery::conditions() const
{
    QueryConditions c;
    std::optional<QString>* texts[] = {&c.name,       &c.mobile,     &c.chargeId, &c.meterReaderNo,
                                       &c.meterLogic, &c.cardNumber, &c.address};
    for (int i = 0; i < 7; ++i)
        if (isOn(kLabels[i])) *texts[i] = edit(kLabels[i])->text();
    if (isOn(u"计费规则"_s)) c.priceGroup = chosenPriceGroup(m_price);
    if (isOn(u"立户时间"_s)) c.buildRange = std::pair(m_buildFrom->date(), m_buildTo->date());
    return c;
}

void TFrmQuery::runPage(qint64 afterId)
{
    // n is the row count loadSelectPage reports. The paging buttons show only for a full page:
    // with a page size of 100, n = 100 shows them and n = 37 hides them; n > 0 keeps them hidden
    // for an empty result.
    const int n = loadSelectPage(m_dm, conditions(), afterId, *m_model);
    for (QPushButton* b : {m_first, m_prev, m_next, m_last}) b->setVisible(n > 0 && n >= readPageSize(m_dm));
}

void TFrmQuery::firstPage()
{
    runPage(0);
}

void TFrmQuery::nextPage()
{
    // A short page means no rows follow it, so ">" does nothing.
    if (m_model->rowCount() < readPageSize(m_dm)) return;
    // The last row's rowData value is the key the next page starts after.
    runPage(m_model->rowData(m_model->rowCount() - 1));
}

void TFrmQuery::toggleChecks()
{
    m_model->setCheckable(!m_model->isCheckable());
    // Keeps the toggle button's pressed state equal to the model's check mode.
    m_multi->setChecked(m_model->isCheckable());
}

CustomerSelection TFrmQuery::chosen() const
{
    const QModelIndex cur = m_view->currentIndex();
    // Passes -1 as the row when there is no current row, together with the check mode that decides
    // between ticks and selection.
    return selectionOf(*m_model, m_model->isCheckable(), cur.isValid() ? cur.row() : -1);
}

QString TFrmQuery::chosenText() const
{
    const CustomerSelection s = chosen();
    if (s.isEmpty()) return {};
    // With ticks on, all chosen ids are joined by idListText; otherwise the single selected id is
    // written as a number.
    return s.multi ? idListText(s.ids) : QString::number(s.ids.first());
}

void TFrmQuery::accept()
{
    // The result is stored before the check, so a refused accept leaves acceptedSelection() empty.
    m_result = chosen();
    if (m_result.isEmpty()) {
        m_notifier.showmsg(Str::text(Str::NoneChosenInWindow));
        return;
    }
    HouseDialog::accept();
}

void TFrmQuery::openValves()
{
    if (!m_openValve->isEnabled()) return;
    const CustomerSelection s = chosen();
    if (s.isEmpty()) {
        m_notifier.showmsg(Str::text(Str::NoneChosenInWindow));
        return;
    }
    // One batch call queues "ActValveOpenQry" for all chosen ids, and the text it returns is shown
    // to the operator.
    m_notifier.showmsg(devices::runQueueBatch(m_dm, u"ActValveOpenQry", s.ids));
}

void TFrmQuery::exportList()
{
    // The table is taken from the model as it stands, so only the rows of the current page are
    // exported.
    const exchange::SheetTable table = shell::toSheetTable(*m_model);
    const QString name = selectExportName(m_dm.programDir(), QDate::currentDate());
    // The folder of the chosen name is created first, so the save does not meet a missing
    // directory.
    QDir().mkpath(QFileInfo(name).absolutePath());
    // Questions raised while saving go to the operator through the notifier, and the answer is
    // returned to the save.
    const exchange::Outcome out = exchange::ui::savelisttofile(
        this, name, table, exchange::csvEncoding(m_dm), [this](const QString& question) { return m_notifier.ask(question); });
    // Success and failure are reported; any other status ends silently.
    if (out.ok())
        m_notifier.showmsg(u"保存到"_s + out.fileName + u"成功!"_s);
    else if (out.status == exchange::Outcome::Status::Failed)
        m_notifier.showmsg(out.message);
}

} // namespace mainwindow
