/*
 * Moves the operator's session state between start-up settings, the database and the main window.
 * applyStartupSettings and loadcompanyinfo fill the TDM_TWO session object, and readauths builds
 * its permission flags from the operator's and the groups' permission texts. factsOf then copies
 * the parts the rules need into SessionFacts. commandStates turns those facts and a registry of
 * command names with permission indexes into enabled and visible states plus menus to hide,
 * without touching the database. readauths and loadcompanyinfo must run before factsOf, since the
 * rules read the flags, the prepaid mode, the vendor and the forwarding they set.
 */
#include "shell/session.h"

#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/schema.h"
#include "shell/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace session {

// With clear, flags 0..high-1 are reset and flag high is set. Each of the first min(text length,
// high+1) characters is then ORed in, so a text can only add rights to those already set. Example
// with high 64, text "101" and clear: flags 0 and 2 are true, flags 1 and 3..63 are false, and
// flag 64 is true. A null array or a negative high leaves everything unchanged.
void parseauths(bool* flags, int high, QStringView text, bool clear)
{
    if (!flags || high < 0) return;
    if (clear) {
        for (int i = 0; i < high; ++i)
            flags[i] = false;
        flags[high] = true;
    }
    const int n = std::min(int(text.size()), high + 1);
    for (int i = 0; i < n; ++i)
        flags[i] = flags[i] || text[i] != u'0';
}

void applyStartupSettings(TDM_TWO& dm, const StartupSettings& s)
{
    dm.globalmaxreadcount = s.globalmaxreadcount;
    dm.glocationtype = s.glocationtype;
    dm.gareadiscontent = s.gareadiscontent;
    dm.gsystemtitle = s.gsystemtitle;
    dm.gtotalcolor = s.gtotalcolor;
    dm.gprintcount = s.gprintcount;
    dm.gfontsize = s.fontSize;
    dm.gdirectprintindex = s.directPrintIndex;
    dm.gistitlecompany = s.gistitlecompany;
    dm.gIsDirectSendCmd = s.gIsDirectSendCmd;
    dm.gisimeswitch = s.isImeSwitch;
    dm.gdetaildisplay = s.detailDisplay;
    dm.gcsvencoding = s.csvEncoding;
    dm.glargechargeyuan = s.largeChargeYuan;

    dm.mCommName = s.serial.mCommName;
    dm.mBaudRate = s.serial.mBaudRate;
    dm.mDataSize = s.serial.mDataSize;
    dm.mStopBits = s.serial.mStopBits;
    dm.mParity = s.serial.mParity;
    dm.gnfcfiller = s.install.nfcFiller;

    // An empty CA file name stays empty. A relative name is resolved against the program
    // directory, and QDir keeps an absolute one as it is.
    const QString ca = s.install.dbCaFile;
    dm.setDatabaseOptions(unsigned(s.install.dbReadTimeoutS), unsigned(s.install.dbLongReadTimeoutS),
                          ca.isEmpty() ? ca : QDir(dm.programDir()).absoluteFilePath(ca));
    dm.ipaddr = s.ipaddr;
    dm.loginuser = s.loginuser;
    dm.loginpassword = s.loginpassword;
    dm.gIsSupportSyncBalanceDate = s.gIsSupportSyncBalanceDate;
    dm.gSupportUploadMiddleIPPORT = s.gSupportUploadMiddleIPPORT;
    // profileChosen is set only after login.dll was deciphered. Without it, the connection port,
    // platform host, API key and prepaid mode keep whatever the session already held.
    if (s.profileChosen) {
        dm.strport = s.strport;
        dm.AepHost = s.AepHost;
        dm.AepPort = s.AepPort;
        dm.apiKey = s.apiKey;
        dm.gnbiotdomain = s.gnbiotdomain;
        dm.gnbiotdir = s.gnbiotdir;
        dm.gisprepayment = s.gisprepayment;
    }
}

