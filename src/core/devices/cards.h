#pragma once
// The database side of card writing: the customer's card data and credit
// total, the blocks built from them (GetCmdString, GetCmdStringAccount,
// BuildMoneyCardBlock), the NFC card sources, and storing the meter state a
// card brings back.
//
// The credit total is cumulative (tons bought x rate + the reading at the
// last settlement - the exchanged readings), so a card written twice never
// carries more water than was paid for.
#include "devices/cardblocks.h"

#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;
struct SerialSettings;
class Notifier;

namespace devices::cards {

// Texts of the card windows.
QString badCustomerText();  // "用户参数错误!"
QString portBusyText();     // "命令不对或命令发送中!"
QString sentWaitingText();  // "命令已发送,等待中"
QString connectQuestion();  // "确认是否接好设备,插好卡"
QString doneText();         // "操作成功"

// What a card of a customer is written from.
struct CardCustomer
{
    int id = 0;
    QString serialNo; // the meter's custom number (the Bluetooth writer's card address when set)
    QString chargeId;
    QString logic; // watermeter_logic
    qint64 creditTotal = 0;
};
// None when the customer (with its meter row) is not found or the query failed.
std::optional<CardCustomer> loadCardCustomer(TDM_TWO& dm, int customerId);
// The credit total from the query's three texts: the product is cut to whole
// meter units. None when a text is not a number or the total does not fit
// 32 bits unsigned.
std::optional<quint32> creditTotal(const QString& sumChargeTimesRate, const QString& monthStart,
                                   const QString& exchanged);

// The installation's read-request address (install.cfg [nfc]
// ReadRequestAddress); none when it is not 12 hexadecimal digits.
std::optional<CardAddress> readRequestAddress(const TDM_TWO& dm);

// The user block of a customer, or for a customer id below 1 the read
// request. Empty when the address has fewer than 12 digits, the customer is
// not found or the total cannot be written.
QByteArray GetCmdString(TDM_TWO& dm, int customerId);
// The account block: opcmd 0 opening only, 1 or more with the credit total.
QByteArray GetCmdStringAccount(TDM_TWO& dm, int opcmd, int customerId);
// The partner system's money card. None, with its own message, when the
// customer has no top-up or no scheme is in force or an amount does not
// fit; an empty block when the customer or its address cannot be used (the
// sender says "用户参数错误!").
std::optional<QByteArray> BuildMoneyCardBlock(TDM_TWO& dm, Notifier& n, int customerId);

// ---- NFC cards

struct NfcCustomer
{
    int id = 0;
    QString name, chargeId, address; // watermeter_logic
    QString purchase;                // sum_charge_tons
};
// The customer of a normal card with its newest top-up; none (with a
// message) when it has none or cannot be read.
std::optional<NfcCustomer> loadNfcCustomer(TDM_TWO& dm, Notifier& n, int customerId);
// The company's function-card number (getnfcvendorno); empty with a message
// when it is not 12 hexadecimal digits.
QString functionCardAddress(const TDM_TWO& dm, Notifier& n);

// ---- a card read back

enum class StoreResult {
    Stored,
    NotOurs, // not a meter of this company: nothing stored
    Failed,  // a statement failed; nothing stored
};
// Stores the state a meter wrote onto the card: its reading, valve, PIN,
// wash time, battery, version and synchronised total into the shared meter
// row and one report row, in one transaction, for a meter of this company only.
StoreResult storeStateCard(TDM_TWO& dm, const StateCard& s);
// "不是本公司的水表，卡中状态未保存！" and friends.
QString storeMessage(StoreResult r, const QString& address);

// The customer whose meter has this address (12 digits); 0 when none, below
// 0 when the query failed.
int customerIdByAddress(TDM_TWO& dm, const QString& address);

// ---- the serial settings window

// The choices of its lists, as tarnmonbase.cfg stores them.
struct SerialChoices
{
    QStringList baudRates, dataBits, stopBits, parities;
};
const SerialChoices& serialChoices();
// The serial ports the system lists, sorted (pseudo-terminals are not among
// them: the window also takes a typed path).
QStringList serialPortNames();
// Stores the five texts into the session and tarnmonbase.cfg; false (with
// a message) when the port name is empty or the file cannot be written.
bool saveSerialSettings(TDM_TWO& dm, Notifier& n, const SerialSettings& s);

} // namespace devices::cards
