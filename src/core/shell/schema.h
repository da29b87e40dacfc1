#pragma once
// Names of the database objects the client uses, the stored procedures with
// the order of their parameters, work numbers and meter-address conversion.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace schema {

inline constexpr char16_t kShared[] = u"tarn";
inline constexpr char16_t kCompanyPrefix[] = u"tarn_";

// "tarn_" + alias, or empty when the alias is not a plain identifier.
QString companySchema(const QString& alias);

// Views chosen at login by the acceptance permission.
inline constexpr char16_t kCustomerInfo[] = u"customer_info";
inline constexpr char16_t kCustomerInfoCheck[] = u"customer_info_check";
inline constexpr char16_t kBuildingTree[] = u"building_tree";
inline constexpr char16_t kBuildingTreeCheck[] = u"building_tree_check";

struct Procedure
{
    QString name;
    QStringList params; // in the order the procedure declares them
    bool hasResval = true;
    // The procedure may run inside a transaction of the caller: it neither
    // starts nor commits one of its own when one is open. A procedure that
    // starts its own would commit the caller's work with it.
    bool joinsTransaction = false;
    // A repeat of a call with the same work number changes nothing more and
    // gives the first call's answer, so a caller that lost the answer may
    // send it again (billing::callMoneyProc). Every money and rights
    // procedure is written so and marked here.
    bool idempotent = false;
};

// Result codes (resval1) the procedures share, as their header comments state
// them (database/company/procedures). Above 0: success, usually the id of the
// row written.
inline constexpr int kProcNothingDone = 0; // the row named does not exist (any more)
inline constexpr int kProcBadInput = -1;   // bad input, or the customer is not an account
// Never returned by a procedure: the client's code for a call that raised an
// error or could not reach the server.
inline constexpr int kProcCallFailed = -2;
inline constexpr int kProcNoScheme = -3;  // no price scheme in force, or one that cannot price the money
inline constexpr int kProcBadAmount = -4; // amount not allowed
inline constexpr int kProcNoBalance = -5; // not enough balance
inline constexpr int kProcConflict = -6;  // payment number used, work number of another request, or a row in use
inline constexpr int kProcNotAllowed = -7; // the acting operator may not make the change (rights procedures)
// CUSTOMER_SEND_CMD's own codes.
inline constexpr int kSendCmdUnknownCustomer = -1;
inline constexpr int kSendCmdNoHub = -3;      // no concentrator hears the meter
inline constexpr int kSendCmdNotCarried = -4; // a command or value the queue does not carry

// Every stored procedure the client calls; nullptr for an unknown name.
const Procedure* procedure(const QString& name);
const QList<Procedure>& procedures();

// Work number of one request: the operation prefix, the current time as
// yyMMddhhmmss (`longYear` gives yyyyMMddhhmmss, which some operations use)
// and 8 random hexadecimal digits, so that two requests in the same second
// (two top-ups of one operator, two workstations) never share a number:
// a money procedure treats a known number as a repeat of its request.
// At most 26 characters.
inline constexpr int kWorknoSuffixLength = 8;
QString workno(const QString& prefix, const QDateTime& at = QDateTime::currentDateTime(), bool longYear = false);

// Meter addresses: decimal in the shared tables, upper-case hexadecimal text
// without leading zeros for operators (what the server's conv() gives).
QString addrToHex(quint64 addr);
std::optional<quint64> hexToAddr(const QString& hex); // accepts lower case and surrounding blanks
// Addresses outside the 32-bit range belong to NB-IoT meters.
inline bool isNbAddress(qint64 addr) { return addr > 4294967296LL || addr < -1; }

} // namespace schema
