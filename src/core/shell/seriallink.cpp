/*
 * Runs one request-and-answer exchange at a time over a QSerialPort. send() frames a packet, opens
 * the port when needed and restarts the idle timer Timer2, whose running state is what isOpen()
 * reports. Bytes from readyRead pass through CommReceiveData into m_buf, where parseFrames() cuts
 * out complete 30-byte frames and queues one event per frame. A reception ends at once, or after
 * the gap timer when a frame has only begun; endReception() then closes the port and reports a
 * failed answer. Idle expiry, write failures and lost devices also close the port, and every event
 * reaches the windows queued, after the current function returns.
 */
#include "shell/seriallink.h"

#include "shell/convert.h"
#include "shell/inifile.h"

#include <QRegularExpression>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
constexpr char kHead = char(0x7F);
constexpr char kTail = char(0x6F);
} // namespace

SerialLink::LineSettings SerialLink::lineSettings(const QString& baudRate, const QString& dataSize,
                                                  const QString& stopBits, const QString& parity)
{
    LineSettings ls;
    // A zero or negative result also falls back to 115200.
    const int baud = strtointdef2(baudRate, 115200);
    ls.baudRate = baud > 0 ? baud : 115200;

    // Only "_5", "_6" and "_7" select fewer bits; any other text, empty included, gives 8.
    if (dataSize == u"_5")
        ls.dataBits = QSerialPort::Data5;
    else if (dataSize == u"_6")
        ls.dataBits = QSerialPort::Data6;
    else if (dataSize == u"_7")
        ls.dataBits = QSerialPort::Data7;
    else
        ls.dataBits = QSerialPort::Data8;

    if (stopBits == u"_1_5")
        ls.stopBits = QSerialPort::OneAndHalfStop;
    else if (stopBits == u"_2")
        ls.stopBits = QSerialPort::TwoStop;
    else
        ls.stopBits = QSerialPort::OneStop;

    // Unrecognized parity texts, empty included, give even parity, the same as LineSettings'
    // default.
    if (parity == u"None")
        ls.parity = QSerialPort::NoParity;
    else if (parity == u"Odd")
        ls.parity = QSerialPort::OddParity;
    else if (parity == u"Mark")
        ls.parity = QSerialPort::MarkParity;
    else if (parity == u"Space")
        ls.parity = QSerialPort::SpaceParity;
    else
        ls.parity = QSerialPort::EvenParity;
    return ls;
}

QString SerialLink::devicePath(const QString& name)
{
    const QString n = name.trimmed();
    if (n.startsWith(u'/')) return n;
    // Compiled once. It matches com1 to com999 in any case, so "COM3" becomes /dev/ttyS2, while
    // "com0" and "com1000" fall through to /dev/com0 and /dev/com1000.
    static const QRegularExpression com(u"^com([1-9][0-9]{0,2})$"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(n);
    if (m.hasMatch()) return u"/dev/ttyS"_s + QString::number(m.captured(1).toInt() - 1);
    return u"/dev/"_s + n;
}

SerialLink::Reaction SerialLink::reaction(int wparam, int lparam)
{
    // A pure mapping from event and detail to texts; an event not listed leaves every field empty.
    Reaction r;
    switch (wparam) {
    case EvTimeout:
        r.notice = u"写卡超时,确认是否接好设备,插好卡"_s;
        r.noticeMs = 10000;
        break;
    case EvNoFrame:
        // The detail is the status byte of the writer's answer.
        if (lparam == 0 || lparam == EvFrame) {
            r.notice = r.label = u"写卡失败！"_s;
        } else if (lparam == EvPort) {
            r.notice = r.label = u"读卡失败！"_s;
        } else {
            r.notice = u"操作卡成功！"_s;
            r.label = u"写卡成功！"_s;
        }
        r.noticeMs = 20000;
        break;
    case EvPort:
        r.label = lparam != 0 ? u"串口打开！"_s : u"串口断开！"_s;
        break;
    case EvFrame:
        r.cardFrame = true;
        break;
    case EvBtDisconnected:
        r.label = u"连接设备断开！"_s;
        break;
    case EvBtSent:
        r.notice = u"命令发送成功！"_s;
        r.noticeMs = 10000;
        break;
    case EvBtConnected:
        r.label = u"连接设备成功！"_s;
        break;
    default:
        break;
    }
    return r;
}

SerialLink::SerialLink(QObject* parent) : QObject(parent), m_port(new QSerialPort(this))
{
    // The idle timer starts at 300 s until OpenComm sets another interval, and the gap timer at
    // 500 ms. Both are single-shot, so one expiry ends one exchange.
    Timer2.setSingleShot(true);
    Timer2.setInterval(300000);
    m_gapTimer.setSingleShot(true);
    m_gapTimer.setInterval(500);
    connect(&Timer2, &QTimer::timeout, this, &SerialLink::onTimer2);
    connect(&m_gapTimer, &QTimer::timeout, this, &SerialLink::endReception);
    connect(m_port, &QSerialPort::readyRead, this, [this] { CommReceiveData(m_port->readAll()); });
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialLink::onPortError);
}

