#pragma once
// Customer accounts: the customer dialog's data and rules, payment numbers,
// saving through UPDATE_CUSTOMER, deletion, clearing the payment number,
// and the card-system account opening.
#include "billing/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TDM_TWO;
class Notifier;

namespace billing {

struct IdName
{
    int id = 0;
    QString name;
    bool flag = false; // in_using of a price group
};

// Price groups (with their default flag), areas, and the blocks of an area.
// `ok` false when the query failed.
QList<IdName> loadPriceGroups(TDM_TWO& dm, bool* ok = nullptr);
QList<IdName> loadAreas(TDM_TWO& dm, bool* ok = nullptr);
QList<IdName> loadBlocks(TDM_TWO& dm, int areaId, bool* ok = nullptr);
// The last group whose default flag is set; -1 when none.
int defaultGroupIndex(const QList<IdName>& groups);

QStringList paymentKindTexts(); // "后付费用户" … "预付费用户四"
QStringList otherTypeTexts();   // "无", "集中开票标示"

// What the customer dialog shows and edits.
struct CustomerForm
{
    int id = 0;
    QString name, mobile, phone, chargeId, meterAddress, cardNumber, address;
    QString meterReaderNo, installPosition, memo;
    QDateTime buildTime, insertTime;
    QString flowLimitAlarm = QStringLiteral("0");
    QString persons = QStringLiteral("1");
    int paymentKind = 0;    // 0..4
    int otherType = 0;      // 0..1
    int priceGroupId = -1;  // -1 none selected, 0 "缺省"
    int areaId = -1;        // -1 none selected
    int blockId = -1;
    // Meter data, shown only.
    QString ton, caliber, battery, basetableId, nodeUpdateTime;
    int hasSwitch = 0, switchStatus = 0;
};

// The customer row from the operator's customer view, by id or (account
// dialog in view mode) by meter address. No value when it cannot be read.
std::optional<CustomerForm> loadCustomerForm(TDM_TWO& dm, const QString& view, int id);
std::optional<CustomerForm> loadCustomerFormByAddress(TDM_TWO& dm, const QString& view, const QString& address);

// ---- payment numbers

// The next payment number after the company's last one (empty when none).
QString proposePaymentNumber(TDM_TWO& dm);
// Writes `number` as the company's last payment number.
bool savePaymentNumberAsLast(TDM_TWO& dm, const QString& number);

// ---- checks (each shows its message; true when it passes)

// Mode 1 of the customer dialog: not empty, hexadecimal, and the address of
// a meter row without an account. A failing query leaves the decision to
// UPDATE_CUSTOMER. `sayValid`: show "<address>此地址合法" when it passes.
bool checkMeterAddress(TDM_TWO& dm, Notifier& n, const QString& address, bool sayValid = false);
// Not empty, and no other account (`ownId` excluded) has it; a failing
// query counts as taken.
bool checkPaymentNumber(TDM_TWO& dm, Notifier& n, const QString& number, int ownId);

// other type × 100 + payment kind (101: collective invoice, prepaid).
inline int paymentType3(int paymentKind, int otherType) { return otherType * 100 + paymentKind; }

// Saves the customer dialog (mode 1 new: id 0, found by address): checks,
// UPDATE_CUSTOMER, then the last payment number when `saveAsLast`. Shows
// "保存成功！" or why not. The customer id on success.
std::optional<int> saveCustomer(TDM_TWO& dm, Notifier& n, const CustomerForm& f, bool isNew, bool saveAsLast);

// ---- removing and clearing

struct CustomerRef
{
    int id = 0;
    QString caption;
};

struct BatchOutcome
{
    QList<int> doneIds;        // customers handled
    QStringList failedCaptions; // in the order met
    bool stopped = false;      // the connection failed and the rest was not tried
};

// "删除用户": asks, then removes each customer through return_vendor_meter,
// from the last to the first; a call that fails with the connection stops
// the run. The closing message counts every failure and names the first.
BatchOutcome deleteCustomers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& customers, bool multi);

// The walk of deleteCustomers with reserve1 (1 delete the account, 0 return
// the meter to the vendor) and the texts of the operation.
struct RemoveTexts
{
    QString askSingle, askMulti, succeeded, failed;
    QString doneCount; // "；已删除 %1 个用户。"
};
BatchOutcome removeCustomers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& customers, bool multi,
                             int reserve1, const RemoveTexts& texts);

// "清除缴费编号": asks, then frees each customer's meter row; the old number
// is kept in basetable_id after a '-'. Stops at the first failure.
BatchOutcome clearPaymentNumbers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& customers, bool multi);

// ---- card-system account opening

// The proposed address of a new card-system meter: "1" + the company id in
// four digits + seven decimal digits, one above the highest such address in
// use. Addresses of the range whose hexadecimal form has letters are
// skipped. Empty (with a message) when the query fails or the range is full.
QString proposeCardMeterAddress(TDM_TWO& dm, Notifier& n);

// Creates the device and the meter row and binds the account, all in one
// transaction: a failure leaves nothing behind. `amountText` is checked
// first (a whole number of yuan, 0 for none). The customer id on success.
std::optional<int> openCardAccount(TDM_TWO& dm, Notifier& n, CustomerForm f, const QString& amountText,
                                   bool saveAsLast);

// After the account dialog: tops up the amount (payment style 4) when not 0
// and the operator holds the top-up right, then asks whether to write the card; `writeCard(customerId, withCharge)`
// does that. Without a card writer (no `writeCard`) the operator is told that
// the device was not written instead. Returns the customer id, or 0 when it
// was not found.
// "开户成功，但未连接写卡器，设备未写入！"
QString noCardWriterMessage();

// The permission a top-up needs, whatever command leads to it (the card
// commands themselves need none); without it: "没有充值权限，未充值！".
inline constexpr int kChargeRight = 5;
QString noChargeRightText();

int afterCardAccountOpened(TDM_TWO& dm, Notifier& n, const QString& address, const QString& amountText,
                           const std::function<void(int, bool)>& writeCard = {});

} // namespace billing
