#pragma once
// The master-meter page ("总表"): the tree of master meters on the left, the
// related-device list on the right, and the commands that relate sub-meters
// to a master or remove relations.
#include "mainwindow/trees.h"
#include "shell/columnmodel.h"

#include <QHash>
#include <QTreeWidget>
#include <QWidget>

class TDM_TWO;
class Notifier;
class QAction;
class QCheckBox;
class QTreeView;

namespace mainwindow {

class MasterMeterPage : public QWidget
{
    Q_OBJECT
public:
    MasterMeterPage(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    // Builds the tree of master meters (loadMasterMeters) and
    // selects the root; the related-device list takes the current layout.
    // Returns the openRecord result.
    int load();
    bool isLoaded() const;

    // The page's commands, named as the main window names its actions
    // (ActSDReLoad, ActSyncArea, ActSDMultiSwitch, ActSDAddSelected,
    // ActSdAddMuti, ActSDDelSelected, ActSdDelMuti, ActSDClearAll,
    // ActSdCompare, ActSDSelectAll, ActSDUnSelectAll, ActSDSelectArea,
    // ActSDUnSelectArea). Each carries its permission index in the property
    // "tag" (0) so the main window enables them with the others.
    QList<QAction*> commandActions() const { return m_actions.values(); }
    QAction* commandAction(const QString& name) const { return m_actions.value(name); }

    // The selected master: nullopt when no node is selected, 0 for the root.
    std::optional<qint64> selectedMaster() const;
    QString selectedMasterLabel() const;
    bool isMulti() const;

    // Columns and filling of the related-device list: the customer list's
    // layout ("keycustomer") and fill rules. Rebuilt (and emptied) by load().
    void applyLayout();
    shell::ColumnTableModel* relatedModel() const { return m_model; }
    void setFillOptions(const shell::FillOptions& o) { m_fill = o; }
    QTreeWidget* tree() const { return m_tree; }
    QTreeView* relatedView() const { return m_list; }

public Q_SLOTS:
    void reload();                       // ActSDReLoad "重新加载"
    // ActSyncArea "同步小区列表": the list becomes a copy of the customer list's rows.
    void syncFrom(const shell::ColumnTableModel& customers);
    void setMulti(bool on);              // ActSDMultiSwitch "多单切换"
    void addSelected();                  // "<"
    void addChecked();                   // "<<"
    void delSelected();                  // ">"
    void delChecked();                   // ">>"
    void clearAll();                     // "清除所有关联表"
    void compare();                      // "关联汇总对比": emits compareRequested
    void selectAll();                    // check every row
    void unselectAll();                  // invert every row
    void selectArea();                   // check the highlighted rows
    void unselectArea();                 // invert the highlighted rows
    // Lists the sub-meters of a master (what a double-click on its node does).
    int showSubMeters(qint64 masterId);

Q_SIGNALS:
    // ActSyncArea was triggered: the owner answers with syncFrom(its customer list).
    void syncRequested();
    void compareRequested(qint64 masterId);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QAction* addCommand(const QString& name, void (MasterMeterPage::*slot)());
    std::optional<qint64> selectedRow() const;
    std::vector<int> highlightedRows() const;
    void updateMultiActions();

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    MasterMeterCommands m_cmds;
    QTreeWidget* m_tree;
    QTreeView* m_list;
    QCheckBox* m_chkMulti;
    shell::ColumnTableModel* m_model;
    shell::FillOptions m_fill;
    QHash<QString, QAction*> m_actions;
};

} // namespace mainwindow