SerialLink::~SerialLink()
{
    Timer2.stop();
    m_gapTimer.stop();
    stopPort();
}

void SerialLink::post(int wparam, int lparam)
{
    // Queued even on the object's own thread, so the signal is emitted from the event loop after
    // the caller returns. Posts made in one call arrive in the order they were made.
    QMetaObject::invokeMethod(
        this, [this, wparam, lparam] { Q_EMIT commEvent(wparam, lparam); }, Qt::QueuedConnection);
}

void SerialLink::log(int level, const QString& text) const
{
    if (m_logger) m_logger(level, text);
}

void SerialLink::stopPort()
{
    if (m_port->isOpen()) m_port->close();
    m_port->clearError();
}

int SerialLink::InitComm(const QString& Str_CommName, const QString& Str_BaudRate,
                         const QString& Str_DataSize, const QString& Str_StopBits, const QString& Str_Parity)
{
    stopPort();
    const LineSettings ls = lineSettings(Str_BaudRate, Str_DataSize, Str_StopBits, Str_Parity);
    const QString path = devicePath(Str_CommName);
    m_port->setPortName(path);
    m_port->setBaudRate(ls.baudRate);
    m_port->setDataBits(ls.dataBits);
    m_port->setStopBits(ls.stopBits);
    m_port->setParity(ls.parity);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        log(2, u"串口 %1 打开失败：%2"_s.arg(path, m_port->errorString()));
        stopPort();
        return -1;
    }
    // The writers expect both modem lines off. Pseudo terminals have no modem
    // lines, so failing to set them is not an error.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    // Whatever arrived before this exchange does not answer it.
    m_port->clear(QSerialPort::Input);
    // The sleep blocks the calling thread, the user-interface thread, for m_settleMs (180 ms
    // unless changed).
    if (m_settleMs > 0) QThread::msleep(m_settleMs);
    return 0;
}

int SerialLink::OpenComm(int timelong, bool value)
{
    Timer2.setInterval(timelong);
    if (value) {
        // Open means Timer2 is running, so a second open during an exchange is refused without
        // touching the port.
        if (Timer2.isActive()) return -1;
        if (InitComm(m_settings.mCommName, m_settings.mBaudRate, m_settings.mDataSize, m_settings.mStopBits,
                     m_settings.mParity) != 0)
            return -1;
        // Bytes left from an earlier exchange cannot belong to this one's answer.
        m_buf.clear();
        resetReception();
        post(EvPort, 1);
        Timer2.start();
        return 0;
    }
    // Closing is unconditional: it posts 177/0 and returns -1 even when the port was already
    // closed.
    Timer2.stop();
    m_gapTimer.stop();
    stopPort();
    post(EvPort, 0);
    return -1;
}

