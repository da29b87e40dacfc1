/*
 * Holds the list's rows for Qt views. setColumns picks which ColumnTable entries are shown and in
 * what order; the row converter turns a RowSource into ListRows for those columns; the model then
 * stores, reorders, checks and drags them. Each column maps to a table entry through m_tags and,
 * for coded entries, to a slot in each row's codes through m_codeSlot. Both are rebuilt together,
 * and incoming rows are resized so their cell and code counts match. The model keeps only a
 * pointer to the ColumnTable, which must therefore outlive it or be replaced by another setColumns
 * call.
 */
#include "shell/columnmodel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QMimeData>
#include <algorithm>
#include <numeric>

namespace shell {

namespace {

// Numbers the coded columns in display order, and every other column gets -1. Coded entries at
// columns 1 and 3 of four give {-1, 0, -1, 1}.
std::vector<int> codeSlots(const ColumnTable* table, const std::vector<int>& tags)
{
    std::vector<int> slots(tags.size(), -1);
    int n = 0;
    for (size_t i = 0; i < tags.size(); ++i)
        if (table && table->isValidIndex(tags[i]) && table->at(tags[i]).isCoded()) slots[i] = n++;
    return slots;
}

} // namespace

// ---------------------------------------------------------------- model

ColumnTableModel::ColumnTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ColumnTableModel::setColumns(const ColumnTable& table, std::vector<int> tags, bool litreTitles)
{
    // Uses a reset rather than a change notice because both columns and rows change. Tags that are
    // not valid table indexes are skipped, so every column has a definition.
    beginResetModel();
    m_table = &table;
    m_tags.clear();
    for (int t : tags)
        if (table.isValidIndex(t)) m_tags.push_back(t);
    m_codeSlot = codeSlots(m_table, m_tags);
    m_litres = litreTitles;
    m_rows = {};
    endResetModel();
}

int ColumnTableModel::codeCount() const
{
    // Counts the columns that have a slot, which is the number of codes each row must hold.
    return int(std::count_if(m_codeSlot.begin(), m_codeSlot.end(), [](int s) { return s >= 0; }));
}

void ColumnTableModel::setLitreTitles(bool litres)
{
    if (m_litres == litres) return;
    m_litres = litres;
    // Only header titles depend on the litre setting, so cells are not refreshed.
    if (!m_tags.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_tags.size()) - 1);
}

int ColumnTableModel::tagOf(int column) const
{
    return column >= 0 && column < int(m_tags.size()) ? m_tags[size_t(column)] : -1;
}

int ColumnTableModel::columnOfTag(int tag) const
{
    const auto it = std::find(m_tags.begin(), m_tags.end(), tag);
    return it == m_tags.end() ? -1 : int(it - m_tags.begin());
}

int ColumnTableModel::columnOfField(QStringView field) const
{
    return m_table ? columnOfTag(m_table->indexOf(field)) : -1;
}

const ColumnDef* ColumnTableModel::columnDef(int column) const
{
    const int tag = tagOf(column);
    return tag >= 0 && m_table ? &m_table->at(tag) : nullptr;
}

RowConverter ColumnTableModel::converter(FillOptions options) const
{
    if (!m_table) return RowConverter();
    return RowConverter(*m_table, m_tags, std::move(options));
}

void ColumnTableModel::clear()
{
    beginResetModel();
    m_rows = {};
    endResetModel();
}

void ColumnTableModel::appendRows(std::vector<ListRow>&& rows)
{
    if (rows.empty()) return;
    // A row converted for other columns (a stale page) must never index past its cells.
    const int cols = int(m_tags.size());
    const int codes = codeCount();
    for (ListRow& r : rows)
        if (r.cellCount() != cols || r.codeCount() != codes) r = r.resized(cols, codes);
    // Rows are resized before beginInsertRows, so views never see a row with too few cells. When
    // the model is empty, the incoming vector is taken whole instead of moved row by row.
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        m_rows.reserve(m_rows.size() + rows.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    }
    endInsertRows();
    // The caller's vector is left empty either way.
    rows.clear();
}

void ColumnTableModel::appendFrom(const RowSource& src, const FillOptions& options)
{
    // Numbering starts at rowCount() + 1 so appended rows continue the running number.
    appendRows(converter(options).convert(src, rowCount() + 1).rows);
}

int ColumnTableModel::fillFrom(const RowSource& src, const FillOptions& options)
{
    clear();
    appendFrom(src, options);
    return rowCount();
}

bool ColumnTableModel::refreshRow(int row, const RowSource& src, int srcRow, const FillOptions& options)
{
    if (row < 0 || row >= rowCount() || srcRow < 0 || srcRow >= src.rowCount()) return false;
    // The running number stays the row's own.
    int number = row + 1;
    // When the row shows an index column whose text is an integer, that number is reused;
    // otherwise the row's position plus one is used.
    if (const int c = columnOfField(u"index"); c >= 0) {
        bool ok = false;
        const int n = m_rows[size_t(row)].cell(c).toInt(&ok);
        if (ok) number = n;
    }
    replaceRow(row, converter(options).convertRow(src, srcRow, number));
    return true;
}

