/*
 * A log dialog listing meter-change records. Its columns come from the saved meter-change layout,
 * and a LogLoader fills the model page by page while the status label shows progress, the total or
 * a query error. The fill is deferred to the first show, and with an empty m_query only the
 * columns are set up. Closing the dialog stops the loader, and export writes the model's rows to a
 * file named after today's date.
 */
#include "mainwindow/frmlvcommon.h"

#include "exchange/listexport.h"
#include "mainwindow/lists.h"
#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

TFrmLVCommon::TFrmLVCommon(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"FrmLVCommon"_s);
    setWindowTitle(u"日志"_s);
    m_model = new shell::ColumnTableModel(this);
    m_loader = new records::LogLoader(dm, m_lock, this);
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setModel(m_model);
    m_status = new QLabel(this);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(u"导出"_s, this);
    auto* quit = new QPushButton(u"退出"_s, this);
    buttons->addWidget(m_status, 1);
    buttons->addWidget(exportButton);
    buttons->addWidget(quit);
    connect(exportButton, &QPushButton::clicked, this, &TFrmLVCommon::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_loader, &records::LogLoader::pageLoaded, this,
            [this](int, int rows) { m_status->setText(records::loadingText(rows)); });
    connect(m_loader, &records::LogLoader::finished, this, [this](bool ok, int rows) {
        m_status->setText(ok ? records::totalText(rows) : records::kQueryError);
    });
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_view, 1);
    l->addLayout(buttons);
    resize(900, 520);
}

TFrmLVCommon::~TFrmLVCommon()
{
    // Stopping and then waiting for the threads keeps any worker from writing into m_model, a
    // child destroyed after this body runs.
    m_loader->stop();
    m_loader->waitThreads();
}

void TFrmLVCommon::fill()
{
    const shell::ColumnLayout layout =
        shell::TitleDisplay::inDirectory(m_dm.programDir())
            .load(shell::meterChangeColumns(), shell::layoutkey::meterChange.toString());
    // Column widths are applied by position, so layout.widths must follow the same order as
    // layout.tags.
    m_model->setColumns(shell::meterChangeColumns(), layout.tags, session::litreMode(m_dm.guints));
    for (int c = 0; c < layout.size(); ++c)
        m_view->header()->resizeSection(c, layout.widths[size_t(c)]);
    // m_filled is set before the empty-query return, so a later show does not set up the columns
    // again.
    m_filled = true;
    if (m_query.isEmpty()) return;
    records::LogLoadRequest request;
    request.query = m_query;
    request.pageSize = readPageSize(m_dm);
    m_loader->start(request, m_model);
}

void TFrmLVCommon::showEvent(QShowEvent* e)
{
    HouseDialog::showEvent(e);
    // Only the first show fills the list; reshowing the dialog keeps its rows.
    if (!m_filled) fill();
}

void TFrmLVCommon::done(int r)
{
    // Every way of closing the dialog (退出, the close button, accept) passes through done, so a
    // running load ends as soon as the dialog closes.
    m_loader->stop();
    HouseDialog::done(r);
}

void TFrmLVCommon::exportList()
{
    // The export works on whatever rows the model holds now, so a load still running gives a
    // partial file.
    exchange::ui::exportlist(
        this, m_dm, m_notifier, *m_model,
        exchange::ui::listExportName(m_dm.programDir(), u"meterchange"_s, QDate::currentDate()));
}

} // namespace mainwindow