int SerialLink::comSendData(const QByteArray& payload)
{
    // Checked before framing. The frame adds six marker bytes, so the largest frame is 100 bytes.
    if (payload.size() > kMaxPayload) {
        log(2, u"串口发送数据过长：%1 字节，最多 %2 字节"_s.arg(payload.size()).arg(kMaxPayload));
        return -1;
    }
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(3, kHead).append(payload).append(3, kTail);
    return send(frame, kSendIdleMs);
}

int SerialLink::comSendData(const quint8* buffer, int buflength)
{
    // A null buffer is accepted only with length 0. The empty payload it gives is framed by
    // comSendData as the six markers alone, and rejected by comSendData2.
    if (buflength < 0 || (!buffer && buflength > 0)) return -1;
    return comSendData(QByteArray(reinterpret_cast<const char*>(buffer), buflength));
}

int SerialLink::comSendData2(const QByteArray& payload)
{
    if (payload.isEmpty() || payload.size() > kMaxPayload2) {
        log(2, u"串口发送数据长度无效：%1 字节，应为 1 到 %2 字节"_s.arg(payload.size()).arg(kMaxPayload2));
        return -1;
    }
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    // The markers repeat the payload's own first and last byte, e.g. payload AA 01 BB goes out as
    // AA AA AA AA 01 BB BB BB BB. The empty check above is needed because front() and back() need
    // a byte.
    frame.append(3, payload.front()).append(payload).append(3, payload.back());
    return send(frame, kSend2IdleMs);
}

int SerialLink::comSendData2(const quint8* buffer, int buflength)
{
    if (buflength < 0 || (!buffer && buflength > 0)) return -1;
    return comSendData2(QByteArray(reinterpret_cast<const char*>(buffer), buflength));
}

int SerialLink::send(const QByteArray& frame, int idleMs)
{
    // A port that cannot be opened is reported at once instead of after the
    // whole idle time: the writer is missing or the settings are wrong.
    if (!isOpen() && OpenComm(idleMs, true) != 0) {
        failExchange(u"串口 %1 不可用，数据未发送"_s.arg(devicePath(m_settings.mCommName)));
        return -1;
    }
    if (m_port->write(frame) != frame.size()) {
        failExchange(u"串口写入失败：%1"_s.arg(m_port->errorString()));
        return -1;
    }
    m_port->flush();
    // Restarts the idle countdown with the current interval. idleMs takes effect only when this
    // call opened the port, so a packet sent on an already open port keeps the earlier idle time.
    Timer2.start();
    return 0;
}

void SerialLink::failExchange(const QString& reason)
{
    log(2, reason);
    Timer2.stop();
    m_gapTimer.stop();
    stopPort();
    resetReception();
    // Event 161 is posted, not 177/0, so the windows treat an unusable or failed port like an
    // unanswered exchange.
    post(EvTimeout, 0);
}

void SerialLink::CommReceiveData(const QByteArray& data)
{
    if (data.isEmpty()) return;
    // The parser keeps fewer than one frame of unconsumed bytes, so taking the
    // delivery in pieces that fit the buffer loses nothing, however long it is.
    qsizetype offset = 0;
    while (offset < data.size()) {
        // parseFrames leaves fewer than 30 bytes, so each later pass appends at least 483 bytes.
        // For example, a 1000-byte delivery into an empty buffer is taken as 512 bytes and then
        // the rest in one or two passes.
        const qsizetype n = std::min<qsizetype>(kBufferSize - m_buf.size(), data.size() - offset);
        m_buf.append(data.constData() + offset, n);
        offset += n;
        parseFrames();
    }
    if (partialFramePending()) {
        // The writer's answer may come in more than one piece; the exchange
        // ends when the frame is complete or the gap timer gives up on it.
        m_gapTimer.start();
        return;
    }
    // With no possible frame start left, even when every byte was noise, the reception ends at
    // once.
    endReception();
}

