#pragma once
// The card writer's side of the main window: sending a block (SendCardBlock),
// the write and read actions, and what a card that comes back leads to (the
// link's event 178): the meter state stored, the account window, a top-up
// and a new user card. The windows supply the account window; everything
// else is here, so it runs the same without a display.
//
// The reading flag `misreadcard` tells a card that answers a read request
// (set by the read actions) from the writer's answer to a write (cleared by
// the write actions).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class TDM_TWO;
class Notifier;

namespace devices {

class CardWriter : public QObject
{
    Q_OBJECT
public:
    // Sends through the session's link (dm.comm()), with its current settings.
    CardWriter(TDM_TWO& dm, Notifier& n, QObject* parent = nullptr);

    // The account window for the meter a card came from (read only; its
    // amount editable only when `mayCharge`): the amount text on OK, none
    // when it was closed or the meter is not found (it says so itself).
    using AccountWindow = std::function<std::optional<QString>(const QString& address, bool mayCharge)>;
    void setAccountWindow(AccountWindow w) { m_accountWindow = std::move(w); }

    // Empty block: "用户参数错误!". Otherwise the port is closed and opened
    // again with the write time-out ("命令不对或命令发送中!" when it cannot be
    // opened), the block is sent and the busy notice shows. 0 when sent.
    int SendCardBlock(const QByteArray& block);

    // ActWriteCard after its top-up dialog: asks "确认是否接好设备,插好卡",
    // then sends the customer's user block.
    void writeUserCard(int customerId);
    // ActWriteMoney: asks the same, then sends the money card block.
    void writeMoneyCard(int customerId);
    // ActReadCard / ActReadMoney: sets the reading flag and sends the read
    // request without asking.
    void readCard();
    // ActCardSystemAdd's card after its own question, ActAccount and
    // ActAccountCharge (which ask first: `ask`): the account block.
    void writeAccountCard(int customerId, bool withCredit, bool ask);
    // The NFC window's block, without the question.
    void sendBlock(const QByteArray& block);

    // Event 178: the card's 24 bytes.
    void processCard(const QByteArray& payload);

    bool misreadcard = false;

Q_SIGNALS:
    // The customer's row should be read again.
    void customerChanged(int customerId);

private:
    void chargeFromCard(int customerId, const QString& amountText);
    TDM_TWO& m_dm;
    Notifier& m_n;
    AccountWindow m_accountWindow;
};

// "没有充值权限，未充值！"
QString noChargeRightText();

} // namespace devices