void ColumnTableModel::replaceRow(int row, ListRow&& value)
{
    if (row < 0 || row >= rowCount()) return;
    ListRow& r = m_rows[size_t(row)];
    // The check state belongs to the list, not the source, so it survives the replacement.
    const bool checked = r.checked;
    r = std::move(value);
    r.checked = checked;
    // The new row is resized after taking the check state, so a row converted for other columns
    // still has exactly one cell per column.
    if (r.cellCount() != columnCount() || r.codeCount() != codeCount()) r = r.resized(columnCount(), codeCount());
    if (!m_tags.empty()) Q_EMIT dataChanged(index(row, 0), index(row, int(m_tags.size()) - 1));
}

void ColumnTableModel::removeRowsAt(std::vector<int> rows)
{
    // Out-of-range rows are discarded, then sorting and unique make each duplicate count once.
    std::erase_if(rows, [this](int r) { return r < 0 || r >= rowCount(); });
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Contiguous runs, removed from the last so earlier positions stay valid.
    std::vector<std::pair<int, int>> runs;
    // Rows {2, 3, 7, 8, 9} become runs (2, 3) and (7, 9), and the later run is removed first.
    for (int r : rows) {
        if (!runs.empty() && runs.back().second + 1 == r)
            runs.back().second = r;
        else
            runs.emplace_back(r, r);
    }
    // A reset invalidates persistent indexes, unlike the per-run removals below.
    if (runs.size() > 64) {
        // Many scattered rows: one pass instead of one vector shift per run.
        beginResetModel();
        std::vector<char> drop(m_rows.size(), 0);
        for (int r : rows) drop[size_t(r)] = 1;
        size_t w = 0;
        // Kept rows move down to position w in order, so their relative order is unchanged.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!drop[i]) m_rows[w++] = std::move(m_rows[i]);
        m_rows.resize(w);
        endResetModel();
        return;
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_rows.erase(m_rows.begin() + it->first, m_rows.begin() + it->second + 1);
        endRemoveRows();
    }
}

QString ColumnTableModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return m_rows[size_t(row)].cell(column).toString();
}

qint64 ColumnTableModel::codeValue(int row, int column) const
{
    // Returns kNoCode for an out-of-range cell and for a column without a code slot.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return kNoCode;
    const int slot = codeSlot(column);
    return slot >= 0 ? m_rows[size_t(row)].code(slot) : kNoCode;
}

int ColumnTableModel::findRowData(qint64 data) const
{
    // Scans linearly and returns the first row with that data, so later duplicates are not found.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].data == data) return int(i);
    return -1;
}

QString ColumnTableModel::iconTip(int row) const
{
    if (row < 0 || row >= rowCount()) return {};
    QStringList parts;
    // Uses columns 1 to 3, as many as exist; column 0 is left out.
    for (int c = 1; c <= 3 && c < columnCount(); ++c) parts << text(row, c);
    return parts.join(u' ');
}

// ---- check boxes

void ColumnTableModel::setCheckable(bool on)
{
    if (m_checkable == on) return;
    m_checkable = on;
    // Column 0 carries the check box. No roles are named because both its check state and its
    // flags change.
    if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void ColumnTableModel::setChecked(int row, bool on)
{
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].checked == on) return;
    m_rows[size_t(row)].checked = on;
    const QModelIndex i = index(row, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void ColumnTableModel::setAllChecked(bool on)
{
    for (ListRow& r : m_rows) r.checked = on;
    // Sends one signal covering column 0 of every row instead of one per row.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ColumnTableModel::invertAll()
{
    for (ListRow& r : m_rows) r.checked = !r.checked;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ColumnTableModel::setRowsChecked(const std::vector<int>& rows, bool on)
{
    // Each row goes through setChecked, so out-of-range rows are skipped and only changed rows are
    // signalled.
    for (int r : rows) setChecked(r, on);
}

void ColumnTableModel::invertRows(const std::vector<int>& rows)
{
    // Duplicates are removed first; otherwise a row listed twice would be flipped back.
    std::vector<int> u = rows;
    std::sort(u.begin(), u.end());
    u.erase(std::unique(u.begin(), u.end()), u.end());
    for (int r : u)
        if (r >= 0 && r < rowCount()) setChecked(r, !m_rows[size_t(r)].checked);
}

std::vector<int> ColumnTableModel::checkedRows() const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].checked) out.push_back(int(i));
    return out;
}

