/*
 * Main window of the program. It turns the command registry into named actions, places them in the
 * menu bar, tool bar, pop-ups and tree menus by each bar's layout, and opens or closes them from
 * the session's facts and permissions. It also hosts the area, hub and master-meter pages, whose
 * lists get their columns from column tables and saved layouts, plus a four-panel status bar. The
 * constructor must create actions before menus, tool bar and pages, because those look actions up
 * by name. Outside code installs handlers with setCommandHandler, and a command counts as open
 * only when the registry marks it Open and it has a handler. The session starts on the first show,
 * and closing asks for confirmation before the layouts are saved.
 */
#include "mainwindow/frmmain.h"

#include "mainwindow/areatree.h"
#include "mainwindow/frmquery.h"
#include "mainwindow/hubtree.h"
#include "mainwindow/mastermetertree.h"
#include "mainwindow/trees.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/settings.h"
#include "shell/strings.h"
#include "shell/titledisplay.h"
#include "shell/uihelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using mainwindow::Bar;

// Bookkeeping for one list slot. The destructor deletes these structs, while the widgets they
// point to are owned by their Qt parents.
struct TFrmMain::ListData
{
    // Index into the column-table table in createListView and key in m_lists.
    ListSlot slot;
    // Points at a static column table returned by a shell function, so it outlives the struct.
    const shell::ColumnTable* table = nullptr;
    QString key;                       // layout key; empty: the table's own layout
    QWidget* host = nullptr;           // where the list sits
    // Hidden, but still kept, once installList puts another widget in its place.
    QTreeView* view = nullptr;
    // Child of view, so it is destroyed together with the view.
    shell::ColumnTableModel* model = nullptr;
    bool replaced = false;             // installList put another widget in its place
};

namespace {

// Tooltip shown in place of the caption for a command that is not open, unless the registry marks
// it NoBehaviour.
const QString kNotOpen = u"尚未开放"_s;

QString menuKey(Bar bar, const QString& path)
{
    // The bar's number, a colon, then the menu path, so the same path under two bars gives two
    // distinct keys.
    return QString::number(int(bar)) + u':' + path;
}

// Icons of the tool bar and the most used menu items, from the style.
QStyle::StandardPixmap iconOf(const QString& name)
{
    // Built once on first call. Names missing from the table get SP_CustomBase, which
    // createActions treats as "no icon".
    static const QHash<QString, QStyle::StandardPixmap> icons{
        {u"ActImportMeter"_s, QStyle::SP_DialogOpenButton},
        {u"ActImportCustomer"_s, QStyle::SP_FileDialogNewFolder},
        {u"ActExportAreaData"_s, QStyle::SP_DialogSaveButton},
        {u"ActClear"_s, QStyle::SP_DialogResetButton},
        {u"ActImportLV"_s, QStyle::SP_FileDialogListView},
        {u"ActSelectImportLV"_s, QStyle::SP_FileDialogContentsView},
        {u"ActQuery"_s, QStyle::SP_FileDialogDetailedView},
        {u"ActMultiSwith"_s, QStyle::SP_DialogApplyButton},
        {u"ActNoDataMeter"_s, QStyle::SP_MessageBoxQuestion},
        {u"ActExceptMeter"_s, QStyle::SP_MessageBoxWarning},
        {u"ActNotifyLog"_s, QStyle::SP_MessageBoxInformation},
        {u"Actmanualexceptlog"_s, QStyle::SP_FileIcon},
        {u"Actrefreshcustom"_s, QStyle::SP_BrowserReload},
        {u"ActRefreshbuild"_s, QStyle::SP_BrowserReload},
        {u"ActRefreshHub"_s, QStyle::SP_BrowserReload},
        {u"ActRefreshLVHub"_s, QStyle::SP_BrowserReload},
        {u"ActLocate"_s, QStyle::SP_ArrowRight},
        {u"ActParamSet"_s, QStyle::SP_ComputerIcon},
        {u"ActCommCfg"_s, QStyle::SP_DriveNetIcon},
        {u"ActAbout"_s, QStyle::SP_DialogHelpButton},
        {u"ActExit"_s, QStyle::SP_DialogCloseButton},
        {u"ActCustomerDel"_s, QStyle::SP_TrashIcon},
        {u"ActHubDel"_s, QStyle::SP_TrashIcon},
        {u"ActCollectorDel"_s, QStyle::SP_TrashIcon},
    };
    // SP_CustomBase is not a real standard icon here, only the marker for "none".
    return icons.value(name, QStyle::SP_CustomBase);
}

// The program's icon when the installation brings none: a water drop.
QIcon defaultAppIcon()
{
    QIcon icon;
    // One pixmap per size so the platform can pick a sharp image, instead of scaling a single one.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // All coordinates are fractions of the side, so the same shape is drawn at every size.
        const qreal s = size;
        QPainterPath drop;
        drop.moveTo(s * 0.5, s * 0.06);
        drop.cubicTo(s * 0.62, s * 0.30, s * 0.86, s * 0.48, s * 0.86, s * 0.64);
        // Arc angles are in degrees here. Sweeping -180 from 0 draws the rounded bottom of the
        // drop clockwise.
        drop.arcTo(QRectF(s * 0.14, s * 0.28, s * 0.72, s * 0.68), 0, -180);
        drop.cubicTo(s * 0.14, s * 0.48, s * 0.38, s * 0.30, s * 0.5, s * 0.06);
        // The gradient runs diagonally from the top-left to the bottom-right corner.
        QLinearGradient g(0, 0, s, s);
        g.setColorAt(0, QColor(0x5c, 0xb8, 0xf0));
        g.setColorAt(1, QColor(0x1d, 0x5f, 0xa8));
        p.fillPath(drop, g);
        // The pen is never thinner than 1 pixel. At size 64 it is 64/20 = 3.2.
        p.setPen(QPen(QColor(255, 255, 255, 200), std::max(1.0, s / 20)));
        // QPainter::drawArc takes sixteenths of a degree, so this starts at 180° and sweeps 70°,
        // giving a highlight on the lower-left.
        p.drawArc(QRectF(s * 0.28, s * 0.52, s * 0.3, s * 0.3), 180 * 16, 70 * 16);
        icon.addPixmap(pm);
    }
    return icon;
}

