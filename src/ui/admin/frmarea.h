#pragma once
// The address manager "地址管理" (TFrmArea): the areas on the left and the
// selected area's blocks on the right, each list in report or icon view with
// its icons and its own header sorting, and the four buttons under each list
// (edit, delete, add, export areas; add, edit, delete, export blocks).
#include "admin/dialogrunner.h"

#include <QDialog>

class QListView;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeView;
class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace admin {

class TFrmBuildInfo;
class TFrmHouseInfo;

class TFrmArea : public QDialog
{
    Q_OBJECT
public:
    TFrmArea(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void setDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

    // Fills the area list (admin::areaListSql) and selects the first
    // area, whose blocks are listed. Returns openRecord's result.
    int reload();
    // The blocks of the selected area.
    int reloadBlocks();

    // The buttons.
    void editArea();
    void deleteArea();
    void addArea();
    void exportAreas();
    void addBlock();
    void editBlock();
    void deleteBlock();
    void exportBlocks();
    void setIconView(bool icon);

    qint64 selectedAreaId() const;
    qint64 selectedBlockId() const;
    void selectArea(int row);
    void selectBlock(int row);
    // Header click: sorts the list by the column, flipping the direction on a second click.
    void sortAreas(int column);
    void sortBlocks(int column);

    shell::ColumnTableModel* areas() const { return m_areas; }
    shell::ColumnTableModel* blocks() const { return m_blocks; }
    QTreeView* areaView() const { return m_areaView; }
    QTreeView* blockView() const { return m_blockView; }
    QList<QPushButton*> areaButtons() const { return m_areaButtons; }
    QList<QPushButton*> blockButtons() const { return m_blockButtons; }
    TFrmBuildInfo* areaEditor();
    TFrmHouseInfo* blockEditor();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Sorting
    {
        int column = -1;
        bool descending = false;
    };
    QWidget* makeList(shell::ColumnTableModel* model, QTreeView** report, QListView** icons, QStackedWidget** stack);
    void sortList(shell::ColumnTableModel* model, QTreeView* view, Sorting& s, int column);
    int currentRow(QTreeView* view) const;
    void exportList(shell::ColumnTableModel* model, bool blocks);

    TDM_TWO& m_dm;
    Notifier& m_n;
    DialogRunner m_runner;
    shell::ColumnTableModel* m_areas;
    shell::ColumnTableModel* m_blocks;
    QTreeView *m_areaView = nullptr, *m_blockView = nullptr;
    QListView *m_areaIcons = nullptr, *m_blockIcons = nullptr;
    QStackedWidget *m_areaStack = nullptr, *m_blockStack = nullptr;
    QList<QPushButton*> m_areaButtons, m_blockButtons;
    QRadioButton *m_report, *m_icon;
    Sorting m_areaSort, m_blockSort;
    TFrmBuildInfo* m_areaEditor = nullptr;
    TFrmHouseInfo* m_blockEditor = nullptr;
};

} // namespace admin
