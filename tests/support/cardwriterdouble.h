#pragma once
// The card writer's double: a socat pseudo-terminal pair whose one end the
// client opens as its serial port and whose other end this object holds.
// It takes the client's frames apart (7F 7F 7F + 24, 28 or 72 bytes +
// 6F 6F 6F, and the clear card wrapped in its first and last byte), undoes
// the XOR of card blocks, checks their check byte, records every block and
// answers the way the scenario says. It keeps its end open however often
// the client closes and opens its own.
//
// Used in-process by the tests and the benchmark, and by tools/cardwriter
// as a program of its own for the demo.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

class QSocketNotifier;

namespace cardwriterdouble {

enum class Scenario {
    Success,   // an answer whose first byte is not 0 (the block's first 24 plain bytes)
    Failure,   // the same with a first byte of 0
    StateCard, // the meter-state card (stateCard)
    Silence,   // no answer
    Split,     // a success answer in two writes: 20 bytes, a pause, 10 bytes
    TwoFrames, // two success answers in one write
    Demo,      // a read request gets the state card, anything else a success answer
};

// One frame the client sent.
struct Block
{
    int size = 0;            // payload bytes: 24, 28 or 72
    bool clearCard = false;  // the Bluetooth clear card (second wrapping)
    QByteArray payload;      // as received
    QByteArray plain;        // card blocks with the XOR undone; else the payload
    bool checkOk = false;    // the check byte (card blocks) or the sum (Bluetooth) is right
};

// A 24-byte state card of the meter at `address` (12 hexadecimal digits).
QByteArray stateCard(const QString& address, quint32 reading, quint32 total, int valve, int pin = 1,
                     int washS = 30, int battery = 360, int version = 0x21);
// A frame as the writer sends it: 7F 7F 7F + payload + 6F 6F 6F.
QByteArray frame(const QByteArray& payload);
// A Bluetooth scan report of a device (12 hexadecimal digits), its name and its signal (-1..-256).
QByteArray scanReport(const QString& device, const QByteArray& name, int signal);
// The Bluetooth writer's report of `type` (0xBA, 0xBD, 0xBE).
QByteArray btReport(quint8 type);

class CardWriterDouble : public QObject
{
    Q_OBJECT
public:
    explicit CardWriterDouble(QObject* parent = nullptr);
    ~CardWriterDouble() override;

    // Starts the pair; `appLink`: where the client's end is linked (a
    // temporary path when empty). False with the reason.
    bool start(const QString& appLink = {}, QString* error = nullptr);
    QString appPath() const { return m_app; }

    void setScenario(Scenario s) { m_scenario = s; }
    Scenario scenario() const { return m_scenario; }
    void setStateCard(const QByteArray& payload) { m_state = payload; }
    // Bluetooth: connect, command and disconnect are answered with 0xBE, 0xBD and 0xBA.
    void setBluetooth(bool on) { m_bluetooth = on; }

    // Writes raw bytes to the client.
    bool write(const QByteArray& bytes);

    QList<Block> blocks;
    // Bytes that were not part of any frame.
    qsizetype discarded = 0;
    // Nanoseconds on the steady clock when the last answer was written (read
    // from other threads by the benchmark).
    std::atomic<qint64> lastAnswerNs{0};

Q_SIGNALS:
    void received(const cardwriterdouble::Block& b);

private:
    void onReadable();
    void parse();
    void answer(const Block& b);
    QByteArray answerPayload(const Block& b, quint8 first) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_app, m_peer;
    QProcess m_socat;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buf;
    Scenario m_scenario = Scenario::Success;
    QByteArray m_state;
    bool m_bluetooth = false;
};

} // namespace cardwriterdouble