// A page of the window: its tree on the left, its lists taking the rest.
void layOutPage(QWidget* page, const QString& splitName, QWidget* left, QWidget* right)
{
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->setObjectName(splitName);
    split->addWidget(left);
    split->addWidget(right);
    // Only the right-hand side grows when the window is resized. The tree keeps its width.
    split->setStretchFactor(1, 1);
    // Initial split only. The splitter applies these proportionally to the actual width.
    split->setSizes({300, 1000});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
}

} // namespace

TFrmMain::TFrmMain(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"FrmMain"_s);
    // Plain title for now. startSession replaces it with the caption that includes company info.
    setWindowTitle(m_dm.gsystemtitle);

    const QString iconFile = QDir(m_dm.programDir()).filePath(u"systemicon.ico"_s);
    // An icon file beside the program takes precedence.
    if (QFileInfo::exists(iconFile)) QApplication::setWindowIcon(QIcon(iconFile));
    // Falls back to the drawn drop when no file was found, or when the file loaded into an icon
    // with no usable sizes.
    if (QApplication::windowIcon().isNull() || QApplication::windowIcon().availableSizes().isEmpty())
        QApplication::setWindowIcon(defaultAppIcon());

    // Order matters: menus, tool bar and pages all look up actions created here, and createPages
    // swaps some of them for the master page's own.
    createActions();
    createMenus();
    createToolBar();
    createPages();
    createStatusBar();
    // The subsystems' commands are installed by the wiring unit (mainwindow/wiring.h).
    // Items open and close with the session, the page and the selection: their sub-menus follow.
    for (QAction* a : std::as_const(m_actions))
        connect(a, &QAction::changed, this, &TFrmMain::scheduleSubmenuRefresh);

    // Until the session starts every command is closed.
    updateCommandStates();

    // Without a screen, 1400×900 is assumed. The window gets at most 1360×860, shrunk to the
    // available area; for example, on 1280×720 it becomes 1280×720.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1400, 900);
    resize(std::min(1360, avail.width()), std::min(860, avail.height()));
}

TFrmMain::~TFrmMain()
{
    // ListData is a plain struct not owned by Qt, so it is deleted here. Its widgets go with the
    // window.
    qDeleteAll(m_lists);
}

// ------------------------------------------------------------------ commands

void TFrmMain::createActions()
{
    // One action per registry entry. Its object name is the command name, which every later lookup
    // uses.
    for (const mainwindow::CommandDef& c : mainwindow::commands()) {
        const QString name = c.name.toString();
        auto* a = new QAction(Str::action(c.name), this);
        a->setObjectName(name);
        // Keeps the registry tag on the action. createPages copies it to replacement actions.
        a->setProperty("tag", c.tag);
        a->setStatusTip(a->text());
        if (!c.shortcut.isEmpty()) {
            // The daily commands have keys; they work wherever the window has the focus.
            a->setShortcut(QKeySequence(c.shortcut.toString()));
            a->setShortcutContext(Qt::WindowShortcut);
            a->setShortcutVisibleInContextMenu(true);
            // Adding the action to the window makes its shortcut fire even when it sits in no
            // visible menu or tool bar.
            addAction(a);
        }
        const QStyle::StandardPixmap px = iconOf(name);
        if (px != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(px));
        // A duplicate name in the registry would replace the earlier action in the map.
        m_actions.insert(name, a);
        // Permissions open and close a command through its own group, so the
        // command's enabled state stays free for the window that owns it
        // (a button that needs a selection, a mode).
        auto* gate = new QActionGroup(this);
        // With no exclusion, a group never unchecks one action because another was checked.
        // createPages can add a second action to the same group.
        gate->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        gate->addAction(a);
        m_gates.insert(name, gate);
    }
    // Exit needs no outside handler, and recording it in m_handled makes it count as open.
    connect(m_actions.value(u"ActExit"_s), &QAction::triggered, this, &QWidget::close);
    m_handled.insert(u"ActExit"_s);

    m_iconMode = new QAction(u"图标模式"_s, this);
    m_reportMode = new QAction(u"报表模式"_s, this);
    m_iconMode->setCheckable(true);
    m_reportMode->setCheckable(true);
    // Report mode is the default. The group keeps exactly one of the two modes checked.
    m_reportMode->setChecked(true);
    auto* modes = new QActionGroup(this);
    modes->addAction(m_iconMode);
    modes->addAction(m_reportMode);
    // Emits true for icon mode and false for report mode.
    connect(modes, &QActionGroup::triggered, this, [this](QAction* a) { Q_EMIT viewModeChanged(a == m_iconMode); });

    m_focusLocate = new QAction(u"定位框"_s, this);
    m_focusLocate->setObjectName(u"ActFocusLocate"_s);
    // The platform's Find key switches to the area page and puts the caret in the locate field
    // with its text selected.
    m_focusLocate->setShortcut(QKeySequence::Find);
    m_focusLocate->setShortcutContext(Qt::WindowShortcut);
    addAction(m_focusLocate);
    connect(m_focusLocate, &QAction::triggered, this, [this] {
        m_pages->setCurrentIndex(AreaPage);
        m_locateValue->setFocus(Qt::ShortcutFocusReason);
        m_locateValue->selectAll();
    });

    m_detailDisplay = new QAction(u"明细显示"_s, this);
    m_detailDisplay->setCheckable(true);
    m_detailDisplay->setChecked(true);
    connect(m_detailDisplay, &QAction::toggled, this, [this](bool on) {
        if (m_details) m_details->setVisible(on);
        // Stored in the session settings only after startSession. Before that the value comes
        // from, and is written by, startSession itself.
        if (m_sessionStarted) session::setDetailDisplay(m_dm, on);
        Q_EMIT detailDisplayChanged(on);
    });
}

