/*
 * Builds the area tree, with areas and their blocks, from the rows of a tree view. Each node gets
 * a label and icons, the nodes are sorted by locale when read rhythms are shown, and "未分小区" is
 * always appended last. The tree keeps tick states, where a block counter per area yields the
 * partial state, applies the quick-check buttons, and turns the ticks into area ids, block ids and
 * an unassigned flag for checkedAreasSql. It also moves customers to an area or block after
 * checking rights, target and ids, and reads and writes the newline id payload.
 */
#include "mainwindow/trees.h"

#include "db/resultset.h"
#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/schema.h"
#include "shell/strings.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace mainwindow {

QString areaLabel(int bits, const QString& name, const QString& region, int readFreq, qint64 counts)
{
    QString label = name;
    // The region is put in front first, then the rhythm: bits for all three, name "A", region "R",
    // rhythm 1, 5 customers gives "1 R A(5)".
    if (bits & AreaShowRegion) label = region + u' ' + label;
    if (bits & AreaShowReadFreq) label = QString::number(readFreq) + u' ' + label;
    if (bits & AreaShowCounts) label += u'(' + QString::number(counts) + u')';
    return label;
}

namespace {

NodeIcons areaIcons(bool accepted, int readFreq)
{
    // The second icon follows the rhythm: rhythm 2 gives icon 8.
    return {accepted ? 1 : 2, 6 + readFreq};
}

NodeIcons blockIcons(bool accepted)
{
    return {accepted ? 4 : 5, 3};
}

// Sorts by text as the operator's locale orders it. Sort keys, and one
// collator for the whole tree, keep a tree of thousands of areas fast.
template <typename T, typename TextOf>
void sortByText(const QCollator& coll, std::vector<T>& items, TextOf textOf)
{
    if (items.size() < 2) return;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(items.size());
    // One key per item, built once, so the sort compares keys instead of running the collator on
    // every comparison.
    for (const T& it : items) keys.push_back(coll.sortKey(textOf(it)));
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // A stable sort over positions keeps items with equal text in query order; the items are then
    // moved once into their new places.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace

// --------------------------------------------------------------------- AreaTree

QString AreaTree::querySql(const QString& view)
{
    // The view name comes from the session, but it is pasted as an identifier:
    // only the two tree views are accepted.
    if (view != QStringView(schema::kBuildingTree) && view != QStringView(schema::kBuildingTreeCheck)) return {};
    // The order by building_id keeps each area's rows adjacent, which build() needs in order to
    // group them.
    return u"select building_id,house_id,building_name,house_name,read_freq,building_ischeck,house_ischeck,"
           u"region,counts from "_s
           + view + u" order by building_id,house_id"_s;
}

int AreaTree::load(TDM_TWO& dm)
{
    const QString sqlText = querySql(dm.gcustomcountstr);
    // An unknown view leaves a tree that holds only "未分小区" and gives kFailed.
    if (sqlText.isEmpty()) {
        dm.mylog(2, u"area tree: unknown tree view "_s + dm.gcustomcountstr);
        clear(dm.gareadiscontent);
        return TDM_TWO::kFailed;
    }
    Query q;
    const int n = dm.openRecord(q, sqlText);
    if (n <= 0) {
        // An empty or failed query also leaves only "未分小区", and openRecord's result is passed on.
        clear(dm.gareadiscontent);
        return n;
    }
    build(q.result(), dm.gareadiscontent);
    return n;
}

void AreaTree::clear(int bits)
{
    m_bits = bits;
    m_areas.clear();
    m_areaIndex.clear();
    m_total = 0;
    finish();
}

void AreaTree::build(const std::vector<AreaRow>& rows, int bits)
{
    m_bits = bits;
    m_areas.clear();
    m_areaIndex.clear();
    m_total = 0;
    bool first = true;
    qint64 prev = 0;
    for (const AreaRow& r : rows) {
        // A new area starts wherever the building id changes, so rows must be grouped by area:
        // rows (1,10), (1,11), (2,0) give area 1 with blocks 10 and 11, and area 2 with none.
        if (first || r.buildingId != prev) {
            first = false;
            prev = r.buildingId;
            AreaNode a;
            a.id = r.buildingId;
            a.name = r.buildingName;
            a.region = r.region;
            a.readFreq = r.readFreq;
            a.counts = r.counts;
            a.label = areaLabel(bits, a.name, a.region, a.readFreq, a.counts);
            a.icons = areaIcons(r.buildingAccepted, r.readFreq);
            // The root's total adds each area's count once, from its first row.
            m_total += r.counts;
            m_areas.push_back(std::move(a));
        }
        // House id 0 marks an area with no block in that row, so no block is added.
        if (r.houseId != 0) {
            BlockNode b;
            b.id = r.houseId;
            b.name = r.houseName;
            b.icons = blockIcons(r.houseAccepted);
            m_areas.back().blocks.push_back(std::move(b));
        }
    }
    finish();
}

void AreaTree::build(const db::ResultSet& rs, int bits)
{
    const int cB = rs.columnIndex(u"building_id"), cH = rs.columnIndex(u"house_id");
    const int cBN = rs.columnIndex(u"building_name"), cHN = rs.columnIndex(u"house_name");
    const int cF = rs.columnIndex(u"read_freq"), cBC = rs.columnIndex(u"building_ischeck");
    const int cHC = rs.columnIndex(u"house_ischeck"), cR = rs.columnIndex(u"region");
    const int cN = rs.columnIndex(u"counts");
    std::vector<AreaRow> rows;
    rows.reserve(size_t(rs.rowCount()));
    qint64 prev = 0;
    bool first = true;
    for (int i = 0; i < rs.rowCount(); ++i) {
        AreaRow r;
        r.buildingId = rs.toInt64(i, cB);
        r.houseId = rs.toInt64(i, cH);
        // Only an area's first row gives its name and count; the rest are blocks.
        if (first || r.buildingId != prev) {
            r.buildingName = rs.text(i, cBN);
            r.region = rs.text(i, cR);
            r.readFreq = rs.toInt(i, cF);
            r.buildingAccepted = rs.toInt64(i, cBC) != 0;
            r.counts = rs.toInt64(i, cN);
            first = false;
            prev = r.buildingId;
        }
        if (r.houseId != 0) {
            r.houseName = rs.text(i, cHN);
            r.houseAccepted = rs.toInt64(i, cHC) != 0;
        }
        rows.push_back(std::move(r));
    }
    build(rows, bits);
}

void AreaTree::finish()
{
    // Sorting happens only when the rhythm is shown; the label then begins with the rhythm number,
    // so areas sort by rhythm as text, then region and name, ignoring letter case. Blocks sort by
    // name.
    if (m_bits & AreaShowReadFreq) {
        QCollator coll;
        coll.setCaseSensitivity(Qt::CaseInsensitive);
        sortByText(coll, m_areas, [](const AreaNode& a) { return a.label; });
        for (AreaNode& a : m_areas) sortByText(coll, a.blocks, [](const BlockNode& b) { return b.name; });
    }
    // The index is built after sorting, so it holds final positions, and before "未分小区" is
    // appended, so that node is not in it.
    m_areaIndex.reserve(qsizetype(m_areas.size()));
    for (int i = 0; i < int(m_areas.size()); ++i) m_areaIndex.insert(m_areas[size_t(i)].id, i);
    // "未分小区" stays last: it is not an area of the register.
    AreaNode none;
    none.id = 0;
    none.name = none.label = QString::fromUtf16(kUnassignedText);
    // A rhythm of -1 keeps the month quick-checks from ever ticking this node.
    none.readFreq = -1;
    none.icons = {2, 0};
    m_areas.push_back(std::move(none));
}

QString AreaTree::rootLabel() const
{
    return QString::fromUtf16(kAllAreasText) + u'(' + QString::number(m_total) + u')';
}

int AreaTree::findArea(qint64 buildingId) const
{
    const auto it = m_areaIndex.constFind(buildingId);
    // The unassigned node is never found by id; find() reaches it through buildingId <= 0 instead.
    if (it == m_areaIndex.cend() || isUnassigned(*it)) return -1;
    return *it;
}

int AreaTree::findBlock(int area, qint64 houseId) const
{
    if (area < 0 || area >= areaCount()) return -1;
    const auto& blocks = m_areas[size_t(area)].blocks;
    for (int j = 0; j < int(blocks.size()); ++j)
        if (blocks[size_t(j)].id == houseId) return j;
    return -1;
}

AreaNodeRef AreaTree::find(qint64 buildingId, qint64 houseId) const
{
    // Building id 0 or below means "未分小区", the last area that finish() appends.
    if (buildingId <= 0) return {1, areaCount() - 1, -1};
    const int a = findArea(buildingId);
    if (a < 0) return {};
    if (houseId != 0) {
        const int b = findBlock(a, houseId);
        // A block that is not found falls back to its area, so a customer whose block is gone
        // still selects its area.
        if (b >= 0) return {2, a, b};
    }
    return {1, a, -1};
}

AreaTarget AreaTree::target(const AreaNodeRef& ref) const
{
    AreaTarget t;
    t.level = ref.level;
    // Out-of-range refs give a target with only the level set.
    if (ref.level >= 1 && ref.area >= 0 && ref.area < areaCount()) {
        const AreaNode& a = m_areas[size_t(ref.area)];
        t.buildingId = a.id;
        if (ref.level == 2 && ref.block >= 0 && ref.block < int(a.blocks.size()))
            t.houseId = a.blocks[size_t(ref.block)].id;
    }
    return t;
}

QString AreaTree::label(const AreaNodeRef& ref) const
{
    if (ref.level == 0) return rootLabel();
    // Expects a valid ref, from find() or the tree itself; the indexes are not range-checked here.
    if (ref.level == 1) return m_areas[size_t(ref.area)].label;
    if (ref.level == 2) return m_areas[size_t(ref.area)].blocks[size_t(ref.block)].name;
    return {};
}

NodeIcons AreaTree::icons(const AreaNodeRef& ref) const
{
    if (ref.level == 0) return rootIcons();
    if (ref.level == 1) return m_areas[size_t(ref.area)].icons;
    if (ref.level == 2) return m_areas[size_t(ref.area)].blocks[size_t(ref.block)].icons;
    return {};
}

CheckState AreaTree::areaState(int area) const
{
    const AreaNode& a = m_areas[size_t(area)];
    // An area without blocks keeps its own flag; an area with blocks is derived from the counter:
    // 1 of 3 blocks ticked gives Partial.
    if (a.blocks.empty()) return a.checked ? CheckState::Checked : CheckState::Unchecked;
    if (a.checkedBlocks == 0) return CheckState::Unchecked;
    if (a.checkedBlocks == int(a.blocks.size())) return CheckState::Checked;
    return CheckState::Partial;
}

CheckState AreaTree::rootState() const
{
    int checked = 0;
    for (int i = 0; i < areaCount(); ++i) {
        const CheckState s = areaState(i);
        // Any partial area makes the root partial at once, without looking at the rest.
        if (s == CheckState::Partial) return CheckState::Partial;
        if (s == CheckState::Checked) ++checked;
    }
    if (checked == 0) return CheckState::Unchecked;
    return checked == areaCount() ? CheckState::Checked : CheckState::Partial;
}

CheckState AreaTree::state(const AreaNodeRef& ref) const
{
    if (ref.level == 0) return rootState();
    if (ref.level == 1) return areaState(ref.area);
    if (ref.level == 2)
        return m_areas[size_t(ref.area)].blocks[size_t(ref.block)].checked ? CheckState::Checked
                                                                           : CheckState::Unchecked;
    return CheckState::Unchecked;
}

void AreaTree::setAreaChecked(AreaNode& a, bool on)
{
    a.checked = on;
    for (BlockNode& b : a.blocks) b.checked = on;
    // Keeps checkedBlocks equal to the number of ticked blocks, which areaState relies on.
    a.checkedBlocks = on ? int(a.blocks.size()) : 0;
}

void AreaTree::setChecked(const AreaNodeRef& ref, bool on)
{
    if (ref.level == 0) {
        for (AreaNode& a : m_areas) setAreaChecked(a, on);
    } else if (ref.level == 1) {
        setAreaChecked(m_areas[size_t(ref.area)], on);
    } else if (ref.level == 2) {
        AreaNode& a = m_areas[size_t(ref.area)];
        BlockNode& b = a.blocks[size_t(ref.block)];
        // Setting a block to the state it already has returns early, so the counter is not counted
        // twice.
        if (b.checked == on) return;
        b.checked = on;
        a.checkedBlocks += on ? 1 : -1;
        // The area's own flag is true only when every block is ticked.
        a.checked = a.checkedBlocks == int(a.blocks.size());
    }
}

void AreaTree::apply(QuickCheck q)
{
    for (int i = 0; i < areaCount(); ++i) {
        AreaNode& a = m_areas[size_t(i)];
        switch (q) {
        case QuickCheck::Clear: setAreaChecked(a, false); break;
        case QuickCheck::Invert: {
            const CheckState s = areaState(i);
            // Invert flips only whole areas; partly ticked areas stay as they are.
            if (s != CheckState::Partial) setAreaChecked(a, s == CheckState::Unchecked);
            break;
        }
        // "未分小区" has no rhythm (-1), so the month buttons never check it.
        case QuickCheck::OddMonths: setAreaChecked(a, a.readFreq == 1); break;
        case QuickCheck::EvenMonths: setAreaChecked(a, a.readFreq == 2); break;
        case QuickCheck::EveryMonth: setAreaChecked(a, a.readFreq == 0); break;
        }
    }
}

CheckedSelection AreaTree::checkedSelection() const
{
    CheckedSelection sel;
    for (int i = 0; i < areaCount(); ++i) {
        const AreaNode& a = m_areas[size_t(i)];
        const CheckState s = areaState(i);
        // A fully ticked area gives its own id and none of its blocks; only partly ticked areas
        // list their ticked blocks.
        if (s == CheckState::Checked) {
            if (isUnassigned(i))
                sel.unassigned = true;
            else
                sel.areas << a.id;
        } else if (s == CheckState::Partial) {
            for (const BlockNode& b : a.blocks)
                if (b.checked) sel.blocks << b.id;
        }
    }
    return sel;
}

bool AreaTree::rename(const AreaNodeRef& ref, const QString& name)
{
    // "未分小区" cannot be renamed; an area's label is rebuilt with the current bits, and its position
    // is not sorted again.
    if (ref.level == 1 && ref.area >= 0 && ref.area < areaCount() && !isUnassigned(ref.area)) {
        AreaNode& a = m_areas[size_t(ref.area)];
        a.name = name;
        a.label = areaLabel(m_bits, a.name, a.region, a.readFreq, a.counts);
        return true;
    }
    if (ref.level == 2 && ref.area >= 0 && ref.area < areaCount()) {
        AreaNode& a = m_areas[size_t(ref.area)];
        if (ref.block < 0 || ref.block >= int(a.blocks.size())) return false;
        a.blocks[size_t(ref.block)].name = name;
        return true;
    }
    return false;
}

bool AreaTree::markAccepted(const AreaNodeRef& ref)
{
    if (ref.level == 1 && ref.area >= 0 && ref.area < areaCount() && !isUnassigned(ref.area)) {
        // The area's first icon becomes 1, the accepted one from areaIcons, and its second becomes
        // 0; blocks get blockIcons(true).
        m_areas[size_t(ref.area)].icons = {1, 0};
        return true;
    }
    if (ref.level == 2 && ref.area >= 0 && ref.area < areaCount()) {
        AreaNode& a = m_areas[size_t(ref.area)];
        if (ref.block < 0 || ref.block >= int(a.blocks.size())) return false;
        a.blocks[size_t(ref.block)].icons = {4, 3};
        return true;
    }
    return false;
}

AreaPopupState AreaTree::popupState(const AreaTarget& t)
{
    AreaPopupState s;
    // The node commands need a real area or block: level 1 with a building id, or level 2 with a
    // house id, so "未分小区" (id 0) gets none.
    const bool node = t.level >= 1 && (t.level == 1 ? t.buildingId != 0 : t.houseId != 0);
    s.areaInfo = s.areaCheck = s.blockAdd = node;
    // The percentage command is offered on the root and on areas, not on blocks.
    s.sonAreaValidPercent = t.level != 2;
    return s;
}

// --------------------------------------------------------------------- moving customers

std::optional<QList<qint64>> parseCustomerIds(const QStringList& ids)
{
    QList<qint64> out;
    out.reserve(ids.size());
    for (const QString& s : ids) {
        const QString t = s.trimmed();
        // Blank entries are skipped, so the trailing empty line of a payload is harmless.
        if (t.isEmpty()) continue;
        // Digits only: a sign, blanks inside or a hexadecimal text is not an id.
        for (QChar c : t)
            if (c < u'0' || c > u'9') return std::nullopt;
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        // Zero and values too large for qint64 reject the whole list.
        if (!ok || v <= 0) return std::nullopt;
        // A repeated id is kept once, at its first place.
        if (!out.contains(v)) out << v;
    }
    return out;
}

std::optional<QList<qint64>> parseCustomerIds(const QByteArray& payload)
{
    // A round trip: {12, 15} is written as "12\n15\n", split into "12", "15", "", and read back as
    // [12, 15].
    return parseCustomerIds(QString::fromLatin1(payload).split(u'\n'));
}

QByteArray customerIdsPayload(const QList<qint64>& ids)
{
    QByteArray out;
    for (qint64 id : ids) {
        out += QByteArray::number(id);
        out += '\n';
    }
    return out;
}

MoveResult moveCustomers(TDM_TWO& dm, const QStringList& ids, qint64 buildingId, qint64 houseId)
{
    const auto parsed = parseCustomerIds(ids);
    if (!parsed) {
        MoveResult r;
        // Any unreadable id rejects the whole move before the register is touched.
        r.message = QString::fromUtf16(kMoveBadIds);
        return r;
    }
    return moveCustomers(dm, *parsed, buildingId, houseId);
}

MoveResult moveCustomers(TDM_TWO& dm, const QList<qint64>& ids, qint64 buildingId, qint64 houseId)
{
    MoveResult r;
    // Moving customers changes the register: the same right as managing them.
    if (!dm.getauths(1) || dm.globaluserisvalid <= 0) {
        r.message = QString::fromUtf16(kMoveNoPermission);
        return r;
    }
    // House id 0 is accepted and means the area itself, with no block.
    if (buildingId <= 0 || houseId < 0) {
        r.message = QString::fromUtf16(kMoveBadTarget);
        return r;
    }
    if (ids.isEmpty()) {
        r.message = Str::text(Str::NoCustomerChosen);
        return r;
    }
    QStringList list;
    list.reserve(ids.size());
    for (qint64 id : ids) {
        if (id <= 0) {
            r.message = QString::fromUtf16(kMoveBadIds);
            return r;
        }
        // Every id has been checked to be a positive integer and is written as its number, so the
        // joined in-list holds only digits and commas.
        list << QString::number(id);
    }
    // A customer dropped on an area leaves its old block: a block of another
    // area would hide it from every block list of its new area.
    const QString sqlText = sql::format(u"update customer set building_id = ?,house_id = ? where id in (", //
                                        {buildingId, houseId})
                            + list.join(u',') + u')';
    r.rows = dm.executesql(sqlText);
    // Zero changed rows counts as a failure, just like an error.
    if (r.rows <= 0) {
        r.message = QString::fromUtf16(kMoveFailed);
        return r;
    }
    r.ok = true;
    r.ids = ids;
    return r;
}

} // namespace mainwindow
