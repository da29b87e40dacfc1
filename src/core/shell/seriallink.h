#pragma once
// The serial link to a card writer. Outgoing packets are framed, incoming
// bytes are gathered into 30-byte card frames (7F 7F 7F, 24 payload bytes,
// 6F 6F 6F), and what happens is told to the windows by commEvent with the
// event numbers the card windows know:
//   161, 0       no answer within the idle time; the port has been closed
//   162, 0       a reception ended without a card frame, or the last frame's status byte was 0
//   177, 1 / 0   port opened / closed
//   178, 24      a card frame arrived; its payload is globalarrycarddata()
// 161 and 177 are meant for the active window, 162 and 178 for the main window.
// Events are delivered queued, after the handler that caused them has
// returned, so a window may send the next packet from its event handler.
//
// The object lives on the user-interface thread; QSerialPort reads without a
// thread of its own, so every signal arrives there.
#include "shell/settings.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <functional>

class SerialLink : public QObject
{
    Q_OBJECT
public:
    using Logger = std::function<void(int level, const QString& text)>;

    static constexpr int kBufferSize = 512; // grecbuffer
    static constexpr int kFrameSize = 30;
    static constexpr int kPayloadSize = 24;
    static constexpr int kMaxPayload = 94;  // comSendData
    static constexpr int kMaxPayload2 = 62; // comSendData2
    static constexpr int kSendIdleMs = 15000;
    static constexpr int kSend2IdleMs = 300000;
    // 186, 189 and 190 are reported by the Bluetooth card writer: link lost,
    // command sent, link made.
    enum Event {
        EvTimeout = 161,
        EvNoFrame = 162,
        EvPort = 177,
        EvFrame = 178,
        EvBtDisconnected = 186,
        EvBtSent = 189,
        EvBtConnected = 190,
    };

    // What the main window shows for an event: a notice (with its time) and
    // the status label's text, either empty when it shows nothing; a card
    // frame goes on to the card processing.
    struct Reaction
    {
        QString notice;
        int noticeMs = 0;
        QString label;
        bool cardFrame = false;
    };
    static Reaction reaction(int wparam, int lparam);

    struct LineSettings
    {
        qint32 baudRate = 115200;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        QSerialPort::Parity parity = QSerialPort::EvenParity;
    };
    // The text settings as stored in tarnmonbase.cfg, with their fallbacks
    // (115200 baud, 8 data bits, 1 stop bit, even parity for unknown texts).
    static LineSettings lineSettings(const QString& baudRate, const QString& dataSize,
                                     const QString& stopBits, const QString& parity);
    // Device path of a port name: a name starting with "/" is used as it is;
    // "comN" is the N-th serial port (/dev/ttyS<N-1>) because names carried
    // over from Windows workstations say so; anything else is under /dev/.
    // (On Windows the path would be "//./" + name.)
    static QString devicePath(const QString& name);

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // Receives level-1 traces (bytes received) and level-2 errors.
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    void setSettings(const SerialSettings& s) { m_settings = s; }
    const SerialSettings& settings() const { return m_settings; }

    // Stops the port and starts it with these settings. 0, or -1 when the
    // port cannot be opened (the reason is logged at level 2).
    int InitComm(const QString& Str_CommName, const QString& Str_BaudRate, const QString& Str_DataSize,
                 const QString& Str_StopBits, const QString& Str_Parity);
    // Sets the idle time. Open: -1 when already open or the port cannot be
    // opened, else 0 with event 177/1. Close: stops the port, event 177/0, -1.
    int OpenComm(int timelong, bool value);
    // 7F 7F 7F + payload + 6F 6F 6F, payload at most 94 bytes; opens the port
    // (idle time 15 s) when needed and restarts the idle timer. 0 when
    // written; -1 for an oversized payload (nothing sent, logged) or when the
    // port cannot be opened or written (event 161 follows at once).
    int comSendData(const QByteArray& payload);
    int comSendData(const quint8* buffer, int buflength);
    // first byte x3 + payload + last byte x3, payload 1..62 bytes; idle time 300 s.
    int comSendData2(const QByteArray& payload);
    int comSendData2(const quint8* buffer, int buflength);
    // Writes the five serial settings into tarnmonbase.cfg, keeping the rest of the file.
    bool SaveCommcfg(const QString& path) const;
    bool SaveCommcfg() const;

    // The receive handler; fed by the port, public so that bytes can be
    // injected without a device.
    void CommReceiveData(const QByteArray& data);

    // The port counts as open while the idle timer runs.
    bool isOpen() const { return Timer2.isActive(); }
    int idleInterval() const { return Timer2.interval(); }
    QByteArray globalarrycarddata() const { return m_card; }
    QByteArray grecbuffer() const { return m_buf; } // the held bytes
    int greclength() const { return int(m_buf.size()); }

    // How long to wait for the rest of a frame whose start has arrived.
    void setFrameGapMs(int ms) { m_gapTimer.setInterval(ms); }
    int frameGapMs() const { return m_gapTimer.interval(); }
    // Pause after opening, for writers that reset when the port opens.
    void setSettleDelayMs(int ms) { m_settleMs = ms; }

Q_SIGNALS:
    void commEvent(int wparam, int lparam);
    // Texts for the main window's status label.
    void statusText(const QString& text);

private:
    void post(int wparam, int lparam);
    void log(int level, const QString& text) const;
    void stopPort();
    int send(const QByteArray& frame, int idleMs);
    void failExchange(const QString& reason);
    void parseFrames();
    bool partialFramePending() const;
    void endReception();
    void resetReception();
    void onTimer2();
    void onPortError(QSerialPort::SerialPortError e);

    SerialSettings m_settings;
    Logger m_logger;
    QSerialPort* m_port = nullptr;
    QTimer Timer2;     // idle timer; running while the port is open
    QTimer m_gapTimer; // rest of a split frame
    int m_settleMs = 180;
    QByteArray m_buf;  // grecbuffer, at most kBufferSize bytes
    QByteArray m_card; // globalarrycarddata
    int m_framesInReception = 0;
    int m_lastStatus = 0;
};
