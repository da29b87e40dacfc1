#pragma once
// Byte frames of the NB-IoT meters: the command frame for each command code,
// the two account frames that carry money to the meter, their hexadecimal
// text, and the address rewrite of operator-typed parameter frames.
//
// Every frame is 0x68, 0x60 | (meter address & 0x0F), 0x10, a little-endian
// length L (bytes from the frame code to the end of the data), the frame code,
// the data length D, 0x00, the data, a check byte (NOT of the 8-bit sum of the
// frame code up to the last data byte) and 0x16. Multi-byte numbers are
// little-endian throughout.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace devices {

// Command codes: the cmd of the queue tables, the cmd1 of CUSTOMER_SEND_CMD
// and the frame type of the NB channel.
enum CommandCode : int {
    CmdBaseReading = 2, // base reading (relative on NB meters)
    CmdRadioFreq = 4,
    CmdValve = 8, // 0 close, 2 open, 134 cancel automatic closing (NB)
    CmdReadNow = 16,
    CmdRadioSpeed = 32,
    CmdInterval = 64,    // reporting interval; on NB meters the closing count
    CmdAbsolute = 150,   // absolute reading (NB, Cat.1)
    CmdInitModule = 151, // initialise the module data (NB)
    CmdPicture = 152,    // picture of the dial (NB)
};

// Valve codes of command 8.
inline constexpr int kValveClose = 0;
inline constexpr int kValveOpen = 2;
inline constexpr int kValveCancelAutoClose = 134;

// No frame of ours is longer; the meters' receive buffer is this size.
inline constexpr int kMaxFrameBytes = 64;

// The frame code that carries `cmd`, or 0 when the command has no NB frame.
quint8 frameCodeFor(int cmd);

// The envelope around `data` for the meter at `address`. Empty when the
// result would not fit in kMaxFrameBytes.
QByteArray wrapFrame(quint64 address, quint8 frameCode, const QByteArray& data);

// The command frame of `cmd` (value, param1 = the dispatcher's flag, param2 =
// its extra). Empty for a command code that has no frame. `today` is the base
// of the picture request's date.
//  - 8: value byte; param1 byte only when param1 != 0, and inside that, the
//    param2 byte only when param2 >= 0 (a plain open/close is one byte);
//  - 150: empty for a negative reading (value or param2);
//  - 152: the date `today` minus `value` days as yy, MM, dd.
QByteArray BuildCommandFrame(quint64 address, int cmd, qint32 value, qint32 param1, qint32 param2,
                             const QDate& today = QDate::currentDate());

// What the two account frames carry. Money is in fen, dates as read
// ("YYYYMMDD", empty for none).
struct AccountFrameData
{
    // 0xA8 and 0xAB
    qint64 lastPaymentId = 0; // newest payment_log row of the customer
    qint64 sumchargeFen = 0;  // cumulative top-up
    // 0xAB only: the price scheme in force and its group
    int validStep = 0;
    qint64 tonStep[4] = {0, 0, 0, 0};
    qint64 rateStep[4] = {0, 0, 0, 0};
    int settlePeriod = 0;
    qint64 otherMoneyFen = 0;
    qint64 minimumFeeFen = 0; // payments.reserve3
    QString balanceDate;      // group's last settlement date
    int startStyle = 0;
    qint64 startTon = 0;
    QString startDate; // group's start date
};

inline constexpr quint8 kFrameAccountTotal = 0xA8;
inline constexpr quint8 kFrameAccountPrices = 0xAB;

// The settlement-mode byte's period part: 1 -> 3, 2 and 3 -> 1, 4 -> 4, 5 -> 2.
// Other periods have no device code and give 0.
int settleModeCode(int settlePeriod);

// 0xA8 (D = 9) or 0xAB (D = 45). Refuses (no value, `why` says which field)
// when a field does not fit its bytes: a money word needs both amounts below
// 655.36 yuan, step tons and prices 16 bits, dates a year from 2000 to 2255.
std::optional<QByteArray> BuildAccountFrame(quint64 address, quint8 frameCode, const AccountFrameData& d,
                                            QString* why = nullptr);

// Two upper-case hexadecimal digits per byte, no separators.
QString FrameToHex(const QByteArray& frame);

// Puts `address` into a typed frame whose bytes 3 to 10 hold an eight-byte
// address (least significant byte first), and, for addresses below 2^56,
// its low four bits into the low digit of the first two bytes (written
// without leading zeros, as the meters' tools always did). Empty when the
// text does not start with six hexadecimal digits.
QString RewriteFrameAddress(const QString& hexFrame, quint64 address);

} // namespace devices
