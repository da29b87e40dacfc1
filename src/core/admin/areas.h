#pragma once
// Areas (table `building`) and their blocks (`house`): the editors' rules
// and statements, the address manager's lists and icons, and deleting an
// area or a block only when no customer uses it. Every typed text goes into
// SQL through sql::format; a name longer than its column is refused, never
// cut.
#include "shell/fieldlength.h"
#include "shell/rowconverter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace admin {

// ---- texts
inline constexpr char16_t kNameEmpty[] = u"名称不能为空！";
inline constexpr char16_t kNameTaken[] = u"名称不能重复！";
inline constexpr char16_t kAddedReload[] = u"已添加,请重新加载！";
inline constexpr char16_t kSaveFailed[] = u"保存失败！";
inline constexpr char16_t kNoAreaToDelete[] = u"未选择小区删除！";
inline constexpr char16_t kAreaInUse[] = u"此小区已经被使用，不能删除！";
inline constexpr char16_t kAskDeleteArea[] = u"确定要删除此小区吗？";
inline constexpr char16_t kChooseBlock[] = u"选择楼栋!";
inline constexpr char16_t kChooseArea[] = u"选择小区!";
inline constexpr char16_t kBlockInUse[] = u"此楼栋已经被使用，不能删除！";
inline constexpr char16_t kAskDeleteBlock[] = u"确定要删除此楼栋吗？";
inline constexpr char16_t kDeleteFailed[] = u"删除失败！";

// Column sizes (characters) of the texts an operator types here.
inline constexpr int kNameMax = 64;
inline constexpr int kAddressMax = 255;
inline constexpr int kRegionMax = 64;

// "<what>不能超过<max>个字！": a text longer than its column.
QString tooLongText(const QString& what, int max);
// The message for the first field whose text is longer than its column
// (characters counted as the database counts them); empty when all fit.
QString firstTooLong(std::initializer_list<shell::FieldText> fields);

// The four "抄表频率" items in value order (code kind 5): 月月抄, 单月抄, 双月抄, 验收中.
QStringList readFreqTexts();

// ---- area editor ("小区管理")

struct AreaForm
{
    qint64 id = -1; // -1: a new area
    QString name, address, region;
    int readFreq = 0; // item index 0..3
    bool valid = true;
};

// The area for the edit mode ("select * from building where id = …"): a
// negative or unknown reading rhythm shows the first item. Nothing when the
// area is gone or the statement failed.
std::optional<AreaForm> loadArea(TDM_TWO& dm, qint64 id);
// "保存": the trimmed name must be there and free (the area itself excepted),
// the texts must fit; then the area is added or rewritten with the texts as
// typed. The saved id (> 0), or 0 after telling the operator why not.
qint64 saveArea(TDM_TWO& dm, Notifier& n, const AreaForm& f);

// ---- block editor ("楼栋管理")

struct BlockForm
{
    qint64 id = -1;       // -1: a new block
    qint64 buildingId = 0; // its area
    QString name;
    bool valid = true;
};

std::optional<BlockForm> loadBlock(TDM_TWO& dm, qint64 id);
// "保存": the trimmed name must be there and free within the area. The saved
// id when the statement changed a row, else 0 after telling the operator.
qint64 saveBlock(TDM_TWO& dm, Notifier& n, const BlockForm& f);

// ---- address manager ("地址管理") and block manager

// Statements of the two lists.
QString areaListSql();
QString blockListSql(qint64 areaId);

// Icon indexes of the address manager: an area 0 accepted, 1 valid, 2
// neither; a block 3 when it or its area is accepted, else 4 when it or its
// area is valid, else 5.
int areaIcon(bool accepted, bool valid);
int blockIcon(bool accepted, bool valid, bool areaAccepted, bool areaValid);
// The fill options of the two lists: row data = id, icon as above.
shell::FillOptions areaFill();
shell::FillOptions blockFill(bool areaAccepted, bool areaValid);

// The area's own marks, for its blocks' icons.
struct AreaMarks
{
    bool accepted = false;
    bool valid = false;
};
AreaMarks areaMarksOf(const shell::RowSource& rows, int row);
// The same from a row of the area list (its coded cells).
AreaMarks areaMarksOf(const shell::ColumnTableModel& areas, int row);

// The rows of the two lists for the block manager's boxes, in list order.
struct NamedRow
{
    qint64 id = 0;
    QString name;
    bool valid = false;
    bool accepted = false;
};
// openRecord's result (rows, 0, or a negative code).
int loadAreaRows(TDM_TWO& dm, QList<NamedRow>& out);
int loadBlockRows(TDM_TWO& dm, qint64 areaId, QList<NamedRow>& out);

// Deletes an area (areaId <= 0: none chosen) after the operator agrees, when
// no customer belongs to it, by area or through one of its blocks. The
// blocks and the area go in one transaction. True when the area is gone;
// otherwise the operator was told why (nothing when they declined).
bool deleteArea(TDM_TWO& dm, Notifier& n, qint64 areaId);
// Deletes a block of an area after the operator agrees, when no customer
// uses it. True when the block is gone.
bool deleteBlock(TDM_TWO& dm, Notifier& n, qint64 areaId, qint64 blockId);

// The name the list export proposes: <programDir>/files/BUILD<yyyyMMdd>
// (areas) or HOUSE<yyyyMMdd> (blocks).
QString exportFileName(const QString& programDir, bool blocks, const QDate& day = QDate::currentDate());

} // namespace admin
