#pragma once
// The small NB and Cat.1 tools of the customer list: sending a composed
// parameter frame to a meter, the Cat.1 valve and base-reading commands
// (rows of the shared MQTT queue that a server process delivers), the
// reading-offset adjustment of NB meters, and the IMSI look-up and export.
#include "devices/nbchannel.h"
#include "exchange/sheettypes.h"

#include <QString>
#include <atomic>
#include <optional>

class TDM_TWO;

namespace devices {

// ===================================================================== parameter frame

// The control record's type for a parameter frame.
inline constexpr int kCtrlTypeParamFrame = 99;

// Sends the frame text `frameHex` (as the window built it) to the customer's
// NB device: the platform and AEP families get it as typed, the LwM2M family
// with the meter's own address written in, and an LwM2M attempt leaves a
// control record saying whether it went. False (the channel's outcome says
// why) when nothing or a failed post went.
bool sendMeterConfig(TDM_TWO& dm, NbChannel& nb, int customerId, const QString& frameHex);
// The single-mode message: caption + "设置完成" or "设置失败".
QString meterConfigMessage(const QString& caption, bool sent);

// ===================================================================== valve with parameters

// The closing parameter of the choice "关阀" 0, "强制关阀复位" 1, "强制关阀不复位" 2.
int closingParameter(int choice);

// ===================================================================== Cat.1 queue

inline constexpr int kCat1CmdType = 2;
inline constexpr int kQueueSuperseded = 8;

enum class Cat1Outcome {
    Sent,
    NoModule,      // no Cat.1 module row for the customer's meter
    BadValue,      // a negative reading: no frame
    DatabaseError, // a statement failed (logged), nothing kept
    Unknown,       // the commit's answer was lost: the rows may be in the queue
};

// One Cat.1 command for the customer (cmd 8 valve with `value` 0 or 2, or
// cmd 150 absolute reading `value`): the customer's pending rows of that
// code (cmd_status 0) go to status 8 and two identical rows are added, in
// one transaction. The frame's address nibble is the target meter's.
Cat1Outcome sendCat1Command(TDM_TWO& dm, int customerId, int cmd, int value);
// Why a Cat.1 command was not queued, in the operator's words; empty for Sent.
QString cat1FailureText(Cat1Outcome o);

// ===================================================================== offset

// The typed adjustment: an integer, 0 for anything else.
int parseOffsetValue(const QString& text);
// Lowers the reading and raises the offset of the customer's NB meter by
// `value`; true when a row changed. Meters of 32-bit addresses are left alone.
bool editOffsetNb(TDM_TWO& dm, int customerId, int value);

// ===================================================================== IMSI

// "此设备的IMSI:" + IMSI, "此设备没有上线!" or "查询错误!".
QString imsiLookupMessage(TDM_TWO& dm, int customerId);

struct ImsiExportResult
{
    bool ok = false;
    qint64 rows = 0;
    QString message; // "保存数据到文件%s完成！" or why it failed
};

// Every module with an IMSI and its customer, in customer order, into
// `fileName` (CSV in `encoding`). Read as one ordered stream on a connection
// of its own; written to a temporary file that replaces `fileName` only when
// the whole export is there.
ImsiExportResult exportImsi(TDM_TWO& dm, const QString& fileName, exchange::CsvEncoding encoding,
                            const std::atomic_bool* cancel = nullptr);

} // namespace devices
