/*
 * Builds the abnormal-meter window: a column model laid out from the saved abnormal-meter layout,
 * a paged loader that fills it, a list view, the search choices with an amount field, a date range
 * and the buttons. find and findLeaks each turn the fields into a statement and hand it to start,
 * which resets sorting, disables the buttons and starts the loader. The loader's pageLoaded and
 * finished signals drive the count label, and finished turns the buttons back on. done and the
 * destructor stop the loader, and the pop-up menu copies the address column to the clipboard sink.
 */
#include "records/frmqryexcept.h"

#include "exchange/listexport.h"
#include "mainwindow/lists.h"
#include "records/exceptlog.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using records::AbnormalSearch;

namespace {
// The model column that both copy actions read.
const QString kAddressField = u"watermeter_logic"_s;
} // namespace

TFrmQryExcept::TFrmQryExcept(TDM_TWO& dm, Notifier& notifier, QMutex* commonLock, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmQryExcept"_s);
    setWindowTitle(u"异常水表"_s);
    m_model = new shell::ColumnTableModel(this);
    m_model->setCodedSortByText(true);
    const shell::ColumnTable& table = shell::abnormalMeterColumns();
    // The one saved layout gives both the tags shown by the model and the column widths applied to
    // the view below.
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(dm.programDir())
                                           .load(table, shell::layoutkey::abnormalMeter.toString());
    m_model->setColumns(table, layout.tags, session::litreMode(dm.guints));
    // With a null commonLock the loader is given the window's own mutex instead of the shared one.
    m_loader = new records::LogLoader(dm, commonLock ? *commonLock : m_ownLock, this);
    m_view = records::ui::makeListView(this, m_model, dm.gfontsize);
    m_view->setObjectName(u"LVQryExcept"_s);
    records::ui::applyWidths(m_view, layout);
    m_sorter = new records::ui::HeaderSorter(m_view, m_loader, {});

    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);
    auto* choices = new QHBoxLayout;
    // In the order of records::AbnormalSearch.
    m_searches = records::ui::choiceButtons(this, choices,
                                            {u"未用水"_s, u"开阀未用水"_s, u"新读数低于上次读数"_s, u"日平均用水超过"_s},
                                            int(AbnormalSearch::ReadingDrop));
    // The amount field starts as "2"; find and findLeaks both read its text.
    m_amount = records::ui::numberField(this, choices, u"2"_s, u"吨"_s, 6);
    choices->addStretch();

    auto* dates = new QHBoxLayout;
    dates->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期："_s));
    dates->addWidget(m_start);
    dates->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期："_s));
    dates->addWidget(m_end);
    dates->addSpacing(16);
    m_count = new QLabel(this);
    m_count->setObjectName(u"LabelCount"_s);
    // Plain text keeps the count strings from being read as rich text.
    m_count->setTextFormat(Qt::PlainText);
    dates->addWidget(m_count, 1);

    m_find = uihelpers::button(this, u"BtnFind"_s, u"查找"_s);
    m_leak = uihelpers::button(this, u"BtnLeak"_s, u"漏水查找"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_find, &QPushButton::clicked, this, &TFrmQryExcept::find);
    connect(m_leak, &QPushButton::clicked, this, &TFrmQryExcept::findLeaks);
    connect(m_export, &QPushButton::clicked, this, &TFrmQryExcept::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    dates->addWidget(m_find);
    dates->addWidget(m_leak);
    dates->addWidget(m_export);
    dates->addWidget(quit);

    m_popup = new QMenu(this);
    QAction* copy = m_popup->addAction(u"复制地址码"_s, this, &TFrmQryExcept::copyAddress);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the window as well lets Ctrl+C work while focus is anywhere inside the
    // window, not only through the menu.
    addAction(copy);
    m_popup->addAction(u"复制所有地址码"_s, this, &TFrmQryExcept::copyAllAddresses);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->exec(m_view->viewport()->mapToGlobal(pos)); });

    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int, int rows) { m_count->setText(u"加载:"_s + QString::number(rows)); });
    // The success flag is ignored: the final count is shown and the buttons come back whether or
    // not the load succeeded.
    connect(m_loader, &records::LogLoader::finished, this, [this](bool, int rows) {
        m_count->setText(u"合计:"_s + QString::number(rows));
        setBusy(false);
    });

    auto* l = new QVBoxLayout(this);
    l->addLayout(choices);
    l->addLayout(dates);
    l->addWidget(m_view, 1);
    resize(1100, 620);
}

TFrmQryExcept::~TFrmQryExcept()
{
    // Stopping and then waiting keeps loader threads from running on once the window is gone.
    m_loader->stop();
    m_loader->waitThreads();
}

void TFrmQryExcept::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Each show resets the period to the eight days ending yesterday: shown on 10 March, the start
    // is 2 March and the end is 9 March.
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-8));
    m_end->setDate(today.addDays(-1));
}

void TFrmQryExcept::done(int r)
{
    m_loader->stop();
    // The buttons are turned back on here directly, so the window opens usable next time even
    // though the load was cut short.
    setBusy(false);
    QDialog::done(r);
}

records::DayPeriod TFrmQryExcept::period() const
{
    return {m_start->date(), m_end->date()};
}

void TFrmQryExcept::setBusy(bool busy)
{
    // The exit button is left out, so the window can still be closed during a load.
    for (QPushButton* b : {m_find, m_leak, m_export}) b->setEnabled(!busy);
}

void TFrmQryExcept::start(const records::LogQuery& query)
{
    // Every new load clears the sort indicator and the sorter's state, because the fresh rows
    // arrive in the statement's order.
    m_view->header()->setSortIndicatorShown(false);
    m_sorter->reset();
    records::LogLoadRequest req;
    req.query = query;
    // The page size is read again from the settings for each load.
    req.pageSize = mainwindow::readPageSize(m_dm);
    m_count->setText(u"加载..."_s);
    setBusy(true);
    m_loader->start(req, m_model);
}

void TFrmQryExcept::find()
{
    records::AbnormalRequest r;
    // The index of the checked button becomes the search kind, which is why the button list must
    // keep the enum's order; if none is checked, r.search keeps its default.
    for (int i = 0; i < m_searches.size(); ++i)
        if (m_searches[i]->isChecked()) r.search = AbnormalSearch(i);
    r.period = period();
    r.amountText = m_amount->text();
    r.customerView = session::customerView(m_dm);
    r.companyId = m_dm.gcompanyid;
    r.flowLimitCompanies = records::flowLimitCompanies(m_dm);
    start(records::abnormalQuery(r));
}

void TFrmQryExcept::findLeaks()
{
    const records::LeakQuery q = records::leakQuery(period(), m_amount->text());
    // A non-empty refusal is shown to the operator and nothing is loaded.
    if (!q.refusal.isEmpty()) {
        m_notifier.showmsg(q.refusal);
        return;
    }
    start(q.query);
}

void TFrmQryExcept::copyAddress()
{
    const QModelIndex cur = m_view->currentIndex();
    // Without a current row, nothing is copied.
    if (!cur.isValid()) return;
    // Only the current row's address is copied.
    records::ui::copyText(m_clipboard, records::copyColumnText(*m_model, kAddressField, {cur.row()}, false));
}

void TFrmQryExcept::copyAllAddresses()
{
    // Copies the address column of every row in the list.
    records::ui::copyText(m_clipboard, records::copyColumnText(*m_model, kAddressField, {}, true));
}

void TFrmQryExcept::exportList()
{
    // The file name is built from the program directory, the prefix "exmt" and today's date.
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), u"exmt"_s, QDate::currentDate()));
}
