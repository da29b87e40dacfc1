/*
 * Runs the interval-use check. find passes the day and the three number fields to
 * records::intervalQuery. If that returns a refusal, the refusal is shown; otherwise LogLoader
 * fills the model, and Find and Export stay disabled until the load finishes. Columns are fixed at
 * construction from the saved layout. importToMain collects the ids of every loaded row into m_ids
 * and closes the dialog; the caller reads them through importedIds after it closes.
 */
#include "records/frmintervaluseqry.h"

#include "exchange/listexport.h"
#include "mainwindow/lists.h"
#include "records/recordlist.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmIntervalUseQry::TFrmIntervalUseQry(TDM_TWO& dm, Notifier& notifier, QMutex* commonLock, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmIntervalUseQry"_s);
    setWindowTitle(u"间隔用水稽查"_s);
    m_model = new shell::ColumnTableModel(this);
    m_model->setCodedSortByText(true);
    const shell::ColumnTable& table = shell::intervalUseColumns();
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(dm.programDir())
                                           .load(table, shell::layoutkey::intervalUse.toString());
    m_model->setColumns(table, layout.tags, session::litreMode(dm.guints));
    // A caller can make the loader share its mutex with other code. When given nullptr, the loader
    // uses this dialog's own lock.
    m_loader = new records::LogLoader(dm, commonLock ? *commonLock : m_ownLock, this);
    m_view = records::ui::makeListView(this, m_model, dm.gfontsize);
    m_view->setObjectName(u"LVIntervalUse"_s);
    records::ui::applyWidths(m_view, layout);

    m_day = uihelpers::dateEdit(this);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(uihelpers::label(this, u"LabelDay"_s, u"查询日期："_s));
    inputs->addWidget(m_day);
    inputs->addWidget(uihelpers::label(this, u"LabelUseDays"_s, u"用水天数："_s));
    // Each of the three fields starts at "3".
    m_useDays = records::ui::numberField(this, inputs, u"3"_s, u"天"_s, 4);
    inputs->addWidget(uihelpers::label(this, u"LabelIdleDays"_s, u"未用水天数："_s));
    m_idleDays = records::ui::numberField(this, inputs, u"3"_s, u"天"_s, 4);
    inputs->addWidget(uihelpers::label(this, u"LabelLeastUse"_s, u"最小累计圈数："_s));
    m_leastUse = records::ui::numberField(this, inputs, u"3"_s, QString(), 6);
    inputs->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(u"LabelCount"_s);
    inputs->addWidget(m_count);
    m_find = uihelpers::button(this, u"BtnFind"_s, u"查找"_s);
    m_export = uihelpers::button(this, u"BtnExport"_s, u"导出"_s);
    QPushButton* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_find, &QPushButton::clicked, this, &TFrmIntervalUseQry::find);
    connect(m_export, &QPushButton::clicked, this, &TFrmIntervalUseQry::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    inputs->addWidget(m_find);
    inputs->addWidget(m_export);
    inputs->addWidget(quit);

    m_popup = new QMenu(this);
    m_popup->addAction(u"导入主窗体"_s, this, &TFrmIntervalUseQry::importToMain);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->exec(m_view->viewport()->mapToGlobal(pos)); });
    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int, int rows) { m_count->setText(records::loadingText(rows)); });
    // Both buttons come back whether or not the load succeeded. A failure shows a message, while
    // the label still shows the row total.
    connect(m_loader, &records::LogLoader::finished, this, [this](bool ok, int rows) {
        m_count->setText(records::totalText(rows));
        m_find->setEnabled(true);
        m_export->setEnabled(true);
        if (!ok) m_notifier.showmsg(records::kQueryError);
    });

    auto* l = new QVBoxLayout(this);
    l->addLayout(inputs);
    l->addWidget(m_view, 1);
    resize(1100, 620);
}

TFrmIntervalUseQry::~TFrmIntervalUseQry()
{
    m_loader->stop();
    m_loader->waitThreads();
}

void TFrmIntervalUseQry::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Each showing resets the day to four days back and clears the previous import, so importedIds
    // is empty until importToMain runs again.
    m_day->setDate(QDate::currentDate().addDays(-4));
    m_ids.clear();
}

void TFrmIntervalUseQry::find()
{
    const records::IntervalQuery q =
        records::intervalQuery({m_day->date(), m_useDays->text(), m_idleDays->text(), m_leastUse->text()});
    // A refused query loads nothing and leaves the buttons enabled.
    if (!q.refusal.isEmpty()) {
        m_notifier.showmsg(q.refusal);
        return;
    }
    records::LogLoadRequest req;
    req.query = q.query;
    req.pageSize = mainwindow::readPageSize(m_dm);
    req.fill.dataField = u"id"_s;
    m_find->setEnabled(false);
    m_export->setEnabled(false);
    m_loader->start(req, m_model);
}

void TFrmIntervalUseQry::importToMain()
{
    QList<qint64> ids;
    // Takes every row the model holds, not just the selected ones, and only the rows loaded so
    // far.
    for (int r = 0; r < m_model->rowCount(); ++r) ids << m_model->rowData(r);
    m_ids = records::importIdsText(ids);
    // With no ids the dialog closes as Rejected, so callers import only on Accepted.
    done(m_ids.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void TFrmIntervalUseQry::exportList()
{
    exchange::ui::exportlist(this, m_dm, m_notifier, *m_model,
                             exchange::ui::listExportName(m_dm.programDir(), u"intervaluse"_s, QDate::currentDate()));
}

void TFrmIntervalUseQry::done(int r)
{
    // The load is stopped and the buttons are re-enabled here, so the next showing starts with
    // them usable whatever state the stopped load left.
    m_loader->stop();
    m_find->setEnabled(true);
    m_export->setEnabled(true);
    QDialog::done(r);
}
