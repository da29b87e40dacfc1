#pragma once
// The meter configuration window ("水表配置"): composes an NB parameter
// frame from its fields and shows it in the command box. A new window is
// made for each opening, so it always starts from the defaults (or, for one
// customer, from what the server last stored about the meter).
#include "devices/nbparams.h"
#include "shell/housedialog.h"

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TFrmCtrlNBIOT : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmCtrlNBIOT(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    int currentid = 0; // the customer, 0 for several meters
    int metertype = 0;
    // Loads the stored configuration of `currentid` and sets the pages; call before exec().
    void prepare();

    // The command box (the frame to send once the window closed with OK).
    QString commandText() const;

    // "显示命令": false (the reason told) when the fields make no frame.
    bool showCommand();
    void saveDefault();
    // "加载缺省": the command box gets the text; the fields only when it is a sound frame.
    void loadDefault();

    devices::NbParamSettings settings() const;
    void applySettings(const devices::NbParamSettings& s);

    QTabWidget* tabs() const { return m_tabs; }
    QPlainTextEdit* edtCmd = nullptr;
    QLineEdit* edtAddress = nullptr;
    QCheckBox* RBInitData = nullptr;
    QCheckBox* RBPressParam = nullptr;
    QCheckBox* RBReadCfg = nullptr;
    QCheckBox* RBValveFixCfg = nullptr;
    QCheckBox* RBSwitch = nullptr;
    QCheckBox* RBWaterTime = nullptr;
    QCheckBox* RBNewIp = nullptr;
    QCheckBox* ChkPass = nullptr;
    QCheckBox* ChkAlertUp = nullptr;
    QCheckBox* ChkReverseStyle = nullptr;
    QLineEdit* edtHeartbeat = nullptr;
    QLineEdit* edtNewIp = nullptr;
    QListWidget* lstRead = nullptr;
    QListWidget* lstValve = nullptr;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_pageMeter = nullptr;
    QWidget* m_pagePress = nullptr;
    QWidget* m_pagePressOther = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_offset = nullptr;
    QLineEdit* m_alarmFlow = nullptr;
    QLineEdit* m_testReading = nullptr;
    QLineEdit* m_press[7] = {};
    QComboBox* m_readStyle = nullptr;
    QSpinBox* m_readTime = nullptr;
    QComboBox* m_uploadStyle = nullptr;
    QLineEdit* m_readLine = nullptr;
    QSpinBox* m_day = nullptr;
    QSpinBox* m_hour = nullptr;
    QSpinBox* m_minute = nullptr;
    QComboBox* m_switch = nullptr;
    QCheckBox* m_alertAbnormal = nullptr;
    QCheckBox* m_alertOverLimit = nullptr;
    QCheckBox* m_alertMagnetic = nullptr;
    QComboBox* m_reverse = nullptr;
};