QString customerView(const TDM_TWO& dm)
{
    // Any other value, including an empty one, yields the checked view.
    return dm.gcustominfostr == QStringView(schema::kCustomerInfo) ? QString::fromUtf16(schema::kCustomerInfo)
                                                                    : QString::fromUtf16(schema::kCustomerInfoCheck);
}

void setDetailDisplay(TDM_TWO& dm, bool visible)
{
    dm.gdetaildisplay = visible;
    // Persisting the choice through Setdefaultvalue under kDetailDisplayKey makes it apply at the
    // next start as well.
    dm.Setdefaultvalue(QString::fromUtf16(kDetailDisplayKey), visible);
}

void readauths(TDM_TWO& dm, bool reload)
{
    Query q;
    // The company alias is spliced into the statement text rather than bound, so the operator's
    // own flags are reread only when sql::isIdentifier accepts it. Otherwise the flags already
    // held are kept and only group flags are added.
    if (reload && sql::isIdentifier(dm.companydb_alias)) {
        const QString text = sql::format(u"select auths from tarn.my_users where id = ? and company_id = "_s +
                                             dm.companydb_alias + u".get_company_id() limit 1"_s,
                                         {dm.globaluserid});
        // Clearing here drops all earlier flags before the operator's own text is applied; group
        // texts below are only ORed on top.
        if (dm.openRecord(q, text) > 0) parseauths(dm.globalarryauths, q.value(u"auths"), true);
    }
    // Only groups of the operator's own company count: a membership that
    // crosses companies must not lend another company's rights.
    const QString groups =
        sql::format(u"select tarn.my_groups.auths from tarn.my_users inner join tarn.my_group_users on "
                    u"(tarn.my_users.id = tarn.my_group_users.user_id) inner join tarn.my_groups on "
                    u"(tarn.my_group_users.group_id = tarn.my_groups.id) where tarn.my_users.id = ? and "
                    u"tarn.my_groups.company_id = tarn.my_users.company_id",
                    {dm.globaluserid});
    // Each group row adds its flags, so a group can grant a right but never take one away.
    if (dm.openRecord(q, groups) > 0) {
        for (q.first(); !q.eof(); q.next())
            parseauths(dm.globalarryauths, q.value(u"auths"), false);
    }
    // Index 64 is forced on after all texts are applied, so commands tagged 64 keep their flag
    // whatever the texts hold.
    dm.globalarryauths[kAuthHigh] = true;
    const bool unaccepted = dm.getauths(kAuthUnacceptedAreas);
    // Flag 9 selects both the customer view and the building tree: operators with it get the
    // unchecked names and all others get the checked ones.
    dm.gcustominfostr = QString::fromUtf16(unaccepted ? schema::kCustomerInfo : schema::kCustomerInfoCheck);
    dm.gcustomcountstr = QString::fromUtf16(unaccepted ? schema::kBuildingTree : schema::kBuildingTreeCheck);
}

namespace {

// The card key of vendors without one. It belongs to the card system, not to
// this program, so an installation may name its own in install.cfg [nfc].
QString defaultCardKey(const QString& programDir)
{
    // install.cfg is read afresh on each call and the value is trimmed. A blank or missing entry
    // falls back to the built-in key.
    const IniFile ini(QDir(programDir).filePath(kInstallCfg));
    const QString key = ini.value(u"nfc"_s, u"DefaultCardKey"_s).trimmed();
    return key.isEmpty() ? u"KQKQKQKQKQKQ"_s : key;
}

} // namespace

