#pragma once
// "蓝牙写卡": the Bluetooth card writer. While the window is open it keeps
// the serial port open (the Bluetooth idle time) and takes the link's
// received bytes itself: scan reports fill the device list, the writer's
// other answers change the window's state. Closing it disconnects the
// writer, closes the port and hands the bytes back to the link, so card
// reading works as before.
#include "devices/cardblocks.h"

#include "shell/housedialog.h"

#include <QByteArray>

class TDM_TWO;
class Notifier;
class SerialLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TFrmBtWriteCard : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmBtWriteCard(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    ~TFrmBtWriteCard() override;

    // Opens the port for the window and loads the customer; call before exec().
    void prepare(int customerId);
    // The link's events meant for the window in front (161, 177): true when taken.
    bool takeLinkEvent(int event, int detail);
    // What the link received (public so that tests can feed bytes).
    void receive(const QByteArray& chunk);

    void connectDevice(); // "连接"
    void sendCommand();   // "发送"
    void sendTotal();     // "写数"
    void clearCard();     // "清卡"
    void resetWriter();   // "复位"

    QStandardItemModel* devices() const { return m_devices; }
    QTableView* deviceView() const { return m_view; }
    QPlainTextEdit* memo() const { return m_memo; }
    QLabel* statusLabel() const { return m_status; }
    QLineEdit* cardAddressEdit() const { return m_card; }
    QCheckBox* valveBox() const { return m_valve; }
    QComboBox* valveCombo() const { return m_valveState; }
    QCheckBox* intervalBox() const { return m_interval; }
    QLineEdit* intervalEdit() const { return m_intervalEdit; }
    QCheckBox* initialBox() const { return m_initial; }
    QLineEdit* initialEdit() const { return m_initialEdit; }
    QCheckBox* totalBox() const { return m_total; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* totalButton() const { return m_writeTotal; }
    QPushButton* clearButton() const { return m_clear; }

public Q_SLOTS:
    void done(int r) override;

private:
    void openPort();
    void release();
    void writerEvent(int type);
    void addScan(const devices::cards::BtScanReport& r);
    std::optional<devices::cards::CardAddress> selectedDevice() const;
    // The card of a send: none after "选择设备和卡不存在！" without a device or card.
    std::optional<devices::cards::CardAddress> sendTarget() const;
    bool sendPayload(const QByteArray& p, bool secondWrapping = false);
    void log(const QByteArray& bytes);
    void setSendEnabled(bool on);

    TDM_TWO& m_dm;
    Notifier& m_n;
    SerialLink* m_link = nullptr;
    bool m_holding = false; // the window has the link's bytes
    devices::cards::BtFrameAssembler m_frames;
    quint32 m_creditTotal = 0;
    QStandardItemModel* m_devices;
    QTableView* m_view;
    QPlainTextEdit* m_memo;
    QLabel *m_status, *m_chargeId;
    QLineEdit *m_card, *m_totalEdit, *m_intervalEdit, *m_initialEdit;
    QCheckBox *m_valve, *m_interval, *m_initial, *m_total;
    QComboBox* m_valveState;
    QPushButton *m_connect, *m_send, *m_writeTotal, *m_clear, *m_reset, *m_close;
};
