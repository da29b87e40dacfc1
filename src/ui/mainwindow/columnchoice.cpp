/*
 * Opens the column chooser for the customer, hub or hub-meter list and rebuilds that list's
 * columns from the saved layout once the operator accepts. A running list load is stopped first
 * when it writes into the list being changed, and always for the customer item. After an accepted
 * chooser, the hub list is also loaded again through the callback given at construction, and the
 * customer list passes its layout on to the master-meter page.
 */
#include "mainwindow/columnchoice.h"

#include "mainwindow/frmmain.h"
#include "mainwindow/listsview.h"
#include "mainwindow/loader.h"
#include "mainwindow/mastermetertree.h"
#include "shell/dmtwo.h"
#include "shell/frmtitleselect.h"
#include "shell/titledisplay.h"

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {
using Slot = TFrmMain::ListSlot;

// Any item other than the two hub items, kCustomerItem among them, maps to the customer list.
Slot slotOf(int item)
{
    switch (item) {
    case ColumnChoice::kHubListItem: return Slot::HubList;
    case ColumnChoice::kHubMeterItem: return Slot::HubMeters;
    default: return Slot::Customers;
    }
}
} // namespace

ColumnChoice::ColumnChoice(TFrmMain& frm, ListLoader& loader, std::function<void()> reloadHubList)
    : QObject(&frm), m_frm(frm), m_loader(loader), m_reloadHubList(std::move(reloadHubList))
{
    setObjectName(u"ColumnChoice"_s);
}

int ColumnChoice::chooseColumns(int item)
{
    const Slot slot = slotOf(item);
    // A load into the list would keep writing rows of the old columns.
    if (item == kCustomerItem || m_loader.target() == m_frm.listModel(slot)) m_loader.stop();

    shell::TitleDisplay file = shell::TitleDisplay::inDirectory(m_frm.dm().programDir());
    TFrmTitleSelect dlg(file, m_frm.notifier(), m_frm.dm().gfontsize, &m_frm);
    dlg.setItem(item);
    dlg.setLitreTitles(m_frm.litreMode());
    // A runner set by tests answers the dialog in place of exec(), and its return value is treated
    // exactly like exec()'s.
    const int result = m_runner ? m_runner(dlg) : dlg.exec();
    // A cancelled chooser leaves the columns as they are. If the loader is still filling after the
    // dialog closes, the columns are not rebuilt either, but the chooser's result is still
    // returned.
    if (result != QDialog::Accepted || m_loader.isFilling()) return result;

    m_frm.buildListColumns(slot);
    if (slot == Slot::Customers) {
        // The related-device list shows the customer list's columns too.
        if (MasterMeterPage* page = m_frm.masterPage()) page->applyLayout();
    } else if (slot == Slot::HubList && m_reloadHubList) {
        m_reloadHubList();
    }
    return result;
}

void ColumnChoice::refreshHubList()
{
    // Only a load into the hub list is stopped; a load into another list keeps running.
    if (m_loader.target() == m_frm.listModel(Slot::HubList)) m_loader.stop();
    m_frm.buildListColumns(Slot::HubList);
    if (m_reloadHubList) m_reloadHubList();
}

ColumnChoice* installColumnChoiceCommands(TFrmMain& frm, MainLists& lists)
{
    // The reload callback activates the hub tree's root (0, 0). It captures `lists` by reference,
    // so `lists` must outlive the returned object, which the main window owns as its parent.
    auto* c = new ColumnChoice(frm, lists.loader(), [&lists] { lists.hubActivated(0, 0); });
    frm.setCommandHandler(u"ActUICFGUser", [c] { c->chooseColumns(ColumnChoice::kCustomerItem); });
    frm.setCommandHandler(u"ActUICFGHub", [c] { c->chooseColumns(ColumnChoice::kHubListItem); });
    frm.setCommandHandler(u"ActUICFGMeter", [c] { c->chooseColumns(ColumnChoice::kHubMeterItem); });
    frm.setCommandHandler(u"ActRefreshLVHub", [c] { c->refreshHubList(); });
    return c;
}

} // namespace mainwindow