CompanyRecord loadcompanyinfo(TDM_TWO& dm)
{
    CompanyRecord c;
    Query q;
    // The database evaluates GET_COMPANY_ID() for the current schema. Zero rows or a failing
    // statement return the record with found false and leave the session untouched.
    if (dm.openRecord(q, u"select a.*,b.vendorid from tarn.company as a inner join tarn.vendors_company as b "
                         u"on(a.id = b.companyid) where a.id = GET_COMPANY_ID()"_s) <= 0) {
        return c;
    }
    c.found = true;
    c.id = int(q.intValue(u"id"));
    c.name = q.value(u"name");
    // isprepayment is read with 1 as its fallback, so a company counts as prepaid unless its row
    // says otherwise.
    c.isprepayment = int(q.intValue(u"isprepayment", 1));
    c.units = int(q.intValue(u"units"));
    c.vendorid = int(q.intValue(u"vendorid"));

    dm.gcompanyid = c.id;
    dm.gisforward = int(q.intValue(u"is_forward"));
    dm.gforwardaddr = q.value(u"forward_addr");
    dm.gforwardport = int(q.intValue(u"forward_port"));
    dm.gVendorid = c.vendorid;
    dm.guints = c.units;
    dm.gVendorCardkey = q.value(u"cardkey");
    // This can only lower the session's prepaid mode. readStartupSettings sets it to 1, and any
    // other value here turns it to 0; nothing here sets it back to 1.
    if (c.isprepayment != 1) dm.gisprepayment = 0;

    // The card key falls back from the company's own key to its vendor's, then to the configured
    // or built-in default. If the vendor row is not found, the key stays empty.
    if (dm.gVendorCardkey.isEmpty()) {
        if (dm.openRecord(q, sql::format(u"select * from tarn.vendors where id = ?", {dm.gVendorid})) > 0) {
            dm.gVendorCardkey = q.value(u"cardkey");
            if (dm.gVendorCardkey.isEmpty()) dm.gVendorCardkey = defaultCardKey(dm.programDir());
        }
    }
    return c;
}

QStringList adminEnabledCommands()
{
    return {u"ActEditOriginal"_s, u"ActClearLog"_s,     u"ActExchChargeid"_s,
            u"ActAllChargeLog"_s, u"ActCustomerDel"_s,  u"ActChargeBatch"_s,
            u"ActUpdatePay"_s,    u"ActUpdatePayPre"_s, u"ActInitSingleTon"_s};
}

QStringList adminVisibleCommands()
{
    return {u"ActHubControlPad"_s, u"ActWMControlPad"_s, u"ActSetWaitTime"_s, u"ActClearOriginal"_s};
}

QStringList prepaidCommands()
{
    return {u"ActNotifyLog"_s, u"ActChargeSum"_s, u"ActCharge"_s,
            u"ActChargeLog"_s, u"ActPrint"_s,     u"ActDaySumLimit"_s};
}

SessionFacts factsOf(const TDM_TWO& dm, bool profileA)
{
    SessionFacts f;
    f.flags = dm.globalarryauths;
    f.isvalid = dm.globaluserisvalid;
    f.isadmin = dm.globaluserisadmin;
    f.isprepayment = dm.gisprepayment;
    f.vendorid = dm.gVendorid;
    f.isforward = dm.gisforward;
    f.companyid = dm.gcompanyid;
    f.profileA = profileA;
    // The marker file is checked on disk at each call, so creating or deleting CHAOBIAO.bak beside
    // the program changes the result the next time facts are taken.
    f.settlementMarker = QFileInfo::exists(QDir(dm.programDir()).filePath(u"CHAOBIAO.bak"_s));
    f.supportSyncBalanceDate = dm.gIsSupportSyncBalanceDate;
    return f;
}

