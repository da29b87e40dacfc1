#pragma once
// The one list model of the program and the conversion of database rows into
// its rows. Conversion is a pure function of a column table, the visible
// columns and a few options, so a loader thread converts whole pages and the
// user-interface thread only appends ready rows.
#include "shell/columns.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <limits>
#include <memory>
#include <vector>

namespace db {
class ResultSet;
}

namespace shell {

// ---- sources of rows

// Read access to rows by column name; a NULL cell reads as an empty text.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnIndex(QStringView name) const = 0; // -1 when absent
    virtual bool isNull(int row, int col) const = 0;
    virtual QString text(int row, int col) const = 0;
};

// A fetched result set (the set must outlive this view).
class ResultSetRows final : public RowSource
{
public:
    explicit ResultSetRows(const db::ResultSet& rs) : m_rs(rs) {}
    int rowCount() const override;
    int columnIndex(QStringView name) const override;
    bool isNull(int row, int col) const override;
    QString text(int row, int col) const override;

private:
    const db::ResultSet& m_rs;
};

// Plain rows held in memory (files, tests). A null QString is a NULL cell.
class TableRows final : public RowSource
{
public:
    explicit TableRows(QStringList names) : m_names(std::move(names)) {}
    void addRow(QStringList cells) { m_rows.push_back(std::move(cells)); }
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(QStringView name) const override;
    bool isNull(int row, int col) const override;
    QString text(int row, int col) const override;

private:
    QStringList m_names;
    std::vector<QStringList> m_rows;
};

// ---- filling rules

// When a row counts as online by its node_updatetime.
enum class OnlineRule : quint8 {
    None,              // rows carry no online mark
    Within25Hours,     // fewer than 25 whole hours between now and the time
    Within1440Minutes, // the time is later than now minus 1440 minutes
};

// How reading columns (meter units) are shown.
enum class UnitDisplay : quint8 {
    AsStored, // the field's text as the database gives it
    Tons,     // value / rate, with as many decimals as the rate needs
    Litres,   // value * 1000 / rate, whole litres (companies with unit mode 3)
    // The field already holds tons as a decimal text (the customer views and
    // the daily table divide by the rate): shown as whole litres, tons * 1000,
    // so that the cells add up to the list's litre summary.
    LitresOfTons,
};

inline bool isLitreMode(int guints) { return guints == 3; }

struct FillOptions
{
    QString dataField;                    // field whose integer becomes the row data; empty = none
    OnlineRule online = OnlineRule::None;
    QDateTime now;                        // reference time for the online mark; invalid = at conversion
    UnitDisplay units = UnitDisplay::AsStored;
    QString rateField = QStringLiteral("rate");          // units per ton of the row's meter
    QString onlineField = QStringLiteral("node_updatetime");
    QString tonField = QStringLiteral("ton");            // summed for the list summaries
    QString lastTonField = QStringLiteral("last_ton");
    // Names for the id kinds (101 area, 102 block, 103 price scheme); an id
    // without a name shows the number.
    QHash<int, QHash<qint64, QString>> lookups;
};

// One list row, already formatted. Everything a row shows lives in one block
// (cell ends, kept integers, then the texts back to back), so a 100,000-row
// list costs one allocation per row and sorting touches one block per row.
class ListRow
{
public:
    ListRow() = default;
    // Builds a row from its cell texts (concatenated), their end offsets and
    // the integers kept for its coded cells.
    ListRow(QStringView texts, const std::vector<quint32>& ends, const std::vector<qint64>& codes);

    int cellCount() const { return m_buf.isEmpty() ? 0 : int(m_buf.at(0).unicode()); }
    int codeCount() const { return m_buf.isEmpty() ? 0 : int(m_buf.at(1).unicode()); }
    QStringView cell(int i) const
    {
        if (i < 0 || i >= cellCount()) return {};
        const quint32 b = i == 0 ? 0 : end(i - 1);
        return QStringView(m_buf).sliced(textStart() + b, end(i) - b);
    }
    qint64 code(int slot) const; // kNoCode when absent
    // The same row with `cells` cells and `codes` integers (missing ones empty).
    ListRow resized(int cells, int codes) const;

    qint64 data = 0;   // the row's id or address
    qint8 online = -1; // -1 not marked, 0 offline, 1 online
    bool checked = false;

private:
    static constexpr int kHeader = 2;
    quint32 end(int i) const
    {
        const QChar* p = m_buf.constData() + kHeader + 2 * i;
        return quint32(p[0].unicode()) | (quint32(p[1].unicode()) << 16);
    }
    qsizetype textStart() const { return kHeader + 2 * cellCount() + 4 * codeCount(); }
    QString m_buf;
};

inline constexpr qint64 kNoCode = std::numeric_limits<qint64>::min();

// Sums over converted rows, in the unit the reading columns are shown in.
struct PageSums
{
    double ton = 0;
    double lastTon = 0;
    PageSums& operator+=(const PageSums& o)
    {
        ton += o.ton;
        lastTon += o.lastTon;
        return *this;
    }
};

struct RowBatch
{
    std::vector<ListRow> rows;
    PageSums sums;
};
using RowBatchPtr = std::shared_ptr<RowBatch>;

// Formats one reading given in meter units. Exposed for the summaries and tests.
QString formatReading(qint64 value, qint64 rate, UnitDisplay units);
// A decimal ton text as whole litres (rounded half away from zero); false
// for a text that is no plain decimal number.
bool tonsToLitres(QStringView tons, qint64* litres);
// "YYYY-MM-DD[ hh:mm:ss]" database text in the list's format for a date (9) or
// date-and-time (11) column; empty for NULL and zero dates; other texts unchanged.
QString formatDbDate(QStringView text, FieldType type);

