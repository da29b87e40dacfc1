/*
 * TFrmPrint lists the reports the company and prepayment setting allow, and shows the date range
 * and the makeup option according to each entry's panel kind. The preview and design buttons copy
 * the panel into m_state and build a ReportJob. run() then loads its data, fills the template and
 * passes the result to whichever m_out callback fits: preview window, designer or direct print.
 * The direct* methods are entry points for callers that skip the list and pass their own query,
 * payment or customer. printwindow keeps one window alive and returns it on every later call.
 */
#include "printing/frmprint.h"

#include "printing/directprint.h"
#include "printing/frmdesigner.h"
#include "printing/frmpreview.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/settings.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace printing {

TFrmPrint::TFrmPrint(TDM_TWO& dm, Notifier& n, Layout layout, QWidget* parent)
    : HouseDialog(parent), m_dm(dm), m_n(n), m_templateDir(dm.programDir())
{
    setObjectName(u"FrmPrint"_s);
    setWindowTitle(u"打印设计"_s);
    m_state.layout = layout;
    // Fills the initial start and end dates for this company relative to today.
    defaultRange(dm.gcompanyid, QDate::currentDate(), &m_state.startDate, &m_state.endDate);

    m_list = new QListWidget(this);
    m_list->setObjectName(u"ListReports"_s);
    for (const ReportEntry& e : visibleReports(dm.gisprepayment == 1, dm.gcompanyid)) {
        auto* item = new QListWidgetItem(e.name, m_list);
        // UserRole holds the report index passed to buildReport; UserRole + 1 holds the panel kind
        // that selectionChanged reads.
        item->setData(Qt::UserRole, e.index);
        item->setData(Qt::UserRole + 1, e.panelKind);
    }
    auto* listBox = new QGroupBox(u"报表名称"_s, this);
    auto* lb = new QVBoxLayout(listBox);
    lb->addWidget(m_list);

    m_datePanel = new QGroupBox(u"日期范围"_s, this);
    m_start = new QDateEdit(m_state.startDate, m_datePanel);
    m_end = new QDateEdit(m_state.endDate, m_datePanel);
    for (QDateEdit* e : {m_start, m_end}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    m_start->setObjectName(u"DateStart"_s);
    m_end->setObjectName(u"DateEnd"_s);
    auto* df = new QFormLayout(m_datePanel);
    df->addRow(u"开始日期："_s, m_start);
    df->addRow(u"结束日期："_s, m_end);

    m_makeupPanel = new QGroupBox(this);
    m_makeup = new QCheckBox(u"不含补水"_s, m_makeupPanel);
    m_makeup->setObjectName(u"ChkNoMakeup"_s);
    auto* mk = new QVBoxLayout(m_makeupPanel);
    mk->addWidget(m_makeup);

    m_preview = new QPushButton(u"打印预览"_s, this);
    m_preview->setObjectName(u"BtnPreview"_s);
    m_design = new QPushButton(u"打印设计"_s, this);
    m_design->setObjectName(u"BtnDesign"_s);
    m_exit = new QPushButton(u"退出"_s, this);
    m_exit->setObjectName(u"BtnExit"_s);

    auto* side = new QVBoxLayout;
    side->addWidget(m_datePanel);
    side->addWidget(m_makeupPanel);
    side->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_preview);
    buttons->addWidget(m_design);
    buttons->addWidget(m_exit);
    auto* top = new QHBoxLayout;
    top->addWidget(listBox, 3);
    top->addLayout(side, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    resize(560, 380);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { setup(selectedIndex()); });
    connect(m_preview, &QPushButton::clicked, this, [this] { setup(selectedIndex()); });
    connect(m_design, &QPushButton::clicked, this, [this] { design(selectedIndex()); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Remembers the untouched end date so selectionChanged can tell whether the operator has
    // changed it.
    m_defaultEnd = m_state.endDate;
    // Enter previews the chosen report; dates picked here are nothing to keep, so Escape just closes.
    setPrimaryButton(m_preview);
    // Selecting row 0 already triggers selectionChanged; the explicit call still covers an empty
    // list, which disables both buttons.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    selectionChanged();

    // run() calls these through m_out and checks that each is set, so they can be replaced without
    // the real windows or printer.
    m_out.preview = [this](const FilledReport& r) {
        FrmPreview preview(r, m_n, this);
        preview.exec();
    };
    m_out.design = [this](const QString& dir, const QString& file, const ReportData& data) {
        FrmDesigner designer(dir, file, data, m_n, this);
        if (designer.isLoaded())
            designer.exec();
    };
    m_out.print = [](const FilledReport& r, int copies) { return printDirect(r, copies); };
}

TFrmPrint::~TFrmPrint() = default;

// -1 means nothing is selected; setup and design return early on it.
int TFrmPrint::selectedIndex() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Selects by stored report index rather than by row; if several rows share an index, the last one
// stays selected.
void TFrmPrint::selectIndex(int index)
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toInt() == index)
            m_list->setCurrentRow(i);
}

