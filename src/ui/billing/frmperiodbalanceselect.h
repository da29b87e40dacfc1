#pragma once
// The settlement dialog "导出用户结算数据选择": kind (or "所有"), current
// readings or a chosen period, the guards, the snapshot file, and the run
// registered on a worker while the hint animates. The work is
// billing/settlement.h.
#include "shell/housedialog.h"
#include "shell/job.h"

#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TDM_TWO;
class Notifier;

class TFrmPeriodBalanceSelect : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPeriodBalanceSelect(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Fills the kinds for the company type and resets the controls.
    void prepare();
    // "导出结算". `fileName` (tests) skips the save dialog: empty asks.
    void start(const QString& fileName = {});
    bool running() const { return m_job != nullptr; }

    QCheckBox* allBox() const { return m_all; }
    QCheckBox* currentBox() const { return m_current; }
    QDateEdit* picker() const { return m_picker; }
    QPushButton* startButton() const { return m_start; }
    QLabel* hint() const { return m_hint; }

Q_SIGNALS:
    void finished(int code);

private:
    void animate();
    TDM_TWO& m_dm;
    Notifier& m_n;
    QGroupBox* m_kindsBox;
    QButtonGroup* m_kinds;
    QCheckBox *m_all, *m_current;
    QDateEdit* m_picker;
    QPushButton *m_start, *m_close;
    QLabel* m_hint;
    QTimer* m_timer;
    QString m_hintBase;
    int m_dots = 0;
    QPointer<shell::Job> m_job;
};