QAction* TFrmMain::action(QStringView name) const
{
    // Returns null for unknown names.
    return m_actions.value(name.toString());
}

QList<QAction*> TFrmMain::commandActions() const
{
    QList<QAction*> out;
    // Same order as the registry. A name with no action would add a null entry.
    for (const mainwindow::CommandDef& c : mainwindow::commands()) out << m_actions.value(c.name.toString());
    return out;
}

void TFrmMain::setCommandHandler(QStringView name, std::function<void()> handler)
{
    // Both the registry entry and the action must exist. Otherwise the call only warns and nothing
    // is connected.
    const mainwindow::CommandDef* def = mainwindow::findCommand(name);
    QAction* a = action(name);
    if (!def || !a) {
        qWarning("no command %s", qPrintable(name.toString()));
        return;
    }
    // Still connected, but isCommandOpen stays false, so the gate keeps the command disabled.
    if (def->state != mainwindow::CommandState::Open) {
        // A handler for a command still marked as not built would stay closed.
        qWarning("command %s is not marked open", qPrintable(name.toString()));
    }
    // Each call adds another connection. An earlier handler for the same name stays connected and
    // runs too.
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    m_handled.insert(name.toString());
    // The new handler may be what makes the command open, so its gate and tooltip are recomputed
    // at once.
    refreshAction(name.toString(), a);
}

bool TFrmMain::isCommandOpen(QStringView name) const
{
    const mainwindow::CommandDef* def = mainwindow::findCommand(name);
    // Open means the registry marks it Open and a handler was recorded in m_handled.
    return def && def->state == mainwindow::CommandState::Open && m_handled.contains(name.toString());
}

void TFrmMain::refreshAction(const QString& name, QAction* a)
{
    const mainwindow::CommandDef* def = mainwindow::findCommand(name);
    if (!def || !a) return;
    // Visibility and enabledness come from the last commandStates result in m_view. Call
    // updateCommandStates first for fresh values.
    const session::CommandState st = m_view.state(name);
    const bool open = isCommandOpen(name);
    a->setVisible(st.visible);
    // Enabling goes through the one-action gate group. A disabled group disables the action while
    // leaving its own enabled flag to the window that owns it.
    if (QActionGroup* gate = m_gates.value(name)) gate->setEnabled(open && st.enabled);
    // A command that says more than its caption (the 总表 arrows) keeps its own tip.
    QString tip = a->property("houseTip").toString();
    if (tip.isEmpty()) tip = a->text();
    // For example, a caption with Ctrl+F becomes "caption (Ctrl+F)", in the platform's notation.
    if (!a->shortcut().isEmpty()) tip += u" ("_s + a->shortcut().toString(QKeySequence::NativeText) + u')';
    // The NoBehaviour exception keeps its real tip even when not open.
    a->setToolTip(open || def->state == mainwindow::CommandState::NoBehaviour ? tip : kNotOpen);
}

void TFrmMain::updateCommandStates()
{
    QList<session::CommandTag> registry;
    // Pairs each command name with its tag, in registry order, for the session rules.
    for (const mainwindow::CommandDef& c : mainwindow::commands()) registry.append({c.name.toString(), c.tag});
    // Facts are read from the data module, plus whether the current host matches profile A. This
    // result drives every refreshAction below.
    m_view = session::commandStates(registry, session::factsOf(m_dm, isProfileA()));
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) refreshAction(it.key(), it.value());
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        // The menu's own title is the last part of its key. For "n:A/B" this gives "B"; for a
        // top-level "n:A" the '/' step leaves "n:A" and the ':' step gives "A".
        const QString last = it.key().section(u'/', -1).section(u':', -1);
        it.value()->menuAction()->setVisible(!m_view.hiddenMenus.contains(last));
    }
    // Runs synchronously, so the sub-menus match the new states before returning.
    refreshSubmenus();
}

namespace {
// Whether a menu offers anything: an enabled, visible item of its own or of a sub-menu.
bool offersSomething(const QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        // Hidden items and separators never count, even when enabled.
        if (a->isSeparator() || !a->isVisible()) continue;
        if (QMenu* sub = a->menu()) {
            // Recurses into sub-menus, so a sub-menu that only holds closed items makes its parent
            // offer nothing too.
            if (offersSomething(sub)) return true;
        } else if (a->isEnabled()) {
            return true;
        }
    }
    return false;
}
} // namespace

