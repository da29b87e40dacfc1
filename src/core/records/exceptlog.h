#pragma once
// Exception records (except_log): a reading an operator wants verified is
// entered for a customer, edited while open, dealt with once (alone or with
// the customer's other open records) and then final; only open records can
// be deleted. Every change needs permission 10 and is guarded in its
// statement, so a record dealt with meanwhile on another workstation is
// never changed again.
//
// The texts operators chose to keep ("保存为默认") are remembered per
// workstation in base.cfg as key names without values: reasons in
// [TFrmExceptLogInfo], dealing contents in [TFrmExceptLogInfoContent].
#include "records/period.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace records {

inline constexpr int kExceptPermission = 10; // 异常处理
inline constexpr int kExceptTextMax = 255;   // characters of reason and dealing content

inline const QString kReasonEmpty = QStringLiteral("原因不能为空！");
inline const QString kReasonTooLong = QStringLiteral("原因不能超过255个字符！");
inline const QString kContentTooLong = QStringLiteral("处理内容不能超过255个字符！");
inline const QString kDealFailed = QStringLiteral("处理失败！");
inline const QString kSaveFailed = QStringLiteral("保存失败！");
inline const QString kNoRight = QStringLiteral("权限不够！");
inline const QString kNoItem = QStringLiteral("未选择项！");
inline const QString kDeleteQuestion = QStringLiteral("确定要删除此记录吗?");
inline const QString kDeleteFailed = QStringLiteral("已处理数据不能删除，或服务器网络异常！");

// The record dialog's modes (the id it is opened with in brackets).
enum class ExceptMode : int {
    Entry = 0,            // a new record (customer id)
    Deal = 1,             // deal with one record (record id)
    Edit = 2,             // edit an open record (record id)
    DealSameCustomer = 3, // deal with every open record of the record's customer (record id)
};
inline bool isDealMode(ExceptMode m) { return m == ExceptMode::Deal || m == ExceptMode::DealSameCustomer; }

// What the dialog shows: the customer, and in the record modes the record.
struct ExceptInfo
{
    bool found = false; // the customer (entry) or the record was read
    qint64 customerId = 0;
    qint64 recordId = 0;
    QString name, address, mobile, cardNumber, chargeId, meterLogic;
    QString meterMac;    // decimal address; empty: none
    QString lastReading; // the last reading known (entry: the customer's); empty: none
    QString lastTime;    // its time, "yyyy-MM-dd hh:mm:ss"; empty: none
    // The record.
    QString reserve1; // reading to verify
    QDate realDate;
    QString reason;
    QString ctrlUser;
    bool dealt = false;
    QDate dealDate;
    QString realReading;
    QString dealUser;
    QString dealContent;
    QString writeDealUser;

    // Saving is possible: found, and not dealt with yet.
    bool canSave() const { return found && !dealt; }
};
ExceptInfo loadExceptInfo(TDM_TWO& dm, ExceptMode mode, qint64 id);

// What the operator typed.
struct ExceptInput
{
    // Entry and edit.
    QString reading;  // 待核抄数 (digits; anything else is written as -1)
    QDate readingDate;
    QString reason;
    // Dealing.
    QString realReading; // 实际读数 (digits; anything else -1)
    QDate dealDate;
    QString dealUser;
    QString dealContent;
};

// Saves in the dialog's mode; tells the operator why not and returns false
// (nothing written) when the input is refused, the record is no longer open,
// or the statement failed.
bool saveExcept(TDM_TWO& dm, Notifier& notifier, ExceptMode mode, const ExceptInfo& info, const ExceptInput& input);

// Deletes an open record after the question; false (and why) otherwise.
bool deleteExcept(TDM_TWO& dm, Notifier& notifier, qint64 recordId);

// ---------------------------------------------------------------- the list

enum class ExceptFilter : quint8 { All, Dealt, Open }; // 全部, 已处理, 未处理
// Every record (no period: on show and after "同号处理"), or those written in the period.
QString exceptListSql(const std::optional<DayPeriod>& writtenIn, ExceptFilter filter);
// One record with its customer, as the dialog reads it.
QString exceptRecordSql(qint64 recordId);
// Rewrites a list row from its record as it is now (refreshselecteditem).
// False when the record is gone or could not be read.
bool refreshExceptRow(TDM_TWO& dm, shell::ColumnTableModel& model, int row, qint64 recordId);

// "复制地址码" / "复制所有地址码": the cells of the column showing `field`
// (found by its table entry, so a moved column is still found) in the given
// rows (none given: every row), each followed by CR LF when `lineEnds`.
// Empty when the column is hidden.
QString copyColumnText(const shell::ColumnTableModel& model, QStringView field, const std::vector<int>& rows,
                       bool lineEnds);

// ---------------------------------------------------------------- remembered texts

inline const QString kReasonSection = QStringLiteral("TFrmExceptLogInfo");
inline const QString kContentSection = QStringLiteral("TFrmExceptLogInfoContent");
// The remembered texts of a section in file order.
QStringList rememberedTexts(const QString& programDir, const QString& section);
// Whether the settings file can keep the text as a key name: not empty, no
// line break or "=", no leading "[", ";" or "#", no blanks around it.
bool canRemember(const QString& text);
// Adds the text (an equal one is replaced in place). False when it cannot be
// kept or the file cannot be written.
bool rememberText(const QString& programDir, const QString& section, const QString& text);

} // namespace records
