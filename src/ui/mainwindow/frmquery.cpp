#include "mainwindow/frmquery.h"

#include "devices/devicecommands.h"
#include "devices/nbframe.h"
#include "exchange/filedialogs.h"
#include "mainwindow/lists.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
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
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"FrmQuery"_s);
    setWindowTitle(u"查询窗体"_s);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const QString& label : kLabels) {
        auto* c = new QCheckBox(label, this);
        auto* e = new QLineEdit(this);
        m_checks.insert(label, c);
        m_edits.insert(label, e);
        grid->addWidget(c, i / 3, (i % 3) * 2);
        grid->addWidget(e, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* priceCheck = new QCheckBox(u"计费规则"_s, this);
    m_checks.insert(u"计费规则"_s, priceCheck);
    // Customers carry the id of their price group, so the groups are listed.
    m_price = new QComboBox(this);
    m_price->addItem(u"缺省"_s);
    m_priceIds << 0;
    Query q;
    const int n = m_dm.openRecord(q, u"select id,name from paymentgroups order by id"_s);
    for (int k = 0; k < n; ++k, q.next()) {
        m_price->addItem(q.value(u"name"));
        m_priceIds << q.intValue(u"id");
    }
    m_price->setCurrentIndex(-1);
    grid->addWidget(priceCheck, i / 3, (i % 3) * 2);
    grid->addWidget(m_price, i / 3, (i % 3) * 2 + 1);
    ++i;
    auto* buildCheck = new QCheckBox(u"立户时间"_s, this);
    m_checks.insert(u"立户时间"_s, buildCheck);
    const QDate today = QDate::currentDate();
    m_buildFrom = new QDateEdit(today.addDays(-1), this);
    m_buildTo = new QDateEdit(today, this);
    auto* range = new QHBoxLayout;
    range->addWidget(m_buildFrom);
    range->addWidget(new QLabel(u"到"_s, this));
    range->addWidget(m_buildTo);
    grid->addWidget(buildCheck, i / 3 + 1, 0);
    grid->addLayout(range, i / 3 + 1, 1, 1, 3);

    m_model = new shell::ColumnTableModel(this);
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(m_dm.programDir())
                                           .load(shell::customerColumns(), shell::layoutkey::customer.toString());
    m_model->setColumns(shell::customerColumns(), layout.tags, shell::isLitreMode(m_dm.guints));
    m_model->setCodedSortByText(true);
    m_view = new QTreeView(this);
    m_view->setObjectName(u"LVQuery"_s);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(m_model);
    for (int c = 0; c < layout.size(); ++c) m_view->header()->resizeSection(c, layout.widths[size_t(c)]);
    m_view->header()->setSectionsClickable(true);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (col == 0 && m_model->isCheckable()) m_model->invertAll();
    });

    // The pop-up's device command needs the command permission, whoever opened the window.
    m_openValve = new QAction(u"开阀门"_s, this);
    m_openValve->setEnabled(m_dm.getauths(3) && m_dm.globaluserisvalid > 0);
    connect(m_openValve, &QAction::triggered, this, &TFrmQuery::openValves);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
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
    for (QPushButton* b : {m_first, m_prev, m_next, m_last}) b->hide();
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
    resize(1000, 640);
}

QueryConditions TFrmQuery::conditions() const
{
    QueryConditions c;
    std::optional<QString>* texts[] = {&c.name,       &c.mobile,     &c.chargeId, &c.meterReaderNo,
                                       &c.meterLogic, &c.cardNumber, &c.address};
    for (int i = 0; i < 7; ++i)
        if (m_checks.value(kLabels[i])->isChecked()) *texts[i] = m_edits.value(kLabels[i])->text();
    if (m_checks.value(u"计费规则"_s)->isChecked()) {
        const int i = m_price->currentIndex();
        c.priceGroup = i >= 0 && i < m_priceIds.size() ? m_priceIds[i] : -1;
    }
    if (m_checks.value(u"立户时间"_s)->isChecked()) c.buildRange = std::pair(m_buildFrom->date(), m_buildTo->date());
    return c;
}

void TFrmQuery::runPage(qint64 afterId)
{
    const int pageSize = m_dm.globalmaxreadcount > 0 ? m_dm.globalmaxreadcount : 50;
    Query q;
    const int n = m_dm.openRecord(q, selectPageSql(customerView(m_dm), conditions(), afterId, pageSize));
    const bool pages = n > 0;
    if (pages) {
        shell::FillOptions o = customerFill(m_dm);
        m_model->fillFrom(shell::ResultSetRows(q.result()), o);
    }
    for (QPushButton* b : {m_first, m_prev, m_next, m_last}) b->setVisible(pages && n >= pageSize);
}

void TFrmQuery::firstPage()
{
    runPage(0);
}

void TFrmQuery::nextPage()
{
    const int pageSize = m_dm.globalmaxreadcount > 0 ? m_dm.globalmaxreadcount : 50;
    if (m_model->rowCount() < pageSize) return;
    runPage(m_model->rowData(m_model->rowCount() - 1));
}

void TFrmQuery::toggleChecks()
{
    m_model->setCheckable(!m_model->isCheckable());
    m_multi->setChecked(m_model->isCheckable());
}

QList<qint64> TFrmQuery::chosenIds() const
{
    QList<qint64> ids;
    if (m_model->isCheckable()) {
        for (qint64 id : m_model->checkedData()) ids << id;
    } else {
        const QModelIndex cur = m_view->currentIndex();
        if (cur.isValid()) ids << m_model->rowData(cur.row());
    }
    return ids;
}

QString TFrmQuery::chosenText() const
{
    const QList<qint64> ids = chosenIds();
    if (ids.isEmpty()) return {};
    return m_model->isCheckable() ? chosenIdsText(ids) : QString::number(ids.first());
}

void TFrmQuery::accept()
{
    m_result = chosenText();
    if (m_result.isEmpty()) {
        m_notifier.showmsg(u"未选择用户！"_s);
        return;
    }
    QDialog::accept();
}

void TFrmQuery::openValves()
{
    if (!m_openValve->isEnabled()) return;
    QList<int> ids;
    for (qint64 id : chosenIds()) ids << int(id);
    if (ids.isEmpty()) {
        m_notifier.showmsg(u"未选择用户！"_s);
        return;
    }
    const devices::QueueBatchResult r =
        devices::queueQueryBatch(m_dm, m_dm.globalusername, 8, devices::kValveOpen, ids);
    if (const devices::CommandAction* a = devices::findCommandAction(u"ActValveOpen"))
        m_notifier.showmsg(devices::queueBatchMessage(*a, r));
}

void TFrmQuery::exportList()
{
    exchange::SheetTable table;
    for (int c = 0; c < m_model->columnCount(); ++c)
        table.headers << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_model->columnCount(); ++c) row << m_model->text(r, c);
        table.rows << row;
    }
    const QString name = selectExportName(m_dm.programDir(), QDate::currentDate());
    QDir().mkpath(QFileInfo(name).absolutePath());
    const exchange::Outcome out = exchange::ui::savelisttofile(
        this, name, table, exchange::CsvEncoding::Gb18030, [this](const QString& question) { return m_notifier.ask(question); });
    if (out.ok())
        m_notifier.showmsg(u"保存到"_s + out.fileName + u"成功!"_s);
    else if (out.status == exchange::Outcome::Status::Failed)
        m_notifier.showmsg(out.message);
}

} // namespace mainwindow
