#pragma once
// The NB-IoT channel: NB meters are not reached through the command table but
// by posting a byte frame, as hexadecimal text inside JSON, to one of three
// services. Which one is told only by the length of the device's platform
// identifier:
//   34 or more  the NB middle service ("/NbiotRecvPost")
//   25 .. 33    the AEP relay (path by the device's platform version)
//   11 or fewer the operator platform's LwM2M API
//   12 .. 24    nowhere (an IMEI, for one, is not an identifier we can post to)
//
// A channel object keeps the meter address and platform version of the last
// device it resolved, and its own HTTP client; use one per thread.
#include "devices/httpsync.h"
#include "devices/nbconfig.h"
#include "devices/nbframe.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

class TDM_TWO;

namespace devices {

enum class NbFamily { None, Platform, Aep, Lwm2m };
NbFamily nbFamilyOf(const QString& identifier);

// --- the requests, exactly as the services expect them (members in this
// order, no white space; all values are JSON strings)
inline constexpr char kContentType[] = "application/json; charset=utf-8;";
inline constexpr char kAccept[] = "application/json;";
inline constexpr char kAcceptEncoding[] = "UTF-8";
inline constexpr char kPlatformUrlParams[] = "iocm/app/cmd/v1.4.0/deviceCommands";

QByteArray platformBody(const QString& deviceId, const QString& hexFrame);
struct AepRequest
{
    QString path;
    QByteArray cmdId;
    QByteArray body;
};
AepRequest aepRequest(int platformVersion, const QString& deviceId, const QString& hexFrame);
QByteArray lwm2mBody(const QString& hexFrame);
// "/nbiot/offline?imei=…&expired_time=…&obj_id=3341&obj_inst_id=0&mode=2"
QString lwm2mPathAndQuery(quint64 meterAddress, const QDateTime& now);
// The key sent in the "api-key" header: the text after the first ":".
QByteArray lwm2mKey(const QString& apiKeyString);

// --- answer rules
// The relay answers Base64 of a JSON object; only a member "code" that is
// the number 0 means the command was taken. `decoded` gets the decoded text.
bool aepAnswerSucceeded(const QByteArray& answer, QString* decoded = nullptr);
// A JSON object with an "errno" member succeeded only when errno is the
// number 0; any other answer when it contains "succ".
bool lwm2mAnswerSucceeded(const QByteArray& answer);
// A platform identifier as it may go into a request header: letters and
// digits only (it comes from the database, where anything may stand).
bool isPlainIdentifier(const QString& identifier);

// Why the last send of a channel did not succeed (for the log and tests).
enum class NbOutcome {
    Sent,
    Disabled,       // direct sending is switched off
    NoDevice,       // no NB module row for the customer's meter
    NoFamily,       // an identifier of 12 to 24 characters
    UnknownCommand, // a command code without a frame
    NothingToSend,  // account frame: no top-up, or no scheme in force
    DoesNotFit,     // account frame: a value does not fit its bytes
    BadValue,       // a negative absolute reading, refused before any frame is built
    BadIdentifier,  // an identifier for a header with more than letters and digits
    PostFailed,     // transport, TLS, status or the service's answer
    DatabaseError,
};

struct NbDevice
{
    QString identifier; // empty when no row
    quint64 meterAddress = 0;
    int platformVersion = 0;
};

class NbChannel
{
public:
    NbChannel(TDM_TWO& dm, const NbConfig& config);
    ~NbChannel();
    NbChannel(const NbChannel&) = delete;
    NbChannel& operator=(const NbChannel&) = delete;

    const NbConfig& config() const { return m_config; }
    // The operator written into control records (the session's by default).
    void setOperatorName(const QString& name) { m_operator = name; }

    // The customer's NB module. Updates LastMeterAddress and
    // LastPlatformVersion when a row is found; they stay otherwise.
    NbDevice ResolveNbDevice(int customerId);
    quint64 LastMeterAddress = 0;
    int LastPlatformVersion = 0;

    // Builds the command frame for the customer's meter and posts it; writes
    // a control record (customer_log) saying whether the post succeeded.
    bool SendCommandDirect(int customerId, int cmd, int value, int param1, const QString& reason, int param2);
    // Posts a ready-made frame to a device the caller resolved.
    bool SendFrameDirect(const QString& deviceId, const QString& hexFrame);
    // Resolves the customer's device first, then builds the account frame
    // (0xA8 top-up total, 0xAB prices) with that meter's address and posts it.
    bool SendAccountFrame(int customerId, quint8 frameCode);

    bool PostPlatformCommand(const QString& deviceId, const QString& hexFrame);
    bool PostAepCommand(const QString& deviceId, const QString& hexFrame);
    bool PostLwm2mCommand(const QString& hexFrame);

    NbOutcome lastOutcome() const { return m_outcome; }
    // A short reason for the last failure, safe to log (never a key).
    QString lastError() const { return m_error; }

private:
    SyncHttpClient& http();
    HttpHeaders contentHeaders() const;
    bool postByFamily(NbFamily family, const QString& deviceId, const QString& hexFrame);
    bool fail(NbOutcome o, const QString& why);
    bool postFailed(const QString& why);
    void writeControlRecord(int customerId, int cmd, int value, const QString& reason, bool sent);

    TDM_TWO& m_dm;
    NbConfig m_config;
    QString m_operator;
    std::unique_ptr<SyncHttpClient> m_http;
    NbOutcome m_outcome = NbOutcome::Sent;
    QString m_error;
};

// The account frame data of a customer from the database (0xA8 or 0xAB).
// NothingToSend when the customer has no top-up, or (0xAB) the group has no
// scheme in force; DatabaseError when a statement failed.
NbOutcome loadAccountFrameData(TDM_TWO& dm, int customerId, quint8 frameCode, AccountFrameData& out);

} // namespace devices
