#pragma once
// The operator session after login: permission flags (own and group), the
// company record, and what they make of the main window's commands — which
// are enabled and which are shown. The rules are pure functions of a few
// facts so they can be checked without a window or a database; the database
// parts fill the session object and then hand the facts over.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

class TDM_TWO;
struct StartupSettings;

namespace session {

// Flags of the session: indexes 0..63 from permission texts, 64 always set.
inline constexpr int kAuthHigh = 64;
// The acceptance flag: the operator sees areas and blocks not yet accepted.
inline constexpr int kAuthUnacceptedAreas = 9;
using AuthFlags = std::array<bool, kAuthHigh + 1>;

// ORs a permission text into flags[0..high]. With `clear`, flags 0..high-1
// are reset first and flag `high` is set (the index every operator has).
// Character i sets flag i unless it is '0'; characters beyond `high` are ignored.
void parseauths(bool* flags, int high, QStringView text, bool clear);
inline void parseauths(AuthFlags& flags, QStringView text, bool clear)
{
    parseauths(flags.data(), kAuthHigh, text, clear);
}

// The workstation's settings read at start-up, put into the session's fields.
void applyStartupSettings(TDM_TWO& dm, const StartupSettings& s);
// Shows or hides the detail pages from now on and at the next start
// (the session's field and base.cfg "DETAIL_DISPLAY").
void setDetailDisplay(TDM_TWO& dm, bool visible);

// The operator's customer view: "customer_info" for operators who may see
// areas not yet accepted (flag 9), "customer_info_check" for everyone else
// and whenever the session holds anything other than those two names.
QString customerView(const TDM_TWO& dm);

// ---- database parts (run on the user-interface thread after login)

// Rereads the operator's own flags when `reload`, then ORs in the flags of
// every group the operator belongs to (within the operator's company), and
// chooses the customer views by the acceptance flag (9). A failing statement
// stops quietly: the flags read so far stay.
void readauths(TDM_TWO& dm, bool reload);

struct CompanyRecord
{
    bool found = false;
    int id = 0;
    QString name;
    int isprepayment = 1;
    int units = 0;
    int vendorid = 0;
};

// Reads the company of the session's schema into the session's fields
// (company id, forwarding, vendor, units, card key with the vendor's key and
// the fixed key as fall-backs, prepaid mode). Without a company row nothing
// changes and `found` is false.
CompanyRecord loadcompanyinfo(TDM_TWO& dm);

// ---- rules

// Commands every operator has by their permission index but only an
// administrator may run, and those only an administrator sees.
QStringList adminEnabledCommands();
QStringList adminVisibleCommands();
// Commands that disappear in a post-paid company (with the menu kMenuPrepaid).
QStringList prepaidCommands();

// Menus the session may hide (last part of a menu path).
inline constexpr QStringView kMenuPrepaid = u"预付费管理";
inline constexpr QStringView kMenuPressure = u"压力温度";
inline constexpr QStringView kMenuLight = u"路灯";
inline constexpr QStringView kMenuMiddleUpload = u"中间库上传";
inline constexpr QStringView kMenuPlatformUpload = u"平台上传";

// Vendors and companies that rules single out by number.
inline constexpr int kVendorMiddleUpload = 29;   // uploads to the middle database; writes the partner card
inline constexpr int kVendorPlatformUpload = 16; // uploads to the partner platform
inline constexpr int kVendorPartnerCard = 8;     // writes the partner card
inline constexpr int kCompanySewageFee = 142;    // the only company with the sewage fee list

// What the rules need to know about the session.
struct SessionFacts
{
    AuthFlags flags{};
    int isvalid = 0;
    int isadmin = 0;
    int isprepayment = 1; // the session's gisprepayment
    int vendorid = 0;
    int isforward = 0;
    int companyid = 0;
    bool profileA = false;         // the server profile's relay is profile A's host
    bool settlementMarker = false; // "CHAOBIAO.bak" beside the program
    bool supportSyncBalanceDate = false;
};

// Facts of a session object; `programDir` is where the settlement marker is looked for.
SessionFacts factsOf(const TDM_TWO& dm, bool profileA);

struct CommandTag
{
    QString name;
    int tag = 0; // permission index
};

struct CommandState
{
    bool enabled = false;
    bool visible = true;
};

struct SessionView
{
    QHash<QString, CommandState> commands;
    QStringList hiddenMenus;
    CommandState state(const QString& name) const { return commands.value(name); }
};

// Enabled: flag[tag] and (tag 64 or a valid operator); administrator-only
// commands follow isadmin. Visible: the company's mode, the vendor's
// services, the settlement marker, the server profile and the fixed hidden set.
SessionView commandStates(const QList<CommandTag>& registry, const SessionFacts& f);

// ---- unit mode and captions

// Companies whose readings are counted in litres.
inline bool litreMode(int guints)
{
    return guints == 3;
}
// The summary with its leading word ("加载中" or "合计").
QString summaryText(const QString& lead, qint64 customers, qint64 current, qint64 total, bool litres);
// Main window caption: the title, with "__" + company name when configured.
QString mainCaption(const QString& systemTitle, int istitlecompany, const CompanyRecord& company);

} // namespace session
