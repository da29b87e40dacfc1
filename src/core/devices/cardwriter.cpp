/*
 * Turns the main window's card actions into blocks sent over the session's serial link, and
 * handles the 24-byte answer that comes back. Each action sets misreadcard before it sends, and
 * processCard uses that flag to tell a write acknowledgement from a card read back. A card read
 * back has its meter state stored and then opens the account window. An amount entered there is
 * charged, and a new user card for the same customer follows.
 */
#include "devices/cardwriter.h"

#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/money.h"
#include "devices/cards.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/seriallink.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace devices {

using namespace cards;

CardWriter::CardWriter(TDM_TWO& dm, Notifier& n, QObject* parent) : QObject(parent), m_dm(dm), m_n(n)
{
    setObjectName(u"CardWriter"_s);
}

int CardWriter::SendCardBlock(const QByteArray& block)
{
    // The block builders return an empty block when the customer or its address cannot be used, so
    // this gives the parameter-error message and the port is not touched.
    if (block.isEmpty()) {
        m_n.showmsg(badCustomerText());
        return -1;
    }
    // One exchange at a time: whatever the port was doing ends here.
    SerialLink& link = m_dm.comm();
    // The call with false comes before the real open, so a port left open by an earlier exchange
    // is shut first; only the second call's result decides whether sending goes on.
    link.OpenComm(m_dm.gcardwritems, false);
    if (link.OpenComm(m_dm.gcardwritems, true) != 0) {
        m_n.showmsg(portBusyText());
        return -1;
    }
    if (link.comSendData(block) != 0) return -1; // the link reports the failure (161)
    m_n.shownotice(sentWaitingText(), m_dm.gcardbusyms, true);
    return 0;
}

void CardWriter::writeUserCard(int customerId)
{
    misreadcard = false;
    if (!m_n.ask(connectQuestion())) return;
    SendCardBlock(GetCmdString(m_dm, customerId));
}

void CardWriter::writeMoneyCard(int customerId)
{
    misreadcard = false;
    if (!m_n.ask(connectQuestion())) return;
    const std::optional<QByteArray> block = BuildMoneyCardBlock(m_dm, m_n, customerId);
    // No block means the builder has already told the operator why, so nothing more is shown here.
    if (block) SendCardBlock(*block);
}

void CardWriter::readCard()
{
    misreadcard = true;
    if (!readRequestAddress(m_dm)) {
        m_n.showmsg(u"读卡地址设置无效：install.cfg [nfc] ReadRequestAddress 应为12位十六进制数！"_s);
        return;
    }
    SendCardBlock(GetCmdString(m_dm, 0));
}

void CardWriter::writeAccountCard(int customerId, bool withCredit, bool ask)
{
    misreadcard = false;
    if (ask && !m_n.ask(connectQuestion())) return;
    SendCardBlock(GetCmdStringAccount(m_dm, withCredit ? 1 : 0, customerId));
}

void CardWriter::sendBlock(const QByteArray& block)
{
    misreadcard = false;
    SendCardBlock(block);
}

void CardWriter::processCard(const QByteArray& payload)
{
    if (payload.size() != kBlockSize) return;
    // A first byte of 0 is the writer's failure; the link reports it (162).
    if (quint8(payload[0]) == 0) return;
    if (!misreadcard) {
        m_n.shownotice({}, 0, false);
        m_n.showmsg(doneText());
        return;
    }
    const QString address = addressText(*cardAddressOf(payload));
    if (const auto state = parseStateCard(payload)) {
        const StoreResult stored = storeStateCard(m_dm, *state);
        // Failed still goes on to the account window after its warning; only NotOurs stops the
        // read here.
        if (stored != StoreResult::Stored) {
            m_n.shownotice({}, 0, false);
            m_n.showwarning(storeMessage(stored, address));
            if (stored == StoreResult::NotOurs) return;
        }
    }
    m_n.shownotice({}, 0, false);
    if (!m_accountWindow) return;
    const bool mayCharge = m_dm.getauths(billing::kChargeRight);
    const std::optional<QString> amount = m_accountWindow(address, mayCharge);
    if (!amount) return;
    const int id = customerIdByAddress(m_dm, address);
    // This covers both an address with no customer (0) and a failed query (below 0).
    if (id <= 0) {
        m_n.showmsg(Str::text(Str::DbError));
        return;
    }
    const QString a = amount->trimmed();
    // An empty or "0" amount charges nothing, but the customer's row is still refreshed through
    // the signal.
    if (!a.isEmpty() && a != u"0") chargeFromCard(id, a);
    Q_EMIT customerChanged(id);
}

void CardWriter::chargeFromCard(int customerId, const QString& amountText)
{
    // The read actions need no right of their own; money does.
    if (!m_dm.getauths(billing::kChargeRight)) {
        m_n.showmsg(billing::noChargeRightText());
        return;
    }
    const billing::AmountCheck a = billing::checkAmount(amountText, true);
    if (!a.ok()) {
        m_n.showmsg(billing::amountMessage(a.error));
        return;
    }
    if (!billing::confirmLargeAmount(m_dm, m_n, a.amount)) return;
    if (!billing::chargeCustomer(m_dm, m_n, customerId, a.amount, billing::kPayStyleSecondOther).ok()) return;
    // writeUserCard clears misreadcard and asks the connect question again, so the card that comes
    // back next is treated as the writer's answer to this write.
    writeUserCard(customerId);
}

} // namespace devices
