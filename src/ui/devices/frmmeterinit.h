#pragma once
// The base-reading dialog ("修改底数"): the customer's current reading, the
// new reading, automatic adjustment, the reason, the sub-meter reading and,
// for batches, "连续操作" (reuse these values for the remaining customers).
// Created once and reused; the caller sets the customer before each showing.
#include "devices/meterinit.h"

#include "shell/housedialog.h"
#include <optional>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmMeterInit : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmMeterInit(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    int customer_id = 0;
    // Loads the customer's name and reading and the reason list; call before exec().
    void prepare();
    // The check box is hidden unless a batch shows it.
    void setContinuousVisible(bool visible);
    // What the operator entered; set when the dialog was accepted.
    const std::optional<devices::MeterInitValues>& values() const { return m_values; }

    QLineEdit* currentEdit() const { return EdtCurrentTon; }
    QLineEdit* newReadingEdit() const { return EdtnewTon; }
    QCheckBox* autoAdjustBox() const { return ChkCollect; }
    QComboBox* reasonBox() const { return cmbEditReason; }
    QLineEdit* subReadingEdit() const { return EdtSonTon; }
    QCheckBox* continuousBox() const { return chkcontinus; }
    QPushButton* okButton() const { return m_ok; }

public Q_SLOTS:
    void accept() override;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QLineEdit* EdtCurrentTon = nullptr;
    QLineEdit* EdtnewTon = nullptr;
    QCheckBox* ChkCollect = nullptr;
    QComboBox* cmbEditReason = nullptr;
    QLineEdit* EdtSonTon = nullptr;
    QCheckBox* chkcontinus = nullptr;
    QPushButton* m_ok = nullptr;
    std::optional<devices::MeterInitValues> m_values;
};
