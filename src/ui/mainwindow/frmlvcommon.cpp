#include "mainwindow/frmlvcommon.h"

#include "exchange/filedialogs.h"
#include "exchange/sheetfiles.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/columnsheet.h"
#include "shell/dmtwo.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/session.h"
#include "shell/titledisplay.h"

#include <QHBoxLayout>
#include <QHeaderView>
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
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setModel(m_model);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(u"导出"_s, this);
    auto* quit = new QPushButton(u"退出"_s, this);
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(quit);
    connect(exportButton, &QPushButton::clicked, this, &TFrmLVCommon::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_view, 1);
    l->addLayout(buttons);
    resize(900, 520);
}

int TFrmLVCommon::fill()
{
    const shell::ColumnLayout layout = shell::TitleDisplay::inDirectory(m_dm.programDir())
                                           .load(shell::meterChangeColumns(), shell::layoutkey::meterChange.toString());
    m_model->setColumns(shell::meterChangeColumns(), layout.tags, session::litreMode(m_dm.guints));
    for (int c = 0; c < layout.size(); ++c) m_view->header()->resizeSection(c, layout.widths[size_t(c)]);
    m_filled = true;
    if (m_sql.isEmpty()) return 0;
    return shell::fillFromQuery(m_dm, m_sql, *m_model, {});
}

void TFrmLVCommon::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_filled) fill();
}

void TFrmLVCommon::exportList()
{
    const exchange::SheetTable table = shell::toSheetTable(*m_model);
    const exchange::Outcome out = exchange::ui::savelisttofile(
        this, u"日志.xls"_s, table, exchange::csvEncoding(m_dm),
        [this](const QString& question) { return m_notifier.ask(question); });
    if (!out.message.isEmpty() && out.status != exchange::Outcome::Status::Cancelled) m_notifier.showmsg(out.message);
}

} // namespace mainwindow
