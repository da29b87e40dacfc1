#pragma once
// "水表倉库" (TFrmWAREHOUSE): the company's meters in three views (all, used
// without an account, unused), loaded page by page by the record loader,
// shown as a report or as icons, with locate, export and handing an unused
// meter back to the vendor.
#include "devices/registry.h"

#include <QDialog>
#include <QMutex>

class QLabel;
class QLineEdit;
class QListView;
class QRadioButton;
class QStackedWidget;
class QTreeView;
class QAction;
class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}
namespace records {
class LogLoader;
}

class TFrmWAREHOUSE : public QDialog
{
    Q_OBJECT
public:
    TFrmWAREHOUSE(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmWAREHOUSE() override;

    void load(devices::WarehouseView view);
    // "定位": true when found and selected.
    bool locate(const QString& text);
    void exportList();
    void returnSelected();
    void setIconView(bool icon);

    shell::ColumnTableModel* model() const { return m_model; }
    records::LogLoader* loader() const { return m_loader; }
    QTreeView* reportView() const { return m_report; }
    QLabel* countLabel() const { return m_count; }
    QLineEdit* searchEdit() const { return m_search; }
    int currentRow() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void sortBy(int column);
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QMutex m_lock;
    shell::ColumnTableModel* m_model;
    records::LogLoader* m_loader;
    QTreeView* m_report;
    QListView* m_icons;
    QStackedWidget* m_stack;
    QRadioButton *m_all, *m_used, *m_unused;
    QLineEdit* m_search;
    QLabel* m_count;
    QAction *m_reportAct, *m_iconAct, *m_returnAct;
    QStringList m_captions; // the sorted first column, built by the first locate
    int m_sortColumn = 0;
    bool m_descending = false;
};