void TFrmMain::refreshSubmenus()
{
    // Cleared first, so a change made during or after this pass schedules a new refresh.
    m_submenusPending = false;
    // A sub-menu whose items are all closed is closed itself.
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it)
        if (it.key().contains(u'/') || !it.key().startsWith(QString::number(int(Bar::MainMenu)) + u':'))
            it.value()->menuAction()->setEnabled(offersSomething(it.value()));
}

void TFrmMain::scheduleSubmenuRefresh()
{
    // Many actions can change in one pass, for example in updateCommandStates. This collapses them
    // into a single refresh on the next event-loop turn.
    if (m_submenusPending) return;
    m_submenusPending = true;
    QTimer::singleShot(0, this, &TFrmMain::refreshSubmenus);
}

void TFrmMain::applyauths(bool reload)
{
    // With reload true, the permissions are read again rather than reused, then every command
    // state is recomputed.
    session::readauths(m_dm, reload);
    updateCommandStates();
}

bool TFrmMain::isProfileA() const
{
    // An empty host is never profile A, and the settings file is not read in that case.
    if (m_dm.AepHost.isEmpty()) return false;
    // The install settings are read from the program directory on every call.
    const InstallSettings install = readInstallSettings(m_dm.programDir());
    return m_dm.AepHost == install.profileA.aepHost;
}

// ------------------------------------------------------------------ menus and bars

QMenu* TFrmMain::ensureMenu(Bar bar, const QString& path)
{
    // An empty path means the bar's pop-up itself. For the main menu this is null, and createMenus
    // then skips the placement.
    if (path.isEmpty()) return m_popups.value(int(bar));
    const QString key = menuKey(bar, path);
    // Each path is built once and reused by later placements.
    if (QMenu* m = m_menus.value(key)) return m;
    const qsizetype slash = path.lastIndexOf(u'/');
    // The text after the last '/' is the menu title. With no slash, mid(0) gives the whole path.
    const QString title = path.mid(slash + 1);
    QMenu* menu = nullptr;
    if (slash < 0) {
        if (bar == Bar::MainMenu) {
            menu = menuBar()->addMenu(title);
        } else {
            menu = m_popups.value(int(bar))->addMenu(title);
        }
    } else {
        // Creates parents first, recursively. "A/B/C" makes "A", then "A/B", then "A/B/C", each
        // stored under its own key.
        menu = ensureMenu(bar, path.left(slash))->addMenu(title);
    }
    // The object name uses only the title, so two menus with the same title in different places
    // share an object name.
    menu->setObjectName(u"menu_"_s + title);
    menu->setToolTipsVisible(true);
    m_menus.insert(key, menu);
    return menu;
}

void TFrmMain::createMenus()
{
    // The three pop-ups exist before any placement, because ensureMenu adds their top menus to
    // them.
    for (Bar bar : {Bar::CustomerPopup, Bar::HubMeterPopup, Bar::HubListPopup}) {
        auto* popup = new QMenu(this);
        popup->setToolTipsVisible(true);
        m_popups.insert(int(bar), popup);
    }
    for (Bar bar : {Bar::MainMenu, Bar::CustomerPopup, Bar::HubMeterPopup, Bar::HubListPopup}) {
        for (const mainwindow::Placement& p : mainwindow::layout(bar)) {
            const QString path = p.path.toString();
            QMenu* target = ensureMenu(bar, path);
            // Skips placements with an empty path under the main menu, which has no pop-up entry.
            if (!target) continue;
            // Fixed items (the view modes, detail display, locate focus) are matched first. Any
            // other item is taken as a command name, and unknown names are ignored.
            if (p.item == mainwindow::kSeparator) target->addSeparator();
            else if (p.item == mainwindow::kItemIconMode) target->addAction(m_iconMode);
            else if (p.item == mainwindow::kItemReportMode) target->addAction(m_reportMode);
            else if (p.item == mainwindow::kItemDetailDisplay) target->addAction(m_detailDisplay);
            else if (p.item == mainwindow::kItemFocusLocate) target->addAction(m_focusLocate);
            else if (QAction* a = action(p.item)) target->addAction(a);
        }
    }
}

QMenu* TFrmMain::popupMenu(Bar bar) const
{
    return m_popups.value(int(bar));
}

QMenu* TFrmMain::menu(Bar bar, const QString& path) const
{
    return m_menus.value(menuKey(bar, path));
}

