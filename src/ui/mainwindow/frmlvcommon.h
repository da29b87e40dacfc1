#pragma once
// "日志": a read-only list of the rows of the caller's statement, with the
// meter-change columns, and "导出" / "退出". The rows are loaded in pages on
// a worker (the paged loader), so a search over a long log shows its first
// page at once and the window stays responsive; closing the window stops
// the load.
#include "records/logmodes.h"
#include "shell/housedialog.h"

#include <QMutex>

class TDM_TWO;
class Notifier;
class QLabel;
class QTreeView;

namespace shell {
class ColumnTableModel;
}
namespace records {
class LogLoader;
}

namespace mainwindow {

class TFrmLVCommon : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmLVCommon(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    ~TFrmLVCommon() override;

    // The statement whose rows the window shows (the caller's own text), and
    // the order the loader appends (empty: as the statement gives them).
    void setQuery(const records::LogQuery& query) { m_query = query; }
    void setSql(const QString& sqlText) { m_query = {sqlText, {}}; }
    // Starts loading the list. Done when the window is shown.
    void fill();
    shell::ColumnTableModel* model() const { return m_model; }
    records::LogLoader* loader() const { return m_loader; }
    QTreeView* view() const { return m_view; }
    // "导出": files/meterchange + today, "保存到…成功!".
    void exportList();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    records::LogQuery m_query;
    shell::ColumnTableModel* m_model;
    QTreeView* m_view;
    QLabel* m_status;
    QMutex m_lock;
    records::LogLoader* m_loader;
    bool m_filled = false;
};

} // namespace mainwindow