void SerialLink::parseFrames()
{
    log(1, QString::fromLatin1(m_buf.toHex().toUpper()));
    qsizetype pos = 0;
    while (m_buf.size() - pos >= kFrameSize) {
        const char* p = m_buf.constData() + pos;
        // Only the three head bytes and the three tail bytes are checked; the 24 bytes between
        // them are taken as they are.
        const bool match = p[0] == kHead && p[1] == kHead && p[2] == kHead && p[27] == kTail &&
                           p[28] == kTail && p[29] == kTail;
        if (!match) {
            ++pos;
            continue;
        }
        Q_EMIT statusText(u"数据正常"_s);
        // Each frame's event carries its own payload: the windows read
        // globalarrycarddata() when the event arrives, after later frames of
        // the same delivery have been parsed.
        const QByteArray payload = m_buf.mid(pos + 3, kPayloadSize);
        QMetaObject::invokeMethod(
            this,
            [this, payload] {
                m_card = payload;
                Q_EMIT commEvent(EvFrame, kPayloadSize);
            },
            Qt::QueuedConnection);
        // Only the last frame's first payload byte reaches endReception, which treats 0 as a
        // failed answer.
        m_lastStatus = quint8(payload[0]);
        ++m_framesInReception;
        m_buf.remove(0, pos + kFrameSize);
        pos = 0;
    }
    // Each byte before pos had a full frame's length after it and failed the check, so none of
    // them can start a frame.
    m_buf.remove(0, pos);
}

bool SerialLink::partialFramePending() const
{
    // Tests each start position against the bytes present: offsets 0 to 2 must be 7F, offsets 27
    // to 29 must be 6F, and the rest may be anything. For example, the buffer 12 7F 7F is pending
    // from position 1; an empty buffer never is.
    const qsizetype n = m_buf.size();
    for (qsizetype start = 0; start < n; ++start) {
        bool possible = true;
        for (qsizetype j = 0; start + j < n && possible; ++j) {
            const char b = m_buf[start + j];
            if (j < 3)
                possible = b == kHead;
            else if (j >= kFrameSize - 3)
                possible = b == kTail;
        }
        if (possible) return true;
    }
    return false;
}

void SerialLink::endReception()
{
    m_gapTimer.stop();
    const bool failed = m_framesInReception == 0 || m_lastStatus == 0;
    resetReception();
    // Every answer ends the exchange; the next send opens the port again.
    OpenComm(Timer2.interval(), false);
    // The 177/0 from the close is posted before 162/0, and queued events arrive in that order.
    if (failed) post(EvNoFrame, 0);
}

void SerialLink::resetReception()
{
    m_framesInReception = 0;
    m_lastStatus = 0;
}

void SerialLink::onTimer2()
{
    m_gapTimer.stop();
    // No 177/0 is posted here, only 161. The held bytes stay in m_buf until the next OpenComm
    // clears them.
    resetReception();
    stopPort();
    Q_EMIT statusText(u"超时未收到数据！"_s);
    post(EvTimeout, 0);
}

void SerialLink::onPortError(QSerialPort::SerialPortError e)
{
    // Only a resource error on an open port is handled; other errors, and errors after the close,
    // are ignored here.
    if (e != QSerialPort::ResourceError || !m_port->isOpen()) return;
    // The writer was unplugged or the driver went away.
    log(2, u"串口 %1 出错：%2"_s.arg(m_port->portName(), m_port->errorString()));
    Timer2.stop();
    m_gapTimer.stop();
    resetReception();
    stopPort();
    post(EvPort, 0);
}

bool SerialLink::SaveCommcfg(const QString& path) const
{
    IniFile ini(path);
    if (!ini.errorString().isEmpty()) { // present but unreadable: do not replace it with five keys
        log(2, u"%1 读取失败：%2"_s.arg(path, ini.errorString()));
        return false;
    }
    writeSerialSettings(ini, m_settings);
    if (ini.save()) return true;
    log(2, u"%1 保存失败：%2"_s.arg(path, ini.errorString()));
    return false;
}

bool SerialLink::SaveCommcfg() const
{
    return SaveCommcfg(programFile(kSerialCfg));
}
