#pragma once
// "串口配置": the card writer's port and line settings. The port list holds
// the ports the system reports; a pseudo-terminal or any other device path
// can be typed in.
#include "shell/housedialog.h"

class TDM_TWO;
class Notifier;
class QComboBox;
class QPushButton;

class TFrmCommCfg : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmCommCfg(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Shows the session's values; call before exec().
    void prepare();

    QComboBox* portBox() const { return m_port; }
    QComboBox* baudBox() const { return m_baud; }
    QComboBox* dataBox() const { return m_data; }
    QComboBox* stopBox() const { return m_stop; }
    QComboBox* parityBox() const { return m_parity; }
    QPushButton* okButton() const { return m_ok; }

public Q_SLOTS:
    void accept() override;

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    QComboBox *m_port, *m_baud, *m_data, *m_stop, *m_parity;
    QPushButton* m_ok;
};
