#pragma once
// The meter registry: the meter window's address check and saving, the
// warehouse's lists and hand-back, returning customers' meters to the vendor
// and the period-start reading. Every value reaches SQL bound; an address is
// an unsigned 64-bit number of at most 16 hexadecimal digits.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;
class Notifier;

namespace devices {

// ---- meter window (TFrmWaterMeter)

inline constexpr int kMeterAdd = 1;
inline constexpr int kMeterEdit = 2;

// The meter types ("普通", "小区总表", "其他") and valve support texts, index = value.
QStringList meterTypeTexts();
QStringList valveTexts();
inline constexpr int kMeterTypeOther = 2;

struct MeterForm
{
    QString address;    // "水表地址码"
    QString baseNumber; // "基表编号"
    int meterType = 0;
    int hasSwitch = 0;
    QString caliber = QStringLiteral("15");
    QString model;
    QString rate = QStringLiteral("100");
    // read-only fields of an edited customer
    QString name, mobile, chargeId, customerAddress, exchangeSum;
};

// "select * from customer where id = ?" into the form; false when there is no row.
bool loadMeterForm(TDM_TWO& dm, int customerId, MeterForm& f);

// The address check ("检查地址"); on success the address the meter is stored
// under (a 12-character serial is replaced by the 15-digit form of the
// device's address). Failures are told through `n`.
std::optional<QString> checkMeterAddress(TDM_TWO& dm, Notifier& n, const QString& address, int meterType);
// The check as the button runs it: tells the operator either way.
std::optional<QString> checkAddressButton(TDM_TWO& dm, Notifier& n, MeterForm& f);

// "保存": the new customer id (add) or the edited id; nothing when refused or
// failed (told through `n`). In add mode the form's address may be replaced
// by the stored form.
std::optional<int> saveMeter(TDM_TWO& dm, Notifier& n, int state, int customerId, MeterForm& f);

// ---- warehouse (TFrmWAREHOUSE)

enum class WarehouseView { All, Used, Unused };
// One statement per view. The window sorts the loaded list by the address
// for the locate; the statement's own order (warehouseOrderBy) only makes
// the pages one pass in an order the server reads without sorting, so the
// first page comes at once. "全部水表" streams as the union gives it.
QString warehouseSql(TDM_TWO& dm, WarehouseView view);
QString warehouseOrderBy(WarehouseView view);
// "退表" of an unused meter (customer id 0); true when done. Asks first.
bool returnUnusedMeter(TDM_TWO& dm, Notifier& n, const QString& caption, qint64 customerId);
// Binary search of a caption (case-insensitive) in captions sorted ascending
// the same way; -1 when absent.
int locateCaption(const QStringList& sortedCaptions, const QString& text);

// ---- returning customers' meters (ActReturnMeter)

struct ReturnTarget
{
    int id = 0;
    QString caption;
};
struct ReturnOutcome
{
    QList<int> removedIds; // rows to take out of the list (returned, or already gone)
    QStringList failedCaptions;
    bool stopped = false;
};
// Asks, then returns each meter from the last to the first. A lost
// connection stops the walk; the message counts the failures and names the first.
ReturnOutcome returnMeters(TDM_TWO& dm, Notifier& n, const QList<ReturnTarget>& targets, bool multi);

// ---- period start (TFrmInitSingleTon)

struct PeriodStart
{
    QString rate;     // rate / rate1, two decimals ("100.00")
    QString current;  // month_start_ton in tons, two decimals
    QString name;
};
std::optional<PeriodStart> loadPeriodStart(TDM_TWO& dm, int customerId);
// "保存" after the question: true when saved (told through `n`).
bool savePeriodStart(TDM_TWO& dm, Notifier& n, int customerId, const QString& tons, const QString& reason);

} // namespace devices
