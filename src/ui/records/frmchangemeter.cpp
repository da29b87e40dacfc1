/*
 * Two dialogs over meter exchange records. TFrmChangeMeterQry turns one of four searches (a period
 * button, a date range, a charge id or a reason keyword), each combined with the "是否验收" box, into
 * a records::LogQuery and passes it to open(), which makes a new TFrmLVCommon result window per
 * search and either runs it modally or hands it to an injected runner. TFrmFrmChangeMeterRecord
 * lists exchange records whose row data is the record id. Choosing a row copies its readings and
 * date into the edit fields, and only a later user edit enables "修改". modify() writes the
 * correction and then refreshes just that row, while reverse() sends the current id and whether
 * that row is the last one. m_filling separates these fills from user edits.
 */
#include "records/frmchangemeter.h"

#include "exchange/listexport.h"
#include "mainwindow/frmlvcommon.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/rowconverter.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using records::ChangeLogPeriod;

// ---------------------------------------------------------------- "操作日志查询"

TFrmChangeMeterQry::TFrmChangeMeterQry(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier), m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"TFrmChangeMeterQry"_s);
    setWindowTitle(u"操作日志查询"_s);

    auto* byTime = new QGroupBox(u"按时间查询换表记录"_s, this);
    auto* tl = new QHBoxLayout(byTime);
    // The array order fixes the button order and their object names, so the year button becomes
    // BtnPeriod3.
    const std::pair<QString, ChangeLogPeriod> periods[] = {{u"当日操作记录"_s, ChangeLogPeriod::Day},
                                                           {u"本周操作记录"_s, ChangeLogPeriod::Week},
                                                           {u"本月操作记录"_s, ChangeLogPeriod::Month},
                                                           {u"本年操作记录"_s, ChangeLogPeriod::Year}};
    int i = 0;
    for (const auto& [text, period] : periods) {
        auto* b = uihelpers::button(byTime, u"BtnPeriod%1"_s.arg(i++), text);
        // The init-capture copies the period into the lambda because the array and the loop
        // binding are gone once the constructor returns.
        connect(b, &QPushButton::clicked, this, [this, p = period] { searchPeriod(p); });
        tl->addWidget(b);
    }

    auto* byDates = new QGroupBox(u"自定义时间段"_s, this);
    auto* dl = new QHBoxLayout(byDates);
    m_start = uihelpers::dateEdit(byDates);
    m_end = uihelpers::dateEdit(byDates);
    auto* datesGo = uihelpers::button(byDates, u"BtnDates"_s, u"查询"_s);
    dl->addWidget(uihelpers::label(byDates, u"LabelStart"_s, u"开始日期"_s));
    dl->addWidget(m_start);
    dl->addWidget(uihelpers::label(byDates, u"LabelEnd"_s, u"结束日期"_s));
    dl->addWidget(m_end);
    dl->addStretch();
    dl->addWidget(datesGo);
    connect(datesGo, &QPushButton::clicked, this, &TFrmChangeMeterQry::searchDates);

    auto* exact = new QGroupBox(u"精确查询"_s, this);
    auto* el = new QHBoxLayout(exact);
    m_chargeId = new QLineEdit(exact);
    // The search text is capped at 32 characters here and the keyword at 64 below.
    m_chargeId->setMaxLength(32);
    auto* exactGo = uihelpers::button(exact, u"BtnExact"_s, u"查询"_s);
    el->addWidget(uihelpers::label(exact, u"LabelChargeId"_s, u"缴费编号"_s));
    el->addWidget(m_chargeId, 1);
    el->addWidget(exactGo);
    connect(exactGo, &QPushButton::clicked, this, &TFrmChangeMeterQry::searchChargeId);
    // Pressing Enter in the field runs the same search as the button.
    connect(m_chargeId, &QLineEdit::returnPressed, this, &TFrmChangeMeterQry::searchChargeId);

    auto* byReason = new QGroupBox(u"按换表原因查询"_s, this);
    auto* rl = new QHBoxLayout(byReason);
    m_keyword = new QLineEdit(byReason);
    m_keyword->setMaxLength(64);
    auto* reasonGo = uihelpers::button(byReason, u"BtnReason"_s, u"查询"_s);
    rl->addWidget(uihelpers::label(byReason, u"LabelKeyword"_s, u"关键字"_s));
    rl->addWidget(m_keyword, 1);
    rl->addWidget(reasonGo);
    connect(reasonGo, &QPushButton::clicked, this, &TFrmChangeMeterQry::searchReason);
    connect(m_keyword, &QLineEdit::returnPressed, this, &TFrmChangeMeterQry::searchReason);

    m_accepted = new QCheckBox(u"是否验收"_s, this);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_accepted);
    bottom->addStretch();
    bottom->addWidget(quit);

    auto* l = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(byTime), static_cast<QWidget*>(byDates),
                       static_cast<QWidget*>(exact), static_cast<QWidget*>(byReason)})
        l->addWidget(w);
    l->addLayout(bottom);
    setMinimumWidth(560);
}

