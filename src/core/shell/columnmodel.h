#pragma once
// The one list model of the program: rows converted by the row converter
// (shell/rowconverter.h), check boxes for multi-select, sorting by what each
// column holds, and drags that carry the rows' data.
#include "shell/rowconverter.h"

#include <QAbstractTableModel>
#include <QMetaType>
#include <QStringList>
#include <vector>

namespace shell {

// ---- the model

class ColumnTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        RowDataRole = Qt::UserRole + 1, // qint64: the row data (any column)
        CodeValueRole,                  // qint64 kept for a coded cell; invalid when none
        OnlineRole,                     // int 0/1 when the list marks rows; invalid otherwise
        IconRole,                       // int: the row's icon index (FillOptions); invalid when none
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
    // Converts and appends on the calling thread (small lists).
    void appendFrom(const RowSource& src, const FillOptions& options);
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
    // What the caption cell shows for a row's icon index (an image list);
    // a row with an icon shows it in place of its online mark.
    void setIconDecorations(QList<QVariant> icons);
    int rowIcon(int row) const { return row >= 0 && row < rowCount() ? m_rows[size_t(row)].icon : -1; }
    // Tips: the row's 1-based position, or in icon view the first three cells after the caption.
    void setIconTips(bool iconView) { m_iconTips = iconView; }

    // ---- sorting
    // Coded columns sort by their integer unless told to sort by the shown text.
    void setCodedSortByText(bool byText) { m_codedByText = byText; }
    SortKind sortKind(int column) const;
    // Whether a column holds numbers (right-aligned, as is its header).
    bool isNumeric(int column) const;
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
    QVariant alignmentOf(int column) const;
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
    QList<QVariant> m_iconDecorations;
    std::vector<ListRow> m_rows;
};

} // namespace shell