void TFrmPrint::selectionChanged()
{
    const QListWidgetItem* item = m_list->currentItem();
    const int kind = item ? item->data(Qt::UserRole + 1).toInt() : 0;
    // Kind 1 shows the dates, kind 2 shows the dates and "不含补水", and any other kind hides both.
    m_datePanel->setVisible(kind == 1 || kind == 2);
    m_makeupPanel->setVisible(kind == 2);
    m_preview->setEnabled(item != nullptr);
    m_design->setEnabled(item != nullptr);
    // The end date follows the entry while the operator has not chosen one.
    if (item) {
        const QDate def = defaultEndDate(selectedIndex(), QDate::currentDate());
        // Example: if the end date still equals the last default, picking another entry moves it
        // to that entry's default. An end date the operator chose is left as it is.
        if (m_end->date() == m_defaultEnd) {
            m_end->setDate(def);
            m_defaultEnd = def;
        }
    }
}

void TFrmPrint::readPanel()
{
    m_state.startDate = m_start->date();
    m_state.endDate = m_end->date();
    m_state.withoutMakeup = m_makeup->isChecked();
}

void TFrmPrint::setup(int index)
{
    if (index < 0)
        return;
    readPanel();
    run(buildReport(m_dm, m_state, index, Route::Window), Show::Preview);
}

void TFrmPrint::design(int index)
{
    if (index < 0)
        return;
    readPanel();
    run(buildReport(m_dm, m_state, index, Route::Designer), Show::Design);
}

bool TFrmPrint::directprintex(int index, bool direct, const QStringList& params, const QString& sql)
{
    readPanel();
    // Caller routes carry their own SQL and parameters; direct prints at once, otherwise the
    // preview opens.
    return run(buildReport(m_dm, m_state, index, Route::Caller, {sql, params}), direct ? Show::Print : Show::Preview);
}

bool TFrmPrint::directprint(int index, bool direct, const QString& sql)
{
    return directprintex(index, direct, {}, sql);
}

bool TFrmPrint::directprintsinglepayment(int paymentId, bool direct)
{
    return run(buildSinglePayment(m_dm, paymentId), direct ? Show::Print : Show::Preview);
}

bool TFrmPrint::directprintcustomercharge(int customerId, bool direct, const QDateTime& end, const QDateTime& start)
{
    // The non-direct path opens the designer, and only that path needs getauths(5).
    if (!direct && !m_dm.getauths(5)) {
        m_n.showmsg(u"权限不够!"_s);
        return false;
    }
    return run(buildCustomerCharge(m_dm, customerId, end, start), direct ? Show::Preview : Show::Design);
}

bool TFrmPrint::run(const ReportJob& job, Show show)
{
    // A refused job tells the operator why; a job that is not ready fails without a message.
    if (job.status == ReportJob::Refused) {
        m_n.showmsg(job.message);
        return false;
    }
    if (!job.ready())
        return false;
    const LoadedReport loaded = loadReport(m_dm, job);
    if (!loaded.ok) {
        m_n.showmsg(loaded.message);
        return false;
    }
    // Design hands the loaded data to the designer without filling the template and counts as
    // success.
    if (show == Show::Design) {
        if (m_out.design)
            m_out.design(m_templateDir, job.templateName, loaded.data);
        return true;
    }
    const FilledReport filled = fillReport(m_templateDir, job, loaded.data);
    if (!filled.ok) {
        m_n.showmsg(filled.error);
        return false;
    }
    bool ok = true;
    if (show == Show::Print) {
        // An error with no text is reported as "打印失败". Copies come from m_dm.gprintcount.
        const RenderResult r = m_out.print ? m_out.print(filled, m_dm.gprintcount) : RenderResult{};
        if (!r.ok) {
            m_n.showmsg(r.error.isEmpty() ? u"打印失败"_s : r.error);
            ok = false;
        }
    } else if (m_out.preview) {
        m_out.preview(filled);
    }
    // The receipt number moves on with every notice shown or printed.
    if (job.countsReceipt && ok)
        ++m_state.receiptCounter;
    return ok;
}

namespace {
// QPointer becomes null when the window is destroyed, so the next call builds a new one.
QPointer<TFrmPrint> g_window;
}

TFrmPrint* printwindow(TDM_TWO& dm, Notifier& n, QWidget* parent)
{
    // An existing window is returned as it is: the arguments given to later calls, including the
    // layout choice, are not applied to it.
    if (!g_window) {
        const InstallSettings install = readInstallSettings(dm.programDir());
        // Without a relay host no profile is A's, as the main window holds it.
        const Layout layout = dm.AepHost.isEmpty() ? Layout::Public
                                                   : layoutFor(dm.AepHost, install.profileA.aepHost, dm.gcompanyid);
        g_window = new TFrmPrint(dm, n, layout, parent);
    }
    return g_window;
}

} // namespace printing
