#pragma once
// "日志": a read-only list of the rows of the caller's statement, with the
// meter-change columns, and "导出" / "退出".
#include "shell/housedialog.h"

class TDM_TWO;
class Notifier;
class QTreeView;

namespace shell {
class ColumnTableModel;
}

namespace mainwindow {

class TFrmLVCommon : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmLVCommon(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    // The statement whose rows the window shows (the caller's own text).
    void setSql(const QString& sqlText) { m_sql = sqlText; }
    // Fills the list; returns openRecord's result. Done when the window is shown.
    int fill();
    shell::ColumnTableModel* model() const { return m_model; }
    void exportList();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QString m_sql;
    shell::ColumnTableModel* m_model;
    QTreeView* m_view;
    bool m_filled = false;
};

} // namespace mainwindow
