#pragma once
// Price groups, their dated schemes and the schemes' sub-items: the lists,
// the rules of the editors and the writes. Schemes are written only through
// UPDATE_PRICEMODE; groups and sub-items with plain statements, each save in
// one transaction.
#include "shell/columns.h"

#include <QDate>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class TDM_TWO;
class Notifier;

namespace billing {

// ---- lists

// The group list (caption column first) and the scheme list. The scheme
// editor takes its initial values from scheme-list cells by position, so
// the order of priceSchemeColumns() is binding.
const shell::ColumnTable& priceGroupColumns();
// The group list shows `startstyle` as its text ("起始读数", "起始日期"):
// the fill options' lookups for that column.
inline constexpr int kStartStyleKind = 104;
QHash<int, QHash<qint64, QString>> priceGroupLookups();
const shell::ColumnTable& priceSchemeColumns();
QString priceGroupsSql();                 // "select * from paymentgroups"
QString priceSchemesSql(int groupId);     // the group's schemes, oldest first
QString subItemsSql(int schemeId);        // the scheme's sub-items in list order

// Positions in priceSchemeColumns().
enum SchemeCol : int {
    SchemeSteps = 0,
    SchemeNotify,
    SchemeStop,
    SchemeStart,
    SchemeEnd,
    SchemeOther,
    SchemeEdit,
    SchemeTon1, // ton k at SchemeTon1 + 2(k-1), rate k right after it
    SchemeMinimum = SchemeTon1 + 10,
    SchemeColumnCount
};

// ---- groups

struct PriceGroup
{
    int id = 0;
    QString name;
    bool isDefault = false; // in_using
    int settlePeriod = 0;   // 0..5
    QString daySumLimit = QStringLiteral("0");
    QString memo;
    int startStyle = 0;     // 0 start reading, 1 start date
    QString startTon = QStringLiteral("0");
    QDate startDate;
    QDate balanceDate;
};

// The group row; no value when it cannot be read.
std::optional<PriceGroup> loadPriceGroup(TDM_TWO& dm, int groupId);

// Saves a group (id 0: new) in one transaction: when it becomes the default,
// the other groups lose the flag first. `wasDefault`: the group was the
// default before this edit (then the flag is not reset). Messages go to the
// operator; true when saved.
bool savePriceGroup(TDM_TWO& dm, Notifier& n, const PriceGroup& g, bool wasDefault);

// Deletes a group after the question; refused with a message while
// customers, settlements or schemes still use it.
bool deletePriceGroup(TDM_TWO& dm, Notifier& n, int groupId);

// ---- schemes

// What the scheme editor holds, as typed.
struct SchemeForm
{
    QString steps;
    std::array<QString, 5> tons;
    std::array<QString, 5> rates;
    QString notifyMoney, stopMoney, otherMoney, minimumMoney;
    QDate start, end;
};

// The first failing rule of the scheme editor, in its order: step count
// 1..5, then step prices and tons (a text that is not an integer stops with
// a conversion message), then the four amounts and the dates. Empty when
// the form passes.
QString validateScheme(const SchemeForm& f);

// "存在多阶梯,请确认是否设置了结算周期？" is asked for two or more steps.
bool schemeNeedsPeriodQuestion(const SchemeForm& f);

// Editor modes.
enum class SchemeMode { New = 1, EditLast = 2, EditOlder = 3 };

struct SchemeDates
{
    QDate start, end;
};
// The dates the editor opens with. New: the day after the template's end
// (today when that is not a date), ending 72 months later less a day.
// Edit: the row's dates, or today and 72 months later less a day.
SchemeDates proposeSchemeDates(SchemeMode mode, const QString& templateStart, const QString& templateEnd,
                               const QDate& today);

// The form from a scheme-list row's cells (by the column positions above).
SchemeForm schemeFormFromCells(const QStringList& cells);

// The other schemes of the group whose days overlap the form's dates, by id.
QList<int> overlappingSchemes(TDM_TWO& dm, int schemeId, int groupId, const SchemeForm& f, bool* ok = nullptr);

// Saves through UPDATE_PRICEMODE (the form already validated): operate1 0
// for a new scheme, else `schemeId`. Dates overlapping other schemes of the
// group are allowed (the newest scheme is in force on the days they share);
// the operator is told so first and may go back to the editor. Shows
// "保存成功！" or the failure; true when saved.
bool saveScheme(TDM_TWO& dm, Notifier& n, SchemeMode mode, int schemeId, int groupId, const QString& groupName,
                const SchemeForm& f);

// Deletes a scheme after the question; refused with a message while it has
// sub-items, has been used by a settlement, or is in force for customers.
bool deleteScheme(TDM_TWO& dm, Notifier& n, int schemeId, int groupId);

// ---- sub-items

struct SubItem
{
    QString name;
    std::array<QString, 5> prices;
};

// The check of the sub-item editor: names not empty, prices integers, and
// for every used step the prices adding up to the scheme's rate. `rates`
// and `validSteps` come from the scheme. Empty when it passes.
QString validateSubItems(const QList<SubItem>& items, const std::array<qint64, 5>& rates, int validSteps);

QList<SubItem> loadSubItems(TDM_TWO& dm, int schemeId, bool* ok = nullptr);

// Validates against the scheme as stored, then replaces the scheme's
// sub-items in one transaction. Shows "保存成功" or why not.
bool saveSubItems(TDM_TWO& dm, Notifier& n, int schemeId, const QList<SubItem>& items);

} // namespace billing