class RowConverter
{
public:
    RowConverter() = default;
    RowConverter(const ColumnTable& table, std::vector<int> tags, FillOptions options);

    // Converts every row of the source; `firstNumber` is the running number
    // of the first row (for "index" columns). Safe on any thread.
    RowBatch convert(const RowSource& src, int firstNumber = 1) const;
    // Converts one row of the source.
    ListRow convertRow(const RowSource& src, int row, int number) const;

    const std::vector<int>& tags() const { return m_tags; }
    const FillOptions& options() const { return m_opt; }

private:
    struct Binding;
    Binding bind(const RowSource& src) const;
    ListRow convertOne(const RowSource& src, const Binding& b, int row, int number, qint64 nowSecs,
                       PageSums* sums) const;

    const ColumnTable* m_table = nullptr;
    std::vector<int> m_tags;
    FillOptions m_opt;
};

// ---- the model

class ColumnTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        RowDataRole = Qt::UserRole + 1, // qint64: the row data (any column)
        CodeValueRole,                  // qint64 kept for a coded cell; invalid when none
        OnlineRole,                     // int 0/1 when the list marks rows; invalid otherwise
        ColumnTagRole,                  // header: the column's table index
        FieldNameRole,                  // header: the column's field name
    };
    enum class SortKind { Text, Integer, Real, Date, Coded };

    explicit ColumnTableModel(QObject* parent = nullptr);

    // Rebuilds the columns: the table entries `tags` in display order. Empties the rows.
    void setColumns(const ColumnTable& table, std::vector<int> tags, bool litreTitles = false);
    void setLitreTitles(bool litres);
    bool litreTitles() const { return m_litres; }
    const ColumnTable* table() const { return m_table; }
    const std::vector<int>& tags() const { return m_tags; }
    int tagOf(int column) const;
    int columnOfTag(int tag) const;    // -1 when the entry is not shown
    int columnOfField(QStringView field) const;
    const ColumnDef* columnDef(int column) const;

    // A converter for this model's columns, to be used on any thread.
    RowConverter converter(FillOptions options) const;

    // ---- filling
    void clear();
    void appendRows(std::vector<ListRow>&& rows);
    // Converts and appends on the calling thread (small lists); returns the sums.
    PageSums appendFrom(const RowSource& src, const FillOptions& options);
    // Empties the list and fills it from the source; returns the row count.
    int fillFrom(const RowSource& src, const FillOptions& options);
    // Rewrites one row in place from row `srcRow` of the source; keeps its check state.
    bool refreshRow(int row, const RowSource& src, int srcRow, const FillOptions& options);
    void replaceRow(int row, ListRow&& value);
    // Removes the given rows (any order, duplicates ignored).
    void removeRowsAt(std::vector<int> rows);

    // ---- reading
    const ListRow& rowAt(int row) const { return m_rows[size_t(row)]; }
    QString text(int row, int column) const;
    qint64 rowData(int row) const { return m_rows[size_t(row)].data; }
    qint64 codeValue(int row, int column) const; // kNoCode when none
    int findRowData(qint64 data) const;          // -1 when absent
    // The first three cells after the caption joined by blanks (tip in icon view).
    QString iconTip(int row) const;

    // ---- check boxes (multi-select)
    void setCheckable(bool on);
    bool isCheckable() const { return m_checkable; }
    bool isChecked(int row) const { return m_rows[size_t(row)].checked; }
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    void invertAll();
    void setRowsChecked(const std::vector<int>& rows, bool on);
    void invertRows(const std::vector<int>& rows);
    std::vector<int> checkedRows() const;
    std::vector<qint64> checkedData() const;

    // ---- how rows look
    // What the caption cell shows as its decoration for offline and online
    // rows (the window passes its icons; core never makes one).
    void setOnlineDecorations(QVariant offline, QVariant online);
    // Tips: the row's 1-based position, or in icon view the first three cells after the caption.
    void setIconTips(bool iconView) { m_iconTips = iconView; }

    // ---- sorting
    // Coded columns sort by their integer unless told to sort by the shown text.
    void setCodedSortByText(bool byText) { m_codedByText = byText; }
    SortKind sortKind(int column) const;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // ---- QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Mime type of dragged rows: their row data as decimal text, one per line.
    static QString rowDataMimeType();
    // A second type under which dragged row data are offered (the customer
    // list offers customer ids to the area tree). In multi-select mode a drag
    // carries the ticked rows (none when none is ticked), otherwise the rows dragged.
    void setDragMimeType(const QString& type) { m_dragMime = type; }

private:
    int codeSlot(int column) const { return m_codeSlot[size_t(column)]; }
    int codeCount() const;
    void applyPermutation(const std::vector<int>& order);

    const ColumnTable* m_table = nullptr;
    std::vector<int> m_tags;
    std::vector<int> m_codeSlot; // per column: slot in ListRow::codes or -1
    bool m_litres = false;
    bool m_checkable = false;
    QString m_dragMime;
    bool m_codedByText = false;
    bool m_iconTips = false;
    QVariant m_offlineDecoration, m_onlineDecoration;
    std::vector<ListRow> m_rows;
};

} // namespace shell

Q_DECLARE_METATYPE(shell::RowBatchPtr)
