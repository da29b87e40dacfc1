#pragma once
// The three navigation trees of the main window: what they read, how their
// nodes are labelled, how the area tree's check boxes behave, and the
// statements behind moving customers and relating sub-meters to master
// meters. The widgets in src/ui/mainwindow only show what is built here.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDM_TWO;
class Notifier;

namespace db {
class ResultSet;
}

namespace mainwindow {

// Drag payload of customer rows: decimal customer ids, one per line.
inline constexpr char kCustomerIdsMime[] = "application/x-tarn-customer-ids";

// ===================================================================== area tree

// Bits of `gareadiscontent` (what an area label shows). The name is always shown.
enum AreaLabelBits : int {
    AreaShowCounts = 1,
    AreaShowRegion = 2,
    AreaShowReadFreq = 4, // also sorts the tree by label
    AreaShowName = 8,
};

// Label of an area node: [read_freq ][region ]name[(counts)].
QString areaLabel(int bits, const QString& name, const QString& region, int readFreq, qint64 counts);

inline constexpr char16_t kAllAreasText[] = u"所有小区";
inline constexpr char16_t kUnassignedText[] = u"未分小区";

// Check states with the numbers the rest of the program uses for them.
enum class CheckState : int { Unchecked = 1, Checked = 2, Partial = 3 };

// Icon indexes (normal / selected) of the main window's tree image list.
struct NodeIcons
{
    int normal = 0;
    int selected = 0;
};

// One row of the tree view (building_tree or building_tree_check).
struct AreaRow
{
    qint64 buildingId = 0;
    qint64 houseId = 0;
    QString buildingName, houseName, region;
    int readFreq = 0;
    bool buildingAccepted = false;
    bool houseAccepted = false;
    qint64 counts = 0;
};

struct BlockNode
{
    qint64 id = 0;
    QString name;
    NodeIcons icons;
    bool checked = false;
};

struct AreaNode
{
    qint64 id = 0;          // 0 only for "未分小区"
    QString name, region;
    int readFreq = 0;       // kept for the quick checks, whatever the icons show
    qint64 counts = 0;
    QString label;
    NodeIcons icons;
    bool checked = false;   // own state; an area with blocks derives it from them
    int checkedBlocks = 0;
    std::vector<BlockNode> blocks;
};

// Where a node sits: level 0 the root, 1 an area (or "未分小区"), 2 a block.
struct AreaNodeRef
{
    int level = -1;  // -1: no node
    int area = -1;   // index among the level-1 nodes
    int block = -1;  // index among the area's blocks
    bool isValid() const { return level >= 0; }
    bool operator==(const AreaNodeRef&) const = default;
};

// What a node stands for in the database.
struct AreaTarget
{
    int level = -1;
    qint64 buildingId = 0; // a block's parent area for level 2
    qint64 houseId = 0;
};

enum class QuickCheck { Clear, Invert, OddMonths, EvenMonths, EveryMonth };

// The input of commands that act on the checked areas: fully checked areas,
// and the checked blocks of partly checked ones.
struct CheckedSelection
{
    QList<qint64> areas;
    QList<qint64> blocks;
    bool unassigned = false; // "未分小区" is checked
    bool isEmpty() const { return areas.isEmpty() && blocks.isEmpty() && !unassigned; }
};

// Which items of the area tree's popup menu are shown for a node.
struct AreaPopupState
{
    bool areaInfo = false;          // "区域信息"
    bool areaCheck = false;         // "区域验收"
    bool blockAdd = false;          // "楼栋添加"
    bool sonAreaValidPercent = true; // "子区域有效表百分比"
};

class AreaTree
{
public:
    // The statement over the tree view; empty when the view is not one of the two tree views.
    static QString querySql(const QString& view);

    // Rebuilds from the database with one query over `dm.gcustomcountstr`.
    // Returns the openRecord result (count, 0, -1, -2); on a failure the tree
    // holds only the root and "未分小区".
    int load(TDM_TWO& dm);
    // Rebuilds from rows already read (ordered by area, then block).
    void build(const std::vector<AreaRow>& rows, int bits);
    void build(const db::ResultSet& rs, int bits);
    void clear(int bits = 15);

    int bits() const { return m_bits; }
    qint64 total() const { return m_total; }
    QString rootLabel() const;
    static NodeIcons rootIcons() { return {1, 0}; }

    // Level-1 nodes: the areas, then "未分小区" as the last one.
    int areaCount() const { return int(m_areas.size()); }
    const AreaNode& area(int i) const { return m_areas[size_t(i)]; }
    bool isUnassigned(int i) const { return i == areaCount() - 1; }
    // Index of the area node with this building id (not "未分小区"); -1 when absent.
    int findArea(qint64 buildingId) const;
    int findBlock(int area, qint64 houseId) const;
    AreaNodeRef find(qint64 buildingId, qint64 houseId) const;

    AreaTarget target(const AreaNodeRef& ref) const;
    QString label(const AreaNodeRef& ref) const;
    NodeIcons icons(const AreaNodeRef& ref) const;

    // ---- check boxes (tri-state, cascading both ways)
    CheckState state(const AreaNodeRef& ref) const;
    CheckState rootState() const;
    CheckState areaState(int area) const;
    // Checking a parent checks everything below it; a child change recomputes its parents.
    void setChecked(const AreaNodeRef& ref, bool on);
    // Acts on level-1 nodes only; a partly checked area keeps its state on Invert.
    void apply(QuickCheck q);
    CheckedSelection checkedSelection() const;