std::vector<qint64> ColumnTableModel::checkedData() const
{
    std::vector<qint64> out;
    for (const ListRow& r : m_rows)
        if (r.checked) out.push_back(r.data);
    return out;
}

void ColumnTableModel::setOnlineDecorations(QVariant offline, QVariant online)
{
    m_offlineDecoration = std::move(offline);
    m_onlineDecoration = std::move(online);
    // Only the caption column shows decorations, so only column 0 is refreshed.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void ColumnTableModel::setIconDecorations(QList<QVariant> icons)
{
    m_iconDecorations = std::move(icons);
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// ---- sorting

ColumnTableModel::SortKind ColumnTableModel::sortKind(int column) const
{
    const ColumnDef* def = columnDef(column);
    if (!def) return SortKind::Text;
    if (def->isIndex()) return SortKind::Integer;
    // Content indexes 1 to kCodeKindLast sort by their stored code unless text sorting is set.
    // Other coded columns show resolved names and sort as text. The checks run in this order, so a
    // coded reading column sorts as text.
    if (def->contentindex >= 1 && def->contentindex <= kCodeKindLast)
        return m_codedByText ? SortKind::Text : SortKind::Coded;
    if (def->isCoded()) return SortKind::Text; // resolved names
    if (def->reading) return SortKind::Real;
    switch (def->type) {
    case FieldType::Integer:
        return SortKind::Integer;
    case FieldType::Real:
        return SortKind::Real;
    case FieldType::Date:
    case FieldType::DateTime:
        return SortKind::Date;
    default:
        return SortKind::Text;
    }
}

namespace {

// Numbers first (an empty cell counts as 0), texts that are no number after them.
struct NumKey
{
    // 0 for numbers and empty cells, 1 for texts that are no number; cls is compared before v.
    quint8 cls;
    double v;
};
struct IntKey
{
    quint8 cls;
    qint64 v;
};

template <typename Key, typename Less>
void sortOrder(std::vector<int>& order, const std::vector<Key>& keys, bool descending, Less less)
{
    // stable_sort keeps the current order among equal keys. Descending swaps the arguments, so
    // ties still keep their order and non-numbers come before numbers.
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
}

} // namespace

void ColumnTableModel::sort(int column, Qt::SortOrder order)
{
    // There is nothing to reorder with fewer than two rows or with an invalid column.
    if (column < 0 || column >= columnCount() || rowCount() < 2) return;
    const bool desc = order == Qt::DescendingOrder;
    const size_t n = m_rows.size();
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);

    switch (sortKind(column)) {
    case SortKind::Integer: {
        std::vector<IntKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const QStringView t = trimCell(m_rows[i].cell(column));
            qint64 v = 0;
            // An empty cell keys as {0, 0} and sorts with the number 0. "abc" keys as {1, 0},
            // after every number when ascending.
            keys[i] = t.isEmpty() ? IntKey{0, 0} : parseCellInt(t, &v) ? IntKey{0, v} : IntKey{1, 0};
        }
        sortOrder(perm, keys, desc, [](const IntKey& a, const IntKey& b) {
            return a.cls != b.cls ? a.cls < b.cls : a.v < b.v;
        });
        break;
    }
    case SortKind::Real: {
        std::vector<NumKey> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const QStringView t = trimCell(m_rows[i].cell(column));
            double v = 0;
            keys[i] = t.isEmpty() ? NumKey{0, 0} : parseCellReal(t, &v) ? NumKey{0, v} : NumKey{1, 0};
        }
        sortOrder(perm, keys, desc, [](const NumKey& a, const NumKey& b) {
            return a.cls != b.cls ? a.cls < b.cls : a.v < b.v;
        });
        break;
    }
    case SortKind::Date: {
        std::vector<qint64> keys(n);
        // Date texts compare as their yyyyMMddhhmmss numbers, with empty cells (-1) first when
        // ascending.
        for (size_t i = 0; i < n; ++i) keys[i] = dateSortKey(m_rows[i].cell(column));
        sortOrder(perm, keys, desc, std::less<qint64>());
        break;
    }
    case SortKind::Coded: {
        // Coded keys are the stored integers, not the names shown.
        const int slot = codeSlot(column);
        std::vector<qint64> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const qint64 c = slot >= 0 ? m_rows[i].code(slot) : kNoCode;
            keys[i] = c == kNoCode ? 0 : c; // NULL shows the text of 0 and sorts with it
        }
        sortOrder(perm, keys, desc, std::less<qint64>());
        break;
    }
    case SortKind::Text: {
        // Collates case-insensitively in the default locale. Sort keys are built once per row
        // instead of collating at every comparison.
        QCollator coll{QLocale()};
        coll.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (size_t i = 0; i < n; ++i) keys.push_back(coll.sortKey(m_rows[i].cell(column).toString()));
        sortOrder(perm, keys, desc,
                  [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; });
        break;
    }
    }
    applyPermutation(perm);
}

