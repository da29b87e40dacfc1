#pragma once
// The card commands of the main window: "充值写卡", the partner system's
// money card, "读卡", "系统开户" with its opening card, the hidden account
// cards, the NFC window, the Bluetooth writer and the serial settings. The
// main window's link events reach the card writer here: 178 goes to the
// card processing, 161 and 177 to a card window in front.
#include <QObject>
#include <QPointer>

class TFrmMain;
class TFrmNFCOp;
class TFrmBtWriteCard;
class TFrmCommCfg;
namespace billing {
class BillingWindows;
}
namespace mainwindow {
class CommReactions;
}

namespace devices {

class CardWriter;

class CardCommands : public QObject
{
    Q_OBJECT
public:
    CardCommands(TFrmMain& main, billing::BillingWindows& billing, mainwindow::CommReactions& reactions);

    CardWriter& writer() const { return *m_writer; }
    TFrmNFCOp* nfcDialog();
    TFrmBtWriteCard* btDialog();
    TFrmCommCfg* commDialog();

    void actWriteCard();
    void actWriteMoney();
    void actReadCard();
    void actAccount(bool withCredit);
    void actNFCOp(bool functionCard);
    void actWriteBtCard();
    void actCommCfg();

private:
    // The selected customer of single mode, or 0 after "未选择用户".
    int selectedCustomer() const;
    TFrmMain& m_main;
    billing::BillingWindows& m_billing;
    CardWriter* m_writer;
    QPointer<TFrmNFCOp> m_nfc;
    QPointer<TFrmBtWriteCard> m_bt;
    QPointer<TFrmCommCfg> m_comm;
};

// Connects the card commands; the billing windows and the link's reactions
// exist already (they are installed first).
CardCommands* installCardCommands(TFrmMain& main, billing::BillingWindows& billing,
                                  mainwindow::CommReactions& reactions);

} // namespace devices