// Builds a new menu on each request, because items depend on the currently selected tree node. The
// caller owns the result, and other bars get null.
QMenu* TFrmMain::buildTreePopup(Bar bar, QWidget* parent) const
{
    bool hasNode = false;
    int level = -1;
    qint64 data = 0;
    if (bar == Bar::AreaTreePopup && m_areaTree) {
        const mainwindow::AreaTarget t = m_areaTree->currentTarget();
        level = t.level;
        // A negative level means no node is selected. The rules then see hasNode false.
        hasNode = level >= 0;
        // At area level 2 the rule data is the house id; at any other level it is the building id.
        data = level == 2 ? t.houseId : t.buildingId;
    } else if (bar == Bar::HubTreePopup && m_hubTree) {
        level = m_hubTree->currentLevel();
        hasNode = level >= 0;
        data = m_hubTree->currentId();
    } else {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    for (const mainwindow::Placement& p : mainwindow::layout(bar)) {
        if (p.item == mainwindow::kSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = action(p.item);
        // Hidden commands are left out of the menu entirely, rather than shown disabled.
        if (!a || !a->isVisible()) continue;
        // Each placement's rule decides from the node, its level and its id whether the item
        // belongs in this menu.
        if (!mainwindow::nodeRuleAllows(p.rule, hasNode, level, data)) continue;
        menu->addAction(a);
    }
    return menu;
}

void TFrmMain::createToolBar()
{
    m_toolBar = addToolBar(u"工具栏"_s);
    m_toolBar->setObjectName(u"ToolBar"_s);
    m_toolBar->setMovable(false);
    // Text under the icon. Commands with no style icon show text only.
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    // Only separators and known command names are placed. Fixed items such as the view modes are
    // not handled here.
    for (const mainwindow::Placement& p : mainwindow::layout(Bar::ToolBar)) {
        if (p.item == mainwindow::kSeparator) m_toolBar->addSeparator();
        else if (QAction* a = action(p.item)) m_toolBar->addAction(a);
    }
}

// ------------------------------------------------------------------ pages and lists

QTreeView* TFrmMain::createListView(ListSlot slot, const QString& objectName)
{
    // Each list's column table and the key of its layout in titledisplay.cfg
    // (none: the table's own layout).
    static const std::pair<const shell::ColumnTable& (*)(), QStringView> kLists[] = {
        {&shell::customerColumns, shell::layoutkey::customer},     // Customers
        {&shell::hubColumns, shell::layoutkey::hubs},              // HubList
        {&shell::meterColumns, shell::layoutkey::hubMeters},       // HubMeters
        {&shell::meterColumns, shell::layoutkey::collectorMeters}, // CollectorMeters
        {&shell::readingLogColumns, shell::layoutkey::readingLog}, // DayLogs
        {&shell::dayColumns, {}},                                  // DayStats
    };
    auto* d = new ListData;
    d->slot = slot;
    // The table row is chosen by int(slot), so its rows must follow the ListSlot order.
    d->table = &kLists[int(slot)].first();
    // An empty key (the day statistics) means buildListColumns uses the table's default layout and
    // saveLayouts skips the list.
    d->key = kLists[int(slot)].second.toString();
    // The host wraps the view so installList can hide the view and put another widget in the same
    // place.
    d->host = new QWidget(this);
    auto* l = new QVBoxLayout(d->host);
    l->setContentsMargins(0, 0, 0, 0);
    d->view = new QTreeView(d->host);
    d->view->setObjectName(objectName);
    d->view->setRootIsDecorated(false);
    d->view->setUniformRowHeights(true);
    d->view->setAlternatingRowColors(true);
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->view->setSortingEnabled(true);
    // Columns cannot be dragged into a new order, so section i always matches tag i when widths
    // are saved.
    d->view->header()->setSectionsMovable(false);
    d->view->header()->setStretchLastSection(false);
    uihelpers::useListTips(d->view);
    d->model = new shell::ColumnTableModel(d->view);
    d->view->setModel(d->model);
    // Rows keep the order they were loaded in until the operator sorts.
    d->view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    l->addWidget(d->view);
    // A second call for the same slot replaces the map entry without deleting the earlier struct.
    m_lists.insert(int(slot), d);
    // Columns are built now, and rebuilt in startSession once the unit mode is known.
    buildListColumns(slot);
    return d->view;
}

TFrmMain::ListData* TFrmMain::listData(ListSlot slot) const
{
    return m_lists.value(int(slot));
}

QTreeView* TFrmMain::listView(ListSlot slot) const
{
    const ListData* d = listData(slot);
    return d ? d->view : nullptr;
}

shell::ColumnTableModel* TFrmMain::listModel(ListSlot slot) const
{
    const ListData* d = listData(slot);
    return d ? d->model : nullptr;
}

void TFrmMain::installList(ListSlot slot, QWidget* widget)
{
    ListData* d = listData(slot);
    if (!d || !widget) return;
    // The model and view stay alive. Only the view is hidden.
    d->view->hide();
    d->replaced = true;
    // The widget is reparented into the host, so it is destroyed with the window.
    widget->setParent(d->host);
    d->host->layout()->addWidget(widget);
    widget->show();
}

void TFrmMain::buildListColumns(ListSlot slot)
{
    ListData* d = listData(slot);
    if (!d) return;
    // A saved layout is used where the list has a key; otherwise the table's own layout.
    const shell::ColumnLayout layout = d->key.isEmpty()
                                           ? shell::defaultLayout(*d->table)
                                           : shell::TitleDisplay::inDirectory(m_dm.programDir()).load(*d->table, d->key);
    // litreMode changes the reading column titles, so this must be re-run when the unit setting
    // changes.
    d->model->setColumns(*d->table, layout.tags, litreMode());
    // Widths are applied by position. Section i gets widths[i] for i below layout.size().
    for (int i = 0; i < layout.size(); ++i) d->view->header()->resizeSection(i, layout.widths[size_t(i)]);
}

void TFrmMain::saveLayouts()
{
    shell::TitleDisplay file = shell::TitleDisplay::inDirectory(m_dm.programDir());
    // Only these four lists are written. Lists without a key, or replaced by another widget, are
    // skipped.
    for (ListSlot slot : {ListSlot::Customers, ListSlot::HubMeters, ListSlot::HubList, ListSlot::CollectorMeters}) {
        const ListData* d = listData(slot);
        // A list that brought its own widget saves its own layout.
        if (!d || d->key.isEmpty() || d->replaced) continue;
        shell::ColumnLayout layout;
        layout.tags = d->model->tags();
        // Reads the live header widths in tag order. The tags come from the model, not from the
        // file.
        for (int i = 0; i < int(layout.tags.size()); ++i) layout.widths.push_back(d->view->header()->sectionSize(i));
        // A failed save is logged at level 2, and the loop goes on with the other lists.
        if (!file.saveWidths(d->key, layout)) m_dm.mylog(2, u"titledisplay.cfg: "_s + file.errorString());
    }
}

QWidget* TFrmMain::createAreaPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(u"TabVillage"_s);

    // Left: locate bar over the area tree (whose quick-check buttons sit below it).
    auto* left = new QWidget(page);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(3);
    auto* locate = new QHBoxLayout;
    locate->setSpacing(2);
    m_locateType = new QComboBox(left);
    m_locateType->setObjectName(u"CmbLocateType"_s);
    // The order of these entries is the index that startSession restores from glocationtype.
    m_locateType->addItems({u"缴费编号"_s, u"设备地址"_s, u"手机号码"_s, u"基表编号"_s});
    m_locateValue = new QLineEdit(left);
    m_locateValue->setObjectName(u"EdtLocateValue"_s);
    m_locateValue->setClearButtonEnabled(true);
    m_locateButton = new QToolButton(left);
    m_locateButton->setObjectName(u"BtnLocate"_s);
    // The button shares the ActLocate action, so it enables and disables together with the
    // command.
    m_locateButton->setDefaultAction(action(u"ActLocate"));
    m_locateButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_chkReload = new QCheckBox(u"重新加载"_s, left);
    m_chkReload->setObjectName(u"chkReload"_s);
    m_chkReload->setToolTip(u"重新加载"_s);
    locate->addWidget(m_locateType);
    locate->addWidget(m_locateValue, 1);
    locate->addWidget(m_locateButton);
    ll->addLayout(locate);
    ll->addWidget(m_chkReload);
    // Pressing Enter in the locate field runs the same command as the button.
    connect(m_locateValue, &QLineEdit::returnPressed, action(u"ActLocate"), &QAction::trigger);

    m_areaTree = new mainwindow::AreaTreePanel(m_dm, m_notifier, left);
    // The tree asks the window whether a load is in progress before it acts.
    m_areaTree->setBusyCheck([this] { return isLoadBusy(); });
    ll->addWidget(m_areaTree, 1);
    connect(m_areaTree, &mainwindow::AreaTreePanel::contextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is deleted when the lambda returns, after exec finishes. A null or empty menu
        // is never shown.
        std::unique_ptr<QMenu> menu(buildTreePopup(Bar::AreaTreePopup, this));
        if (menu && !menu->isEmpty()) menu->exec(pos);
    });
    connect(action(u"ActRefreshbuild"), &QAction::triggered, m_areaTree, &mainwindow::AreaTreePanel::reload);
    // Marks the refresh command as handled here, so no outside handler is needed for it to be
    // open.
    m_handled.insert(u"ActRefreshbuild"_s);

    // Right: the customer list over the detail pages.
    m_customerSplit = new QSplitter(Qt::Vertical, page);
    m_customerSplit->setObjectName(u"SplitCustomer"_s);
    createListView(ListSlot::Customers, u"LVCustomer"_s);
    // The list's host is added to the splitter, not its view, so a widget placed by installList
    // appears in the same spot.
    m_customerSplit->addWidget(listData(ListSlot::Customers)->host);
    m_details = new QTabWidget(m_customerSplit);
    m_details->setObjectName(u"PageDetail"_s);
    m_details->setDocumentMode(true);
    createListView(ListSlot::DayLogs, u"LVLogs"_s);
    createListView(ListSlot::DayStats, u"LVDays"_s);
    m_details->addTab(listData(ListSlot::DayLogs)->host, u"日明细"_s);
    m_details->addTab(listData(ListSlot::DayStats)->host, u"日统计"_s);
    m_customerSplit->addWidget(m_details);
    // The customer list gets three parts of any added height for every one part given to the
    // details.
    m_customerSplit->setStretchFactor(0, 3);
    m_customerSplit->setStretchFactor(1, 1);
    m_customerSplit->setSizes({520, 200});

    QTreeView* customers = listView(ListSlot::Customers);
    customers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(customers, &QWidget::customContextMenuRequested, this, [this, customers](const QPoint& pos) {
        popupMenu(Bar::CustomerPopup)->exec(customers->viewport()->mapToGlobal(pos));
    });
    customers->setDragEnabled(true);
    // Customers dragged onto the area tree move to the area or block dropped on.
    listModel(ListSlot::Customers)->setDragMimeType(QString::fromLatin1(mainwindow::kCustomerIdsMime));
    // The list only starts drags. It never accepts drops.
    customers->setDragDropMode(QAbstractItemView::DragOnly);

    layOutPage(page, u"SplitVillage"_s, left, m_customerSplit);
    return page;
}

