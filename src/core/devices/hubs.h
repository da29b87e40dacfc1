#pragma once
// Concentrators (hubs) and collectors of the company: registering, editing,
// accepting and releasing them, clearing stale relations, the parameter pad,
// the per-customer concentrator window and the sub-meter lists of collectors
// and collector-like meters. Every typed value reaches SQL bound and checked;
// statements that change shared rows only touch the company's own devices.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <QStringList>
#include <QPair>
#include <functional>
#include <optional>

class TDM_TWO;
class Notifier;

namespace devices {

// The concentrator address of commands to a concentrator itself ("CCffffff").
inline constexpr quint64 kHubSelfAddr = 0xCCFFFFFFULL;
inline constexpr int kHubAdd = 1;
inline constexpr int kHubEdit = 2;

// ---- concentrator window (TFrmjzqInfo)

struct HubForm
{
    int id = 0; // tarn.jizhongqi_info.id
    QString address;
    QString updateTime;
    QString alias, installPos, phone, memo, iccid;
    QDate installDate = QDate::currentDate();
    QDateTime chargeStart = QDateTime(QDate::currentDate(), QTime(0, 0));
    QDateTime chargeEnd = QDateTime(QDate::currentDate().addDays(365), QTime(0, 0));
    bool checked = false;
    QString checkman, checktime;
};

// Add mode: the address must be a free concentrator (15 characters, no
// company or ours, not yet added). Fills id and update time; false after
// telling why.
bool checkHubAddress(TDM_TWO& dm, Notifier& n, HubForm& f);
// Edit mode: "select * from jizhongqi_view where id = ?".
bool loadHub(TDM_TWO& dm, int id, HubForm& f);
// "保存": IMPORT_JZQCUSTOMERINFO_1 (after the address check in add mode).
bool saveHub(TDM_TWO& dm, Notifier& n, int state, HubForm& f);

// Main-window actions on a concentrator node (id > 0, else "请选择集中器!").
// Each asks first. True when the change was made.
bool deleteHub(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText);
bool clearHubRelations(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText, bool monthOld);
bool acceptHub(TDM_TWO& dm, Notifier& n, int hubId, const QString& nodeText);
// "当前集中器抄数": a read-now row for `meter` through the concentrator.
bool readThroughHub(TDM_TWO& dm, Notifier& n, int hubId, std::optional<quint64> meter);

// ---- collector window (TFrmCollectorInfo)

struct CollectorForm
{
    QString address; // eight hexadecimal digits
    QString updateTime;
    QString alias, installPos, memo;
    QDate installDate = QDate::currentDate();
};
// "检查地址": a collector device (type 89) of no company or of ours. Fills
// the update time. False after telling why.
bool checkCollectorAddress(TDM_TWO& dm, Notifier& n, CollectorForm& f);
bool loadCollector(TDM_TWO& dm, quint64 address, CollectorForm& f);
// Add: the check, then the row and the claim of the device in one
// transaction. Edit: the company data of the row. True when saved.
bool saveCollector(TDM_TWO& dm, Notifier& n, bool add, int hubId, CollectorForm& f);
bool deleteCollector(TDM_TWO& dm, Notifier& n, quint64 address);
QString collectorHex(quint64 address); // eight digits, upper case

// ---- parameter pad (TFrmWMControlPad)

inline constexpr int kPadMeterMode = 187;
inline constexpr int kPadHubMode = 170;
enum class PadParam { Interval, Speed, Frequency };

struct PadInput
{
    PadParam param = PadParam::Interval;
    QString interval = QStringLiteral("3600");
    QString bw = QStringLiteral("9"), factor = QStringLiteral("9"), preamble = QStringLiteral("2275");
    QString rx = QStringLiteral("4700"), tx = QStringLiteral("4710");
    bool module = false;
};
struct PadCommand
{
    int mode = kPadMeterMode;
    PadParam param = PadParam::Interval;
    int cmd = 64;
    int interval = 0, bw = 0, factor = 0, preamble = 0, rx = 0, tx = 0;
    int changeSwitch = 0;
};
// The checked values; nothing (after telling which field is wrong) otherwise.
std::optional<PadCommand> padCommand(Notifier& n, int mode, const PadInput& in);
// "显示命令": the statement with the checked values; the target stays "?".
QString padStatementText(TDM_TWO& dm, const PadCommand& c);
// One row for the target: a customer (meter mode, through the concentrator
// that heard it last, best signal on a tie) or a concentrator of ours.
// Rows written: 1, 0 (no route / not ours) or below 0.
int runPad(TDM_TWO& dm, const PadCommand& c, int targetId);

struct PadTarget
{
    int id = 0;
    QString caption;
};
// ActWMControlPad's walk: the message for the operator.
QString runMeterPad(TDM_TWO& dm, const PadCommand& c, const QList<PadTarget>& targets, bool multi,
                    const std::function<void(int)>& progress = {});

// ---- per-customer concentrator window (TFrmJZQSelect)

QString jzqRelationsSql(int customerId);
QString jzqCommandsSql(int customerId);
// The window's two lists: the hubs that heard the meter (cells in the window's
// column order, with the meter address) and the hub commands for it.
struct JzqRelation
{
    QStringList cells; // watermeter_logic, jizhongqi_id, rssi, node_updatetime, alias, install_pos
    quint64 meterMac = 0;
};
struct JzqSelectLists
{
    QList<JzqRelation> relations;
    QList<QStringList> commands; // jizhongqi_id, cmd, addtime, sendtime, processtime, cmd_status, username
};
JzqSelectLists loadJzqSelect(TDM_TWO& dm, int customerId);
// The customer's meter address; none when the customer is gone or the read failed.
std::optional<quint64> customerMeterMac(TDM_TWO& dm, int customerId);
enum class JzqCommand { Read, ValveOpen, ValveClose, InitReading };
// A row through `hubId` to `meter`; the message to show (the caller shows it).
bool jzqSend(TDM_TWO& dm, JzqCommand c, int hubId, quint64 meter, qint64 reading = 0);
enum class JzqDelete { One, WeekOld, All };
int jzqDelete(TDM_TWO& dm, JzqDelete d, quint64 meter, int hubId = 0);

// ActClearJzqRelete: asks, then clears the relations of each customer.
struct ClearTarget
{
    int id = 0;
    QString caption;
};
bool clearCustomerRelations(TDM_TWO& dm, Notifier& n, const QList<ClearTarget>& targets, bool multi);

// ---- sub-meter lists (TFrmSelectWaterMeter, TFrmSelectSubWM)

class SubMeterList
{
public:
    // A collector (`collector` true: rows addressed to it through hub
    // `hubId`) or a meter (rows through the concentrator that heard it last).
    SubMeterList(bool collector, quint64 address, int hubId = 0);