void ColumnTableModel::applyPermutation(const std::vector<int>& order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order[k] is the old row placed at position k, and newPos is its inverse: order {2, 0, 1}
    // gives newPos {1, 2, 0}.
    std::vector<int> newPos(order.size());
    for (size_t k = 0; k < order.size(); ++k) newPos[size_t(order[k])] = int(k);

    std::vector<ListRow> sorted;
    sorted.reserve(m_rows.size());
    for (int old : order) sorted.push_back(std::move(m_rows[size_t(old)]));
    m_rows = std::move(sorted);

    // Persistent indexes are moved to their rows' new positions between the two layout signals, so
    // whatever a view holds by persistent index follows its row.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to << (i.isValid() ? index(newPos[size_t(i.row())], i.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- QAbstractItemModel

int ColumnTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ColumnTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tags.size());
}

bool ColumnTableModel::isNumeric(int column) const
{
    const ColumnDef* def = columnDef(column);
    if (!def || def->isCoded()) return false; // coded cells show words
    return def->isIndex() || def->reading || def->type == FieldType::Integer || def->type == FieldType::Real;
}

QVariant ColumnTableModel::alignmentOf(int column) const
{
    // Numbers stand right, so their units line up and amounts and readings
    // (which carry a fixed number of decimals) line up at the point.
    const Qt::Alignment a = isNumeric(column) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
    return QVariant::fromValue(int(a));
}

QVariant ColumnTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of other models and out-of-range positions before m_rows is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ListRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.cell(index.column()).toString();
    case Qt::CheckStateRole:
        // The check box appears only in column 0 and only in checkable mode; other cells report no
        // check state.
        if (m_checkable && index.column() == 0) return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return alignmentOf(index.column());
    case Qt::ToolTipRole:
        // In icon view the tip is the caption's following cells; otherwise it is the 1-based
        // position.
        return m_iconTips ? iconTip(index.row()) : QString::number(index.row() + 1);
    case Qt::DecorationRole:
        if (index.column() != 0) return {};
        // A valid icon index takes precedence over the online mark, and an online value below 0
        // means the row has no mark.
        if (r.icon >= 0 && r.icon < m_iconDecorations.size()) return m_iconDecorations[r.icon];
        if (r.online < 0) return {};
        return r.online ? m_onlineDecoration : m_offlineDecoration;
    case RowDataRole:
        return QVariant::fromValue(r.data);
    case CodeValueRole: {
        const qint64 c = codeValue(index.row(), index.column());
        return c == kNoCode ? QVariant() : QVariant::fromValue(c);
    }
    case OnlineRole:
        // An online value below 0 means the list does not mark this row, so an invalid QVariant is
        // returned.
        return r.online < 0 ? QVariant() : QVariant(int(r.online));
    case IconRole:
        return r.icon < 0 ? QVariant() : QVariant(int(r.icon));
    default:
        return {};
    }
}

bool ColumnTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check box of column 0 is editable, and only while the list is checkable.
    if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant ColumnTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnDef* def = columnDef(section);
    if (!def) return {};
    switch (role) {
    case Qt::DisplayRole:
        return def->titleFor(m_litres);
    case Qt::TextAlignmentRole:
        return alignmentOf(section);
    case ColumnTagRole:
        return tagOf(section);
    case FieldNameRole:
        return def->fieldname.toString();
    default:
        return {};
    }
}

Qt::ItemFlags ColumnTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every cell can start a drag, and mimeData turns any dragged cells into row data.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    if (m_checkable && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QString ColumnTableModel::rowDataMimeType() { return QStringLiteral("application/x-tarn-rowdata"); }

QStringList ColumnTableModel::mimeTypes() const
{
    QStringList types{rowDataMimeType()};
    if (!m_dragMime.isEmpty()) types << m_dragMime;
    return types;
}

QMimeData* ColumnTableModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    // A dragged row arrives as one index per selected column, so rows are sorted and deduplicated.
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.model() == this) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray payload;
    for (int r : rows) payload += QByteArray::number(rowData(r)) + '\n';
    // The caller takes ownership of the returned object, as is usual for
    // QAbstractItemModel::mimeData.
    auto* mime = new QMimeData;
    mime->setData(rowDataMimeType(), payload);
    if (!m_dragMime.isEmpty()) {
        // In multi-select mode only ticked rows travel: with none ticked the
        // drop gets an empty list and says that no customer is chosen.
        QByteArray ids;
        if (m_checkable) {
            for (qint64 d : checkedData()) ids += QByteArray::number(d) + '\n';
        }
        // When checkable, the second type carries the ticked rows whether or not they were the
        // ones dragged.
        mime->setData(m_dragMime, m_checkable ? ids : payload);
    }
    return mime;
}

} // namespace shell