QWidget* TFrmMain::createHubPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(u"TabHub"_s);
    m_hubTree = new mainwindow::HubTreePanel(m_dm, m_notifier, page);
    m_hubTree->setBusyCheck([this] { return isLoadBusy(); });
    connect(m_hubTree, &mainwindow::HubTreePanel::contextMenuRequested, this, [this](const QPoint& pos) {
        std::unique_ptr<QMenu> menu(buildTreePopup(Bar::HubTreePopup, this));
        if (menu && !menu->isEmpty()) menu->exec(pos);
    });
    connect(action(u"ActRefreshHub"), &QAction::triggered, m_hubTree, &mainwindow::HubTreePanel::reload);
    m_handled.insert(u"ActRefreshHub"_s);

    // One list at a time, by the level of the selected node.
    m_hubLists = new QStackedWidget(page);
    m_hubLists->setObjectName(u"PageHubLists"_s);
    createListView(ListSlot::HubList, u"LVJZQ"_s);
    createListView(ListSlot::HubMeters, u"LVWaterMeter"_s);
    createListView(ListSlot::CollectorMeters, u"LVCollectorWMList"_s);
    // Insertion order sets the page index: 0 hub list, 1 hub meters, 2 collector meters.
    m_hubLists->addWidget(listData(ListSlot::HubList)->host);
    m_hubLists->addWidget(listData(ListSlot::HubMeters)->host);
    m_hubLists->addWidget(listData(ListSlot::CollectorMeters)->host);
    connect(m_hubTree, &mainwindow::HubTreePanel::hubActivated, this, [this](int level, qint64) {
        // The node level is used directly as the page index. Levels outside 0–2 leave the current
        // list showing.
        if (level >= 0 && level < m_hubLists->count()) m_hubLists->setCurrentIndex(level);
    });

    // Collector meters get no pop-up. Only hub meters and the hub list have one.
    auto attachPopup = [this](QTreeView* view, Bar bar) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, bar](const QPoint& pos) {
            // The position is in viewport coordinates, so it is mapped to global before the pop-up
            // opens.
            popupMenu(bar)->exec(view->viewport()->mapToGlobal(pos));
        });
    };
    attachPopup(listView(ListSlot::HubMeters), Bar::HubMeterPopup);
    attachPopup(listView(ListSlot::HubList), Bar::HubListPopup);

    layOutPage(page, u"SplitHub"_s, m_hubTree, m_hubLists);
    return page;
}

