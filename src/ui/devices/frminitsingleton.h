#pragma once
// "单个修改周期初始数" (TFrmInitSingleTon): the reading at the start of the
// current period of one customer (devices::loadPeriodStart / savePeriodStart).
#include "shell/housedialog.h"

class QLabel;
class QLineEdit;
class TDM_TWO;
class Notifier;

class TFrmInitSingleTon : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmInitSingleTon(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    int mcustomerid = 0;
    // Reads the customer; false (nothing to show) when there is none.
    bool prepare();
    void save();

    QLineEdit* newValueEdit() const { return m_new; }
    QLineEdit* reasonEdit() const { return m_reason; }

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QLineEdit *m_current, *m_new, *m_reason;
    QLabel* m_rate;
};
