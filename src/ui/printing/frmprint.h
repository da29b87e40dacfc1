#pragma once
// The print window "打印设计": the report catalogue, the date panel, and the
// one way every other window prints, previews or designs a report. There is
// one per program run, created on first use with the company's layout.
#include "printing/catalogue.h"
#include "printing/reportrender.h"
#include "printing/reports.h"

#include "shell/housedialog.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QPushButton;
class TDM_TWO;
class Notifier;

namespace printing {

class TFrmPrint : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPrint(TDM_TWO& dm, Notifier& n, Layout layout, QWidget* parent = nullptr);
    ~TFrmPrint() override;

    Layout layout() const { return m_state.layout; }
    const PrintState& state() const { return m_state; }
    void setCustomer(int id) { m_state.customerId = id; }
    void setArea(int id) { m_state.areaId = id; }
    int receiptCounter() const { return m_state.receiptCounter; }

    // ---- what the window and the callers do
    // "打印预览" of entry `index`.
    void setup(int index);
    // "打印设计" of entry `index`.
    void design(int index);
    // Prints for another window: `sql` is its detail query, `params` the
    // range dates of the summaries. Direct: to the default printer with the
    // configured copies; otherwise the preview. False when nothing was printed.
    bool directprintex(int index, bool direct, const QStringList& params, const QString& sql);
    bool directprint(int index, bool direct, const QString& sql);
    // The receipt of one top-up again.
    bool directprintsinglepayment(int paymentId, bool direct);
    // The customer's statement; here the flag set previews and cleared designs.
    bool directprintcustomercharge(int customerId, bool direct, const QDateTime& end, const QDateTime& start);

    // ---- widgets
    QListWidget* reportList() const { return m_list; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QCheckBox* makeupCheck() const { return m_makeup; }
    QGroupBox* datePanel() const { return m_datePanel; }
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* designButton() const { return m_design; }
    // Catalogue index of the selected entry, -1 when none.
    int selectedIndex() const;
    void selectIndex(int index);

    // Where the filled report goes; the defaults open the preview window, the
    // designer and the default printer. Tests record instead.
    struct Output
    {
        std::function<void(const FilledReport&)> preview;
        std::function<void(const QString& dir, const QString& file, const ReportData&)> design;
        std::function<RenderResult(const FilledReport&, int copies)> print;
    };
    void setOutput(Output out) { m_out = std::move(out); }
    // Template directory; the program directory unless set.
    void setTemplateDir(const QString& dir) { m_templateDir = dir; }

private:
    enum class Show { Preview, Print, Design };
    bool run(const ReportJob& job, Show show);
    void readPanel();
    void selectionChanged();

    TDM_TWO& m_dm;
    Notifier& m_n;
    PrintState m_state;
    Output m_out;
    QString m_templateDir;
    QListWidget* m_list;
    QGroupBox *m_datePanel, *m_makeupPanel;
    QDateEdit *m_start, *m_end;
    QCheckBox* m_makeup;
    QPushButton *m_preview, *m_design, *m_exit;
    QDate m_defaultEnd; // the end date last set by the window, not the operator
};

// The run's print window, created with the company's layout on first use;
// later calls return the same window whatever the company.
TFrmPrint* printwindow(TDM_TWO& dm, Notifier& n, QWidget* parent);

} // namespace printing