    // ---- changes made by other windows on a node (no reload)
    bool rename(const AreaNodeRef& ref, const QString& name);
    // Accepted area: icons 1/0; accepted block: icons 4/3.
    bool markAccepted(const AreaNodeRef& ref);

    static AreaPopupState popupState(const AreaTarget& t);

private:
    void finish();
    void setAreaChecked(AreaNode& a, bool on);

    std::vector<AreaNode> m_areas;
    QHash<qint64, int> m_areaIndex;
    qint64 m_total = 0;
    int m_bits = 15;
};

// ---- moving customers (drop on an area or block)

inline constexpr char16_t kMoveNoPermission[] = u"没有用户管理权限，不能移动用户!";
inline constexpr char16_t kMoveBadIds[] = u"用户编号不正确!";
inline constexpr char16_t kMoveBadTarget[] = u"请拖到小区或楼栋上!";
inline constexpr char16_t kMoveFailed[] = u"移动用户失败!";

// Customer ids from the drag payload (decimal, one per line, blanks ignored);
// nullopt when any line is not a positive decimal number.
std::optional<QList<qint64>> parseCustomerIds(const QByteArray& payload);
std::optional<QList<qint64>> parseCustomerIds(const QStringList& ids);
QByteArray customerIdsPayload(const QList<qint64>& ids);

struct MoveResult
{
    bool ok = false;
    int rows = 0;         // rows matched by the update
    QList<qint64> ids;    // the ids that were moved
    QString message;      // what to tell the operator on a refusal or failure
};

// Moves customers into an area (houseId 0: the block is cleared) or a block
// (buildingId must be the block's area) with one statement. Needs permission 1
// and a valid operator; ids must all be positive numbers.
MoveResult moveCustomers(TDM_TWO& dm, const QStringList& ids, qint64 buildingId, qint64 houseId);
MoveResult moveCustomers(TDM_TWO& dm, const QList<qint64>& ids, qint64 buildingId, qint64 houseId);

// ===================================================================== hub tree

struct CollectorNode
{
    qint64 id = 0;
    QString label;
};

struct HubNode
{
    qint64 id = 0;
    QString label;
    NodeIcons icons;
    std::vector<CollectorNode> collectors;
};

inline constexpr char16_t kAllHubsText[] = u"所有集中器";

// id + " " + alias (mac_addr when the alias is empty) + "[" + counts + "]"
QString hubLabel(qint64 id, const QString& alias, const QString& macAddr, qint64 counts);
NodeIcons hubIcons(int isOnline, qint64 isCheck);

struct HubTreeData
{
    std::vector<HubNode> hubs;
    int result = 0; // openRecord result of the hub query
};

// Hubs in one query and all their collectors in a second one.
HubTreeData loadHubTree(TDM_TWO& dm);
// One hub's node as the tree shows it, with its collectors; none when the hub
// is not (or no longer) the company's or the statement failed.
std::optional<HubNode> loadHubNode(TDM_TWO& dm, qint64 hubId);

struct HubPopupState
{
    bool collectorItems = false; // "采集器删除", "采集器信息", "采集器表管理"
    bool collectorAdd = false;   // "采集器添加"
    bool hubItems = false;       // "集中器管理", "删除集中器", "清除关系", "清除月前关系", "集中器验收"
};
HubPopupState hubPopupState(int level);

// ===================================================================== master meters

inline constexpr char16_t kAddDone[] = u"添加完成";
inline constexpr char16_t kAddFailed[] = u"添加失败";
inline constexpr char16_t kClearDone[] = u"清除完成";
inline constexpr char16_t kClearFailed[] = u"清除失败";
inline constexpr char16_t kNoMasterSelected[] = u"未选择总表!";
inline constexpr char16_t kClearQuestion[] = u"清除选择表的关联总表吗?";

struct MasterMeter
{
    qint64 id = 0;
    QString label;
};

// id + " " + name + "[" + watermeter_mac + "]"
QString masterMeterLabel(qint64 id, const QString& name, const QString& mac);
// Customers whose meter is a master meter; returns the openRecord result.
int loadMasterMeters(TDM_TWO& dm, std::vector<MasterMeter>& out);
// The sub-meters of a master through the operator's customer view; empty
// when the view is not one of the two customer views.
QString subMetersSql(const TDM_TWO& dm, qint64 masterId);

// Plain statements (executesql results: rows or -1).
int relateSubMeter(TDM_TWO& dm, qint64 masterId, qint64 subId);
int removeSubMeter(TDM_TWO& dm, qint64 subId);
// masterId 0: every relation of the company.
int clearMasterRelations(TDM_TWO& dm, qint64 masterId);

// The page's relation commands, with their questions and messages. A master
// id of 0 is the root; nullopt means no node is selected.
class MasterMeterCommands
{
public:
    MasterMeterCommands(TDM_TWO& dm, Notifier& notifier) : m_dm(dm), m_notifier(notifier) {}

    // "<": relates the selected row's customer.
    bool addSelected(std::optional<qint64> master, std::optional<qint64> row);
    // "<<": relates the checked rows in order, stopping at the first failure.
    // Returns how many were related.
    int addChecked(std::optional<qint64> master, const QList<qint64>& rows);
    // ">": removes the row customer's relations as a sub-meter after the question.
    bool delSelected(std::optional<qint64> row);
    // ">>": the same for the checked rows, last first, stopping at the first
    // failure. Returns the ids whose relations are gone (their rows leave the list).
    QList<qint64> delChecked(const QList<qint64>& rows);
    // "清除所有关联表": a master's relations, or all of them on the root.
    bool clearAll(std::optional<qint64> master);

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
};

} // namespace mainwindow
