/*
 * Moves the parameters window's form between base.cfg in the program directory and the company
 * row. readParams and readCompanyParams fill a ParamForm. saveParams checks the form, writes
 * base.cfg through writeParams, then lets an allowed operator store the settlement day through
 * COMPANY_SET_BALANCEDAY. writeParams reads the current BaseSettings before overwriting the form's
 * fields, so keys the form does not cover keep their values. Also builds the about caption and a
 * four-part version text.
 */
#include "admin/params.h"

#include "shell/convert.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/notifier.h"
#include "shell/settings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// What the window shows for keys base.cfg lacks where it differs from the
// start-up's default.
constexpr int kWindowFontSize = 12;
// Used by numberOr when the typed port or page size is not a whole number.
constexpr int kDefaultPort = 3306;
constexpr int kDefaultPageSize = 50;

QString baseCfg(const QString& programDir)
{
    return QDir(programDir).filePath(kBaseCfg);
}

// Erases the section first, so a list that became shorter leaves no stale keys: {"a", "b"} written
// over three items leaves only keys "0" and "1".
void writeList(IniFile& ini, const QString& section, const QStringList& items)
{
    ini.eraseSection(section);
    for (qsizetype i = 0; i < items.size(); ++i) ini.setValue(section, QString::number(i), items[i]);
}

// A whole number typed in an edit, or `def` when it is not one.
int numberOr(const QString& typed, int def)
{
    // " 3307 " gives 3307 and "abc" gives `def`, whenever parseIntText returns no value.
    const std::optional<int> v = parseIntText(typed.trimmed());
    return v ? *v : def;
}

} // namespace

// The server comes from the session and not from the file. A location type outside 0..2 becomes 0.
// The font size is the window's 12 unless base.cfg has a FontSize key, regardless of what
// readBaseSettings filled in.
ParamForm readParams(const QString& programDir, const QString& sessionServer)
{
    const IniFile ini(baseCfg(programDir));
    const BaseSettings s = readBaseSettings(ini);
    ParamForm f;
    f.server = sessionServer;
    f.port = QString::number(s.basePort);
    f.maxReadCount = QString::number(s.globalmaxreadcount);
    f.locationType = s.glocationtype >= 0 && s.glocationtype <= 2 ? s.glocationtype : 0;
    f.fontSize = ini.hasKey(QString(kBaseSection), u"FontSize"_s) ? s.fontSize : kWindowFontSize;
    f.areaBits = s.gareadiscontent;
    f.totalColorRgb = tcolorToRgb(s.gtotalcolor);
    f.printCount = s.gprintcount;
    f.directSend = s.gIsDirectSendCmd;
    f.imeSwitch = s.isImeSwitch;
    f.exchangeReasons = readcfgsection(programDir, QString::fromUtf16(kExchangeReasonSection));
    f.fixReasons = readcfgsection(programDir, QString::fromUtf16(kFixOriginalSection));
    return f;
}

// Leaves f untouched and returns false when the row is missing or the query fails.
bool readCompanyParams(TDM_TWO& dm, ParamForm& f)
{
    Query q;
    if (dm.openRecord(q, u"select balanceperiod,balanceday from tarn.company where id = GET_COMPANY_ID()"_s) <= 0)
        return false;
    f.balancePeriod = q.value(u"balanceperiod");
    f.balanceDay = int(q.intValue(u"balanceday"));
    return true;
}

// Both flags must be positive; an administrator whose isvalid is 0 may not change the day.
bool mayChangeBalanceDay(const TDM_TWO& dm)
{
    // The flag that guards the other company-wide settlement commands.
    return dm.globaluserisadmin > 0 && dm.globaluserisvalid > 0;
}

// A page size of "0", "-5" or "x" is written as 50, and "100" as 100. The file is saved to its own
// path, and `error` is filled only on failure and only when a pointer is given.
bool writeParams(const QString& programDir, const ParamForm& f, QString* error)
{
    const QString path = baseCfg(programDir);
    IniFile ini(path);
    BaseSettings s = readBaseSettings(ini);
    s.gprintcount = f.printCount;
    s.baseIpaddr = f.server.trimmed();
    s.basePort = numberOr(f.port, kDefaultPort);
    const int pageSize = numberOr(f.maxReadCount, kDefaultPageSize);
    // The start-up refuses a page size below 1 and would read 50 anyway.
    s.globalmaxreadcount = pageSize > 0 ? pageSize : kDefaultPageSize;
    s.glocationtype = f.locationType;
    s.gareadiscontent = f.areaBits;
    s.gtotalcolor = rgbToTcolor(f.totalColorRgb);
    s.fontSize = f.fontSize;
    s.gIsDirectSendCmd = f.directSend;
    s.isImeSwitch = f.imeSwitch;
    writeBaseSettings(ini, s);
    writeList(ini, QString::fromUtf16(kExchangeReasonSection), f.exchangeReasons);
    writeList(ini, QString::fromUtf16(kFixOriginalSection), f.fixReasons);
    if (ini.saveAs(path)) return true;
    if (error) *error = ini.errorString();
    return false;
}

// Checks run in order: an empty server, then the 0..31 range of the day (only when it will be
// written). After that base.cfg is written, and finally the day is stored.
bool saveParams(TDM_TWO* dm, Notifier& n, const QString& programDir, const ParamForm& f)
{
    if (f.server.trimmed().isEmpty()) {
        n.showmsg(QString::fromUtf16(kServerEmpty));
        return false;
    }
    const bool writeDay = dm && mayChangeBalanceDay(*dm);
    if (writeDay && (f.balanceDay < 0 || f.balanceDay > 31)) {
        n.showmsg(QString::fromUtf16(kBalanceDayRange));
        return false;
    }
    QString error;
    if (!writeParams(programDir, f, &error)) {
        n.showmsg(QString::fromUtf16(kParamsNotSaved) + u'\n' + error);
        return false;
    }
    // A failed day write is reported but does not undo the base.cfg already saved, so the restart
    // notice still follows and the result is true.
    if (writeDay && dm->callproc(u"COMPANY_SET_BALANCEDAY"_s,
                                 {{u"actor1"_s, dm->globaluserid}, {u"balanceday1"_s, f.balanceDay}}) <= 0)
        n.showmsg(QString::fromUtf16(kBalanceDayFailed));
    n.showmsg(QString::fromUtf16(kRestartNeeded));
    return true;
}

QString aboutCaption()
{
    return u"关于"_s + u":"_s + u"NB水表"_s;
}

QString fourPartVersion(const QString& version)
{
    const QStringList parts = version.split(u'.');
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts.value(i).toInt(&ok);
        out << QString::number(ok && v >= 0 ? v : 0);
    }
    return out.join(u'.');
}

} // namespace admin