void TFrmMain::createPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"PageControl"_s);
    // Tabs are added in the order that the AreaPage, HubPage and MasterPage indices used below
    // refer to.
    m_pages->addTab(createAreaPage(), u"小区"_s);
    m_pages->addTab(createHubPage(), u"集中器"_s);

    m_masterPage = new mainwindow::MasterMeterPage(m_dm, m_notifier, m_pages);
    // The page's own actions are the commands of the same names.
    for (QAction* a : m_masterPage->commandActions()) {
        const QString name = a->objectName();
        if (QAction* mine = m_actions.value(name)) {
            // From now on action(name) returns the page's action. It inherits the tag and joins
            // the existing gate group.
            m_actions.insert(name, a);
            a->setProperty("tag", mine->property("tag"));
            a->setStatusTip(a->text());
            delete mine;
            m_gates.value(name)->addAction(a);
        }
        // Every page action counts as handled, even one with no matching command.
        m_handled.insert(name);
    }
    connect(m_masterPage, &mainwindow::MasterMeterPage::syncRequested, this,
            [this] { m_masterPage->syncFrom(*listModel(ListSlot::Customers)); });
    auto* masterHost = new QWidget(m_pages);
    auto* ml = new QVBoxLayout(masterHost);
    ml->setContentsMargins(4, 4, 4, 4);
    ml->addWidget(m_masterPage);
    m_pages->addTab(masterHost, u"总表"_s);

    m_pages->setTabIcon(AreaPage, style()->standardIcon(QStyle::SP_DirHomeIcon));
    m_pages->setTabIcon(HubPage, style()->standardIcon(QStyle::SP_DriveNetIcon));
    m_pages->setTabIcon(MasterPage, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Any page switch returns to report mode before pageChanged is emitted.
        setReportMode();
        Q_EMIT pageChanged(index);
    });
    setCentralWidget(m_pages);
}

void TFrmMain::setReportMode()
{
    // Already in report mode: nothing is emitted, so listeners only see real changes.
    if (m_reportMode->isChecked()) return;
    m_reportMode->setChecked(true);
    // Checking programmatically does not fire the group's triggered signal, so the change is
    // announced here.
    Q_EMIT viewModeChanged(false);
}

bool TFrmMain::isIconMode() const
{
    return m_iconMode->isChecked();
}

bool TFrmMain::detailVisible() const
{
    return m_detailDisplay->isChecked();
}

// ------------------------------------------------------------------ status bar