SessionView commandStates(const QList<CommandTag>& registry, const SessionFacts& f)
{
    // The sets are built once, on the first call, from the lists the public functions return, so
    // editing those lists changes the rules.
    static const QSet<QString> adminEnabled = [] {
        const QStringList l = adminEnabledCommands();
        return QSet<QString>(l.begin(), l.end());
    }();
    static const QSet<QString> adminVisible = [] {
        const QStringList l = adminVisibleCommands();
        return QSet<QString>(l.begin(), l.end());
    }();
    static const QSet<QString> prepaid = [] {
        const QStringList l = prepaidCommands();
        return QSet<QString>(l.begin(), l.end());
    }();
    static const QSet<QString> middleUpload{u"Actuploadmiddle"_s, u"Actuploadmiddle2"_s};
    static const QSet<QString> platformUpload{u"ActJHNBWatermeter"_s, u"ActJHUpUser"_s,
                                              u"ActJHUserWatermeter"_s, u"ActJHMeterReadingRecord"_s,
                                              u"ActJHMeterDWater"_s};

    const bool prepaidCompany = f.isprepayment == 1;
    // The vendor alone is not enough: the company must also forward (is_forward above 0) before
    // that vendor's upload commands and menu appear.
    const bool middle = f.vendorid == kVendorMiddleUpload && f.isforward > 0;
    const bool platform = f.vendorid == kVendorPlatformUpload && f.isforward > 0;

    SessionView v;
    for (const CommandTag& c : registry) {
        CommandState st;
        // A tag outside 0..64 gives no flag, so the command stays disabled unless it is an
        // administrator command. Example: tag 12 with flag 12 set and isvalid 0 is disabled, while
        // tag 64 with its flag set and isvalid 0 is enabled.
        const bool flag = c.tag >= 0 && c.tag <= kAuthHigh && f.flags[size_t(c.tag)];
        st.enabled = flag && (c.tag == kAuthHigh || f.isvalid > 0);
        // An administrator's own commands still need an operator that is not disabled.
        if (adminEnabled.contains(c.name)) st.enabled = f.isadmin > 0 && f.isvalid > 0;
        if (adminVisible.contains(c.name)) st.visible = f.isadmin > 0;

        // Visibility starts true and the checks below run in order, each overwriting the last, so
        // the later rule wins for a name caught by more than one.
        if (!prepaidCompany && prepaid.contains(c.name)) st.visible = false;
        if (middleUpload.contains(c.name)) st.visible = middle;
        if (platformUpload.contains(c.name)) st.visible = platform;
        if (c.name == u"ActWriteMoney")
            st.visible = f.vendorid == kVendorMiddleUpload || f.vendorid == kVendorPartnerCard;
        if (c.name == u"ActAccount" || c.name == u"ActAccountCharge") st.visible = false;
        if (c.name == u"ActGetDTQrCode") st.visible = f.profileA;
        if (c.name == u"Actwaterbornefee") st.visible = f.companyid == kCompanySewageFee;
        if (c.name == u"ActExportBalData") st.visible = f.settlementMarker;
        // The command is shown when the marker file exists or when login.dll enables syncing of
        // the balance date.
        if (c.name == u"ActSyncBalanceDate") st.visible = f.settlementMarker || f.supportSyncBalanceDate;
        if (c.name == u"ActPressureTempArea") st.visible = false;
        v.commands.insert(c.name, st);
    }
    // The pressure and street-light menus are always hidden; the others follow the same company
    // and vendor tests as their commands.
    v.hiddenMenus << kMenuPressure.toString() << kMenuLight.toString();
    if (!prepaidCompany) v.hiddenMenus << kMenuPrepaid.toString();
    if (!middle) v.hiddenMenus << kMenuMiddleUpload.toString();
    if (!platform) v.hiddenMenus << kMenuPlatformUpload.toString();
    return v;
}

QString summaryText(const QString& lead, qint64 customers, qint64 current, qint64 total, bool litres)
{
    const QString unit = litres ? u"升"_s : u"吨"_s;
    // Each chained arg fills the lowest remaining placeholder, and both %4 markers take the unit.
    // Example: lead "合计", 10 customers, 5, 20 and litres gives "合计：10用户,本周期用水:5升,累计用水:20升".
    return lead +
           u"：%1用户,本周期用水:%2%4,累计用水:%3%4"_s.arg(customers).arg(current).arg(total).arg(unit);
}

QString mainCaption(const QString& systemTitle, int istitlecompany, const CompanyRecord& company)
{
    // Example: title T, istitlecompany 1 and a found company X give "T__X". Without a company row
    // the title stands alone.
    if (istitlecompany != 0 && company.found) return systemTitle + u"__"_s + company.name;
    return systemTitle;
}

} // namespace session