    bool isCollector() const { return m_collector; }
    quint64 address() const { return m_address; }
    int limit() const { return m_collector ? 25 : 17; }
    quint8 sequence() const { return m_seq; }
    void setSequence(quint8 s) { m_seq = s; }
    // A meter variant of an address beyond 32 bits cannot hold a list.
    bool usable() const { return m_collector || m_address <= 0xFFFFFFFFULL; }

    // "获取所有子表", "清除子表", "下载子表": true when everything was written.
    bool readBack(TDM_TWO& dm, Notifier& n, bool updateFirst);
    bool clear(TDM_TWO& dm, Notifier& n);
    bool download(TDM_TWO& dm, Notifier& n, const QString& memo, int start, bool clearFirst);

    // The current list: (position, address as eight hexadecimal digits).
    QList<QPair<int, QString>> current(TDM_TWO& dm) const;

private:
    int writeCommand(TDM_TWO& dm, int sub, int position, const QString& url);
    bool m_collector;
    quint64 m_address;
    int m_hubId;
    quint8 m_seq = 0;
};

// The memo and start position of a sub-meter window kept in base.cfg:
// [<section>] postion, and one key per line in [<section>_inputcontent].
struct SubMeterInput
{
    int start = 0;
    QStringList lines;
};
SubMeterInput loadSubMeterInput(const QString& programDir, const QString& section);
bool saveSubMeterInput(const QString& programDir, const QString& section, const SubMeterInput& in);

} // namespace devices