void TFrmMain::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"StatusBar"_s);
    // Panels 0–2 have fixed minimum widths. The width 0 of panel 3 makes it stretch over the rest
    // of the bar.
    const int widths[4] = {200, 260, 300, 0};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(u"StatusPanel%1"_s.arg(i));
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0) m_panels[i]->setMinimumWidth(widths[i]);
        // A stretch of 1 for the last panel, 0 for the others.
        bar->addWidget(m_panels[i], widths[i] > 0 ? 0 : 1);
    }
    m_exceptLabel = new QLabel(bar);
    m_exceptLabel->setObjectName(u"mlabelexcept"_s);
    m_exceptLabel->setTextFormat(Qt::PlainText);
    m_exceptLabel->setStyleSheet(u"color: #c0392b; font-weight: bold; padding: 0 8px;"_s);
    m_exceptLabel->setToolTip(Str::action(u"Actmanualexceptlog"));
    // Watched by eventFilter for the double click.
    m_exceptLabel->installEventFilter(this);
    bar->addPermanentWidget(m_exceptLabel);
    // The label text follows the data module. An empty text means there is nothing to open.
    connect(&m_dm, &TDM_TWO::exceptLabelChanged, m_exceptLabel, &QLabel::setText);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the count of unhandled exceptions opens their list.
    if (watched == m_exceptLabel && event->type() == QEvent::MouseButtonDblClick) {
        QAction* a = action(u"Actmanualexceptlog");
        // Runs only if the command is enabled and the label shows a count.
        if (a && a->isEnabled() && !m_exceptLabel->text().isEmpty()) a->trigger();
        // A double click on the label is consumed even when nothing is opened. Every other event
        // passes on.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::setStatusText(int panel, const QString& text)
{
    // Panel numbers outside 0–3 are ignored.
    if (panel >= 0 && panel < 4) m_panels[panel]->setText(text);
}

QString TFrmMain::statusText(int panel) const
{
    // Panel numbers outside 0–3 give an empty string.
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

// ------------------------------------------------------------------ selection

void TFrmMain::setSelectionSource(std::function<mainwindow::CustomerSelection()> source)
{
    // Replaces the built-in rule below. An empty function restores it.
    m_selection = std::move(source);
}

mainwindow::CustomerSelection TFrmMain::customerSelection() const
{
    if (m_selection) return m_selection();
    // Until the customer list brings its own rule: the highlighted row.
    const QTreeView* view = listView(ListSlot::Customers);
    const QModelIndex current = view->currentIndex();
    // The current row counts only when it is also selected. A current but unselected row gives -1,
    // meaning nothing highlighted.
    const bool selected = current.isValid() && view->selectionModel()->isRowSelected(current.row(), {});
    return mainwindow::selectionOf(*listModel(ListSlot::Customers), false, selected ? current.row() : -1);
}

QList<qint64> TFrmMain::chosenCustomers() const
{
    // Turns the selection into ids. The notifier receives whatever message the helper gives when
    // nothing is chosen.
    return mainwindow::chosenCustomers(customerSelection(), m_notifier);
}

void TFrmMain::untickCustomers(const QList<qint64>& ids)
{
    // Does nothing before the customer list exists.
    if (shell::ColumnTableModel* m = listModel(ListSlot::Customers)) mainwindow::untickCustomers(*m, ids);
}

mainwindow::CustomerSelection TFrmMain::pickCustomersByQuery()
{
    mainwindow::TFrmQuery dlg(m_dm, m_notifier, this);
    // When set, m_queryRunner runs the dialog in place of exec, and its result is checked the same
    // way.
    const int result = m_queryRunner ? m_queryRunner(dlg) : dlg.exec();
    // The window itself refuses "确定" without a chosen customer, so an
    // accepted window always hands back at least one id.
    if (result != QDialog::Accepted) return {};
    return dlg.acceptedSelection();
}

// ------------------------------------------------------------------ session

bool TFrmMain::litreMode() const
{
    // Derived from the unit setting in the data module, which is valid only after the session has
    // loaded it.
    return session::litreMode(m_dm.guints);
}

void TFrmMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The session starts on the first show only. Later shows, for example after minimising, do
    // nothing.
    if (!m_sessionStarted) startSession();
}

void TFrmMain::startSession()
{
    // Set first, so that toggles and writes made from here on count as in-session.
    m_sessionStarted = true;

    const bool detail = m_dm.gdetaildisplay;
    {
        // Without the blocker, the toggle handler would write the same value back to the settings
        // and emit detailDisplayChanged.
        const QSignalBlocker block(m_detailDisplay);
        m_detailDisplay->setChecked(detail);
    }
    m_details->setVisible(detail);
    QGuiApplication::setApplicationDisplayName(m_dm.gsystemtitle);
    // The stored locate type is clamped to the combo's range, so a value of 7 selects the last
    // entry (3).
    m_locateType->setCurrentIndex(std::clamp(m_dm.glocationtype, 0, m_locateType->count() - 1));
    setStatusText(OperatorPanel, u"当前用户是："_s + u":"_s + m_dm.globalusername);

    // Permissions and company info must be loaded before updateCommandStates and the caption that
    // depend on them.
    session::readauths(m_dm, false);
    m_company = session::loadcompanyinfo(m_dm);
    setWindowTitle(session::mainCaption(m_dm.gsystemtitle, m_dm.gistitlecompany, m_company));
    updateCommandStates();

    // Unit mode decides the reading titles, so the columns are built now.
    for (ListSlot slot : {ListSlot::Customers, ListSlot::DayLogs, ListSlot::DayStats, ListSlot::HubList,
                          ListSlot::HubMeters, ListSlot::CollectorMeters})
        buildListColumns(slot);
    // The trees load only after the columns are built, so any rows they bring fill lists that
    // already have their final columns.
    m_areaTree->load();
    m_hubTree->load();

    m_dm.displayNoDealedExceptcount();

    // A font size of 0 or less keeps the default font.
    if (m_dm.gfontsize > 0) {
        QFont f = font();
        f.setPointSize(m_dm.gfontsize);
        setFont(f);
    }
    Q_EMIT sessionReady();
}

// ------------------------------------------------------------------ closing

void TFrmMain::closeEvent(QCloseEvent* e)
{
    // A second close after confirmation, for example from a handler of exitConfirmed, is accepted
    // without asking again.
    if (m_exitConfirmed) {
        e->accept();
        return;
    }
    // Running loads are stopped before the question, even if the operator then cancels.
    if (m_stopLoads) m_stopLoads();
    if (!m_notifier.ask(u"确定要退出系统吗？"_s)) {
        e->ignore();
        return;
    }
    m_exitConfirmed = true;
    // The exit is logged only when a session was started.
    if (m_sessionStarted) m_dm.operatelog(999, u"退出"_s);
    // Layouts are saved before the extra savers and before exitConfirmed, while the lists still
    // exist.
    saveLayouts();
    for (const auto& saver : m_closeSavers) saver();
    e->accept();
    Q_EMIT exitConfirmed();
}