void TFrmChangeMeterQry::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The dates are reset on every show from m_clock, so a fixed test clock gives fixed defaults:
    // for a clock day D, start becomes D and end D+1.
    const QDate today = m_clock().date();
    m_start->setDate(today);
    m_end->setDate(today.addDays(1));
}

void TFrmChangeMeterQry::open(const records::LogQuery& q)
{
    // A result window for each search, gone when it closes.
    auto* w = new mainwindow::TFrmLVCommon(m_dm, m_notifier, this);
    // Each result window deletes itself when closed; without this, every search would leave a
    // hidden child of this dialog alive until the dialog itself is destroyed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setQuery(q);
    // With a runner set, exec() is skipped and the runner decides how the window is shown; the
    // window still belongs to this dialog as a child.
    if (m_runner) {
        m_runner(*w);
        return;
    }
    // exec() blocks until the result window is closed, so only one result window runs at a time in
    // this path.
    w->exec();
}

void TFrmChangeMeterQry::searchPeriod(ChangeLogPeriod period)
{
    // The period is resolved against m_clock() at click time, not at show time.
    open(records::changeLogByPeriod(period, m_clock(), m_accepted->isChecked()));
}

void TFrmChangeMeterQry::searchDates()
{
    // The two dates are passed exactly as shown; their order is not checked here.
    open(records::changeLogByDates(m_start->date(), m_end->date(), m_accepted->isChecked()));
}

void TFrmChangeMeterQry::searchChargeId()
{
    // The text goes through unchanged and may be empty.
    open(records::changeLogByChargeId(m_chargeId->text(), m_accepted->isChecked()));
}

void TFrmChangeMeterQry::searchReason()
{
    open(records::changeLogByReason(m_keyword->text(), m_accepted->isChecked()));
}

// ---------------------------------------------------------------- "修改记录"

TFrmFrmChangeMeterRecord::TFrmFrmChangeMeterRecord(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmFrmChangeMeterRecord"_s);
    setWindowTitle(u"修改记录"_s);

    auto* edit = new QGroupBox(u"换表记录"_s, this);
    auto* eg = new QGridLayout(edit);
    m_old = new QLineEdit(edit);
    m_new = new QLineEdit(edit);
    m_date = uihelpers::dateEdit(edit);
    m_time = new QTimeEdit(edit);
    // Seconds are shown so the time matches the "yyyy-MM-dd HH:mm:ss" text parsed in rowChosen.
    m_time->setDisplayFormat(u"HH:mm:ss"_s);
    m_modify = uihelpers::button(edit, u"BtnModify"_s, u"修改"_s);
    auto* reverseButton = uihelpers::button(edit, u"BtnReverse"_s, u"对冲"_s);
    eg->addWidget(uihelpers::label(edit, u"LabelOld"_s, u"旧表读数"_s), 0, 0);
    eg->addWidget(m_old, 0, 1);
    eg->addWidget(uihelpers::label(edit, u"LabelNew"_s, u"新表读数"_s), 0, 2);
    eg->addWidget(m_new, 0, 3);
    eg->addWidget(m_modify, 0, 4);
    eg->addWidget(uihelpers::label(edit, u"LabelDate"_s, u"换表日期"_s), 1, 0);
    eg->addWidget(m_date, 1, 1);
    eg->addWidget(uihelpers::label(edit, u"LabelTime"_s, u"换表时间"_s), 1, 2);
    eg->addWidget(m_time, 1, 3);
    eg->addWidget(reverseButton, 1, 4);
    // "修改" stays disabled until the user changes a field after a row has been filled.
    m_modify->setEnabled(false);

    auto* find = new QHBoxLayout;
    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);
    m_all = new QCheckBox(u"所有"_s, this);
    auto* findButton = uihelpers::button(this, u"BtnFind"_s, u"查找"_s);
    auto* exportButton = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    find->addWidget(uihelpers::label(this, u"LabelStart"_s, u"开始日期"_s));
    find->addWidget(m_start);
    find->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"结束日期"_s));
    find->addWidget(m_end);
    find->addWidget(m_all);
    find->addStretch();
    find->addWidget(findButton);
    find->addWidget(exportButton);
    find->addWidget(quit);

    m_model = new shell::ColumnTableModel(this);
    // Every tag of the column table is shown.
    m_model->setColumns(records::exchangeRecordColumns(), records::exchangeRecordColumns().allTags());
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setModel(m_model);
    uihelpers::useListTips(m_view);
    // Each header section starts at its column definition's width.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->header()->resizeSection(c, m_model->columnDef(c)->width);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmFrmChangeMeterRecord::rowChosen);
    // setText does not emit textEdited, but setDate and setTime do emit their change signals, so
    // without the m_filling check, filling a row would enable "修改" by itself.
    auto changed = [this] {
        if (!m_filling) m_modify->setEnabled(true);
    };
    connect(m_old, &QLineEdit::textEdited, this, changed);
    connect(m_new, &QLineEdit::textEdited, this, changed);
    connect(m_date, &QDateEdit::dateChanged, this, changed);
    connect(m_time, &QTimeEdit::timeChanged, this, changed);
    connect(m_modify, &QPushButton::clicked, this, &TFrmFrmChangeMeterRecord::modify);
    connect(reverseButton, &QPushButton::clicked, this, &TFrmFrmChangeMeterRecord::reverse);
    connect(findButton, &QPushButton::clicked, this, &TFrmFrmChangeMeterRecord::load);
    connect(exportButton, &QPushButton::clicked, this, &TFrmFrmChangeMeterRecord::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* l = new QVBoxLayout(this);
    l->addWidget(edit);
    l->addLayout(find);
    l->addWidget(m_view, 1);
    resize(960, 520);
}

