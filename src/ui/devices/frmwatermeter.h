#pragma once
// "水表信息" (TFrmWaterMeter): registering a delivered meter as a free meter
// row (add) or editing its properties (edit). The checks and statements are
// devices::checkAddressButton and devices::saveMeter.
#include "devices/registry.h"
#include "shell/housedialog.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

class TFrmWaterMeter : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmWaterMeter(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    int operatestate = devices::kMeterAdd;
    int customer_id = 0;
    // The id saved last (the new customer in add mode).
    int savedId() const { return m_saved; }

    void ActCheckMac();
    void ActCommit();
    void ActCancel();

    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* rateEdit() const { return m_rate; }
    QLineEdit* baseEdit() const { return m_base; }
    QComboBox* typeBox() const { return m_type; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    devices::MeterForm form() const;
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QLineEdit *m_address, *m_base, *m_caliber, *m_model, *m_rate;
    QLineEdit *m_name, *m_mobile, *m_charge, *m_custAddress, *m_exchange;
    QComboBox *m_type, *m_valve;
    QGroupBox* m_info;
    QPushButton *m_check, *m_save, *m_refresh;
    int m_saved = 0;
};
