/*
 * Wires the main window's card actions to one CardWriter owned by this object. The constructor
 * routes card frames from the link reactions to the writer. It lets an open Bluetooth card window
 * claim link events, and connects the writer and the billing windows to each other for account
 * dialogs and account cards. Each act method either checks for a single selected customer and
 * calls the writer, or prepares and runs a reused dialog. installCardCommands maps command names
 * to those methods, and ActReadMoney shares the ActReadCard handler.
 */
#include "devices/cardcommands.h"

#include "billing/billingwindows.h"
#include "billing/frmcustomer.h"
#include "devices/cardwriter.h"
#include "devices/frmbtwritecard.h"
#include "devices/frmcommcfg.h"
#include "devices/frmnfcop.h"
#include "mainwindow/commreactions.h"
#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace devices {

CardCommands::CardCommands(TFrmMain& main, billing::BillingWindows& billing, mainwindow::CommReactions& reactions)
    : QObject(&main), m_main(main), m_billing(billing),
      m_writer(new CardWriter(main.dm(), main.notifier(), this))
{
    setObjectName(u"CardCommands"_s);
    connect(&reactions, &mainwindow::CommReactions::cardFrame, m_writer, &CardWriter::processCard);
    // Returns true only when the Bluetooth window exists and takes the event. m_bt is a QPointer,
    // so a deleted window yields false instead of a dangling call.
    reactions.setFrontWindow([this](int event, int detail) { return m_bt && m_bt->takeLinkEvent(event, detail); });
    // The writer asks here for an amount: the account dialog opens in mode 2 for the address. A
    // failed setup or a cancel gives no value; the bool argument is ignored.
    m_writer->setAccountWindow([this](const QString& address, bool) -> std::optional<QString> {
        TFrmAccountInfo* dlg = m_billing.accountDialog();
        if (!dlg->setMode(2, address) || dlg->exec() != QDialog::Accepted) return std::nullopt;
        return dlg->amountText();
    });
    // Billing-side account cards pass false as the last argument, where actAccount passes true.
    m_billing.setAccountCardWriter([w = m_writer](int id, bool withCredit) { w->writeAccountCard(id, withCredit, false); });
}

int CardCommands::selectedCustomer() const
{
    const mainwindow::CustomerSelection sel = m_main.customerSelection();
    // Ticked mode, an empty selection and ids of 0 or less are all refused with the same message.
    // Callers treat the returned 0 as "stop".
    if (sel.multi || sel.isEmpty() || sel.ids.first() <= 0) {
        m_main.notifier().showmsg(Str::text(Str::NoRowSelected));
        return 0;
    }
    return int(sel.ids.first());
}

TFrmNFCOp* CardCommands::nfcDialog()
{
    if (!m_nfc) m_nfc = new TFrmNFCOp(m_main.dm(), m_main.notifier(), &m_main);
    return m_nfc;
}

TFrmBtWriteCard* CardCommands::btDialog()
{
    if (!m_bt) m_bt = new TFrmBtWriteCard(m_main.dm(), m_main.notifier(), &m_main);
    return m_bt;
}

TFrmCommCfg* CardCommands::commDialog()
{
    if (!m_comm) m_comm = new TFrmCommCfg(m_main.dm(), m_main.notifier(), &m_main);
    return m_comm;
}

void CardCommands::actWriteCard()
{
    // The top-up dialog first; the card carries the total whatever it did.
    m_billing.actWriteCard(m_main.customerSelection(), [w = m_writer](int id) { w->writeUserCard(id); });
}

void CardCommands::actWriteMoney()
{
    if (const int id = selectedCustomer()) m_writer->writeMoneyCard(id);
}

void CardCommands::actReadCard() { m_writer->readCard(); }

void CardCommands::actAccount(bool withCredit)
{
    if (const int id = selectedCustomer()) m_writer->writeAccountCard(id, withCredit, true);
}

void CardCommands::actNFCOp(bool functionCard)
{
    int id = 0;
    // Function cards need no customer and id stays 0; normal cards return early when none is
    // selected.
    if (!functionCard && (id = selectedCustomer()) == 0) return;
    TFrmNFCOp* dlg = nfcDialog();
    // A failed prepare aborts. Only an accepted dialog sends its block through the writer.
    if (!(functionCard ? dlg->prepareFunction() : dlg->prepareNormal(id))) return;
    if (dlg->exec() == QDialog::Accepted) m_writer->sendBlock(dlg->block());
}

void CardCommands::actWriteBtCard()
{
    const int id = selectedCustomer();
    if (!id) return;
    TFrmBtWriteCard* dlg = btDialog();
    dlg->prepare(id);
    dlg->exec();
}

void CardCommands::actCommCfg()
{
    TFrmCommCfg* dlg = commDialog();
    dlg->prepare();
    dlg->exec();
}

CardCommands* installCardCommands(TFrmMain& main, billing::BillingWindows& billing,
                                  mainwindow::CommReactions& reactions)
{
    auto* c = new CardCommands(main, billing, reactions);
    // The names are the main window's action names; each lambda calls into `c`, which the main
    // window owns.
    const std::pair<const char16_t*, std::function<void()>> handlers[] = {
        {u"ActWriteCard", [c] { c->actWriteCard(); }},
        {u"ActWriteMoney", [c] { c->actWriteMoney(); }},
        {u"ActReadCard", [c] { c->actReadCard(); }},
        {u"ActReadMoney", [c] { c->actReadCard(); }},
        {u"ActAccount", [c] { c->actAccount(false); }},
        {u"ActAccountCharge", [c] { c->actAccount(true); }},
        {u"ActNFCOp", [c] { c->actNFCOp(false); }},
        {u"ActNFCOpADM", [c] { c->actNFCOp(true); }},
        {u"ActWriteBtCard", [c] { c->actWriteBtCard(); }},
        {u"ActCommCfg", [c] { c->actCommCfg(); }},
    };
    for (const auto& [name, fn] : handlers) main.setCommandHandler(QString::fromUtf16(name), fn);
    return c;
}

} // namespace devices
