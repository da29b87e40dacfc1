#pragma once
// The parameters window ("参数设置"): the workstation settings of base.cfg,
// which take effect at the next start, and the company's automatic
// settlement day, which only an administrator may change. Also the text of
// the "关于" window.
#include <QString>
#include <QStringList>

class TDM_TWO;
class Notifier;

namespace admin {

inline constexpr char16_t kRestartNeeded[] = u"生效要重启程序!";
inline constexpr char16_t kServerEmpty[] = u"服务器地址不能为空，设置未保存！";
inline constexpr char16_t kBalanceDayNote[] = u"说明：小于等于0是不自动结算，大于当月最后一天是最后一天自动结算";
inline constexpr char16_t kBalanceDayAdminOnly[] = u"只有管理员可以修改月自动结算日期";
inline constexpr char16_t kBalanceDayFailed[] = u"月自动结算日期保存失败！";
inline constexpr char16_t kBalanceDayRange[] = u"月自动结算日期只能是0到31！";
inline constexpr char16_t kParamsNotSaved[] = u"参数保存失败！";

// base.cfg sections of the two explanation lists.
inline constexpr char16_t kExchangeReasonSection[] = u"exmeterreason";
inline constexpr char16_t kFixOriginalSection[] = u"fixOriginals";

// "小区树显示内容" check boxes and their areadiscontent bits.
inline constexpr int kShowAreaName = 8;   // "区域名称"
inline constexpr int kShowReadFreq = 4;   // "抄表频率"
inline constexpr int kShowRegion = 2;     // "抄表区号"
inline constexpr int kShowCounts = 1;     // "用户数量"

struct ParamForm
{
    // "基本信息"
    QString server;            // shown: the session's server
    QString port = QStringLiteral("3306"); // texts as typed; written as numbers
    QString maxReadCount = QStringLiteral("50");
    int locationType = 0;      // 0 缴费编号, 1 设备地址, 2 手机号码
    int fontSize = 12;         // 8..16; 12 when the file has none
    int areaBits = 15;
    // the explanation lists, in file order
    QStringList exchangeReasons, fixReasons;
    // "其他"
    int balanceDay = 0;        // tarn.company.balanceday
    QString balancePeriod;     // shown only
    int totalColorRgb = 0x0000FF; // 0xRRGGBB of the stored Windows colour 0xFF0000
    int printCount = 1;
    bool directSend = true;
    bool imeSwitch = false;    // stored only
};

// The form as base.cfg holds it (the window's defaults for missing keys),
// with the session's current server.
ParamForm readParams(const QString& programDir, const QString& sessionServer);
// The company's two fields ("select balanceperiod,balanceday from tarn.company
// where id = GET_COMPANY_ID()"); false when the row could not be read.
bool readCompanyParams(TDM_TWO& dm, ParamForm& f);
// Whether the session's operator may change the settlement day: a valid administrator.
bool mayChangeBalanceDay(const TDM_TWO& dm);

// Writes the workstation settings (the two lists erased and rewritten as
// "0", "1", …; a port or page size that is not a number as 3306 or 50).
// False when base.cfg could not be written.
bool writeParams(const QString& programDir, const ParamForm& f, QString* error = nullptr);

// "确定": an empty server saves nothing ("服务器地址不能为空，设置未保存！");
// otherwise base.cfg is written and, with `dm` (opened from the main window)
// and an operator who may, the settlement day; then "生效要重启程序!".
// Returns whether anything was saved; the window closes either way.
bool saveParams(TDM_TWO* dm, Notifier& n, const QString& programDir, const ParamForm& f);

// ---- "关于"

// "关于:NB水表"
QString aboutCaption();
// "Remote Meter reading " + the build's version as "%d.%d.%d.%d".
QString aboutVersionText();
// The version text of a dotted version ("0.1" → "0.1.0.0"); missing or
// unreadable parts are 0.
QString fourPartVersion(const QString& version);

} // namespace admin