void TFrmFrmChangeMeterRecord::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    const QDate today = QDate::currentDate();
    // Each show resets the list to the last three months up to tomorrow for the set customer only
    // (m_all unchecked), then reloads it.
    m_start->setDate(today.addMonths(-3));
    m_end->setDate(today.addDays(1));
    m_all->setChecked(false);
    load();
}

void TFrmFrmChangeMeterRecord::done(int r)
{
    // The rows are dropped when the dialog closes; showEvent loads them again on the next show.
    m_model->clear();
    QDialog::done(r);
}

void TFrmFrmChangeMeterRecord::load()
{
    shell::FillOptions fill;
    // Each row's data becomes its "id" column, which modify() and reverse() read back through
    // rowData().
    fill.dataField = u"id"_s;
    // Clearing first means an empty or failed query leaves an empty list, not old rows.
    m_model->clear();
    shell::fillFromQuery(
        m_dm, records::exchangeRecordsSql(m_customer, m_all->isChecked(), m_start->date(), m_end->date()),
        *m_model, fill);
    // Making row 0 current fires currentRowChanged and so fills the edit fields; with no rows the
    // fields keep their earlier values.
    if (m_model->rowCount() > 0) m_view->setCurrentIndex(m_model->index(0, 0));
}

int TFrmFrmChangeMeterRecord::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TFrmFrmChangeMeterRecord::rowChosen()
{
    const int row = currentRow();
    if (row < 0) return;
    m_filling = true;
    m_old->setText(m_model->text(row, m_model->columnOfField(u"oldlastton")));
    m_new->setText(m_model->text(row, m_model->columnOfField(u"newfirstton")));
    // Text not in this exact format gives an invalid QDateTime, and the date and time fields then
    // keep their previous values.
    const QDateTime at = QDateTime::fromString(m_model->text(row, m_model->columnOfField(u"exchangedate")),
                                               u"yyyy-MM-dd HH:mm:ss"_s);
    if (at.isValid()) {
        m_date->setDate(at.date());
        m_time->setTime(at.time());
    }
    m_filling = false;
    // After a fill nothing has been edited yet, so "修改" goes back to disabled.
    m_modify->setEnabled(false);
}

void TFrmFrmChangeMeterRecord::modify()
{
    // Answering no leaves everything unchanged.
    if (!m_notifier.ask(u"确定要修改吗(换表日期小于结算日期不会统计)？"_s)) return;
    const int row = currentRow();
    // With no current row, the id sent is 0.
    const qint64 id = row >= 0 ? m_model->rowData(row) : 0;
    const records::RecordCorrection c{id, m_old->text(), m_new->text(),
                                      QDateTime(m_date->date(), m_time->time())};
    // On a result of 0 or less the method returns before disabling "修改", so the user can retry
    // with the same fields.
    if (records::correctExchangeRecord(m_dm, m_notifier, c) <= 0) return;
    Query q;
    // Only the changed record is read back and its row replaced, so the list keeps its order and
    // current row; if the read returns 0 or less, the row keeps its old values.
    if (records::loadExchangeRecord(m_dm, id, q) > 0) {
        shell::FillOptions fill;
        fill.dataField = u"id"_s;
        m_model->refreshRow(row, shell::ResultSetRows(q.result()), 0, fill);
    }
    m_modify->setEnabled(false);
}

void TFrmFrmChangeMeterRecord::reverse()
{
    if (!m_notifier.ask(u"确定要对冲吗(必须最后一次换表记录，对调记录不允许)？"_s)) return;
    const int row = currentRow();
    records::reverseExchange(
        m_dm, m_notifier, {row >= 0 ? m_model->rowData(row) : 0, row >= 0 && row == m_model->rowCount() - 1});
}

void TFrmFrmChangeMeterRecord::exportList()
{
    // The file name is built from the program directory, "ChWMRec" and today's date.
    exchange::ui::exportlist(
        this, m_dm, m_notifier, *m_model,
        exchange::ui::listExportName(m_dm.programDir(), u"ChWMRec"_s, QDate::currentDate()));
}
