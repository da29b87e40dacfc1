/*
 * Runs the Bluetooth card-writer window on top of the shared serial link. prepare() installs a raw
 * receiver on the link and opens the Bluetooth port, so every received chunk goes through
 * receive(). receive() logs each chunk, splits it into frames and sends each frame either to the
 * device table, when it is a scan report, or to writerEvent(), which switches the window between
 * choosing a device and being connected. The send buttons build payloads for the selected device
 * and the card address shown, and log them too. done() calls release(), which gives the bytes back
 * to the link; m_link is null until prepare() has run.
 */
#include "devices/frmbtwritecard.h"

#include "devices/cards.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/seriallink.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace devices::cards;

namespace {

// The memo is cleared once it holds more than this many lines; the block limit of one more also
// drops the oldest line if anything appends past it.
constexpr int kMemoLines = 100;

// Upper-case hex with one space between bytes, e.g. the bytes 0x0a 0xff give "0A FF".
QString hexPairs(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

TFrmBtWriteCard::TFrmBtWriteCard(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmBtWriteCard"_s);
    setWindowTitle(u"蓝牙写卡"_s);

    m_chargeId = uihelpers::label(this, u"lblChargeIdValue"_s, {});
    m_chargeId->setMinimumWidth(90);
    m_card = new QLineEdit(this);
    m_card->setObjectName(u"EdtCardAddress"_s);
    m_card->setReadOnly(true);
    m_totalEdit = new QLineEdit(this);
    m_totalEdit->setObjectName(u"EdtTotal"_s);
    m_totalEdit->setReadOnly(true);
    auto* head = new QGridLayout;
    head->addWidget(uihelpers::label(this, u"lblChargeId"_s, u"缴费编号："_s), 0, 0);
    head->addWidget(m_chargeId, 0, 1);
    head->addWidget(uihelpers::label(this, u"lblCardAddress"_s, u"卡地址："_s), 0, 2);
    head->addWidget(m_card, 0, 3);
    head->addWidget(uihelpers::label(this, u"lblTotal"_s, u"购水总量："_s), 0, 4);
    head->addWidget(m_totalEdit, 0, 5);

    // Column 0 holds the device address: addScan() matches rows on it and selectedDevice() parses
    // it.
    m_devices = new QStandardItemModel(0, 4, this);
    m_devices->setHorizontalHeaderLabels({u"设备地址"_s, u"设备名称"_s, u"信号(dBm)"_s, u"时间"_s});
    m_view = uihelpers::listView(this, m_devices);
    m_view->setObjectName(u"lvDevices"_s);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(0, 120);
    m_view->setColumnWidth(1, 150);
    m_view->setColumnWidth(2, 80);

    auto* box = new QGroupBox(u"命令内容"_s, this);
    auto* grid = new QGridLayout(box);
    m_valve = new QCheckBox(u"阀门："_s, box);
    m_valve->setObjectName(u"ChkValve"_s);
    m_valveState = new QComboBox(box);
    m_valveState->setObjectName(u"CmbValve"_s);
    m_valveState->addItems({u"开阀"_s, u"关阀"_s});
    m_interval = new QCheckBox(u"等待时间（秒）："_s, box);
    m_interval->setObjectName(u"ChkInterval"_s);
    m_intervalEdit = uihelpers::digitsEdit(box, 5);
    m_intervalEdit->setObjectName(u"EdtInterval"_s);
    m_initial = new QCheckBox(u"初始读数："_s, box);
    m_initial->setObjectName(u"ChkInitial"_s);
    m_initialEdit = uihelpers::digitsEdit(box, 10);
    m_initialEdit->setObjectName(u"EdtInitial"_s);
    m_total = new QCheckBox(u"购水总量"_s, box);
    m_total->setObjectName(u"ChkTotal"_s);
    grid->addWidget(m_valve, 0, 0);
    grid->addWidget(m_valveState, 0, 1);
    grid->addWidget(m_interval, 0, 2);
    grid->addWidget(m_intervalEdit, 0, 3);
    grid->addWidget(m_initial, 1, 0);
    grid->addWidget(m_initialEdit, 1, 1);
    grid->addWidget(m_total, 1, 2);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(u"MemoHex"_s);
    m_memo->setReadOnly(true);
    m_memo->setMaximumBlockCount(kMemoLines + 1);
    m_memo->setMinimumHeight(90);

    m_connect = uihelpers::button(this, u"btnConnect"_s, u"连接"_s);
    m_send = uihelpers::button(this, u"btnSend"_s, u"发送"_s);
    m_writeTotal = uihelpers::button(this, u"btnWriteTotal"_s, u"写数"_s);
    m_clear = uihelpers::button(this, u"btnClear"_s, u"清卡"_s);
    m_reset = uihelpers::button(this, u"btnReset"_s, u"复位"_s);
    m_close = uihelpers::button(this, u"btnClose"_s, u"关闭"_s);
    connect(m_connect, &QPushButton::clicked, this, &TFrmBtWriteCard::connectDevice);
    connect(m_send, &QPushButton::clicked, this, &TFrmBtWriteCard::sendCommand);
    connect(m_writeTotal, &QPushButton::clicked, this, &TFrmBtWriteCard::sendTotal);
    connect(m_clear, &QPushButton::clicked, this, &TFrmBtWriteCard::clearCard);
    connect(m_reset, &QPushButton::clicked, this, &TFrmBtWriteCard::resetWriter);
    connect(m_close, &QPushButton::clicked, this, &TFrmBtWriteCard::reject);

    m_status = uihelpers::label(this, u"lblStatus"_s, {});
    m_status->setFrameShape(QFrame::StyledPanel);
    auto* buttons = uihelpers::buttonRow({m_connect, m_send, m_writeTotal, m_clear, m_reset, m_close});

    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(m_view, 2);
    top->addWidget(box);
    top->addWidget(m_memo, 1);
    top->addLayout(buttons);
    top->addWidget(m_status);
    setPrimaryButton(m_send);
    resize(640, 520);
    applyCaptionFile(this);
}

// m_holding is true only between prepare() and release().
TFrmBtWriteCard::~TFrmBtWriteCard()
{
    // Never leave the link handing bytes to a window that is gone.
    if (m_holding && m_link) m_link->setRawReceiver({});
}

// Closes the port before reopening it and drops any half-built frame, so bytes left from before
// cannot be joined to new ones. A zero return from the opening call counts as opened, and "连接" is
// enabled only while the port is open.
void TFrmBtWriteCard::openPort()
{
    m_link->OpenComm(m_dm.gcardbtms, false);
    m_frames.clear();
    if (m_link->OpenComm(m_dm.gcardbtms, true) == 0) m_status->setText(u"串口打开！"_s);
    m_connect->setEnabled(m_link->isOpen());
}

void TFrmBtWriteCard::prepare(int customerId)
{
    m_devices->removeRows(0, m_devices->rowCount());
    m_memo->clear();
    m_view->setEnabled(true);
    setSendEnabled(true);
    m_link = &m_dm.comm();
    // The receiver is installed before the port opens, so the first bytes after opening already
    // reach receive().
    m_link->setRawReceiver([this](const QByteArray& chunk) { receive(chunk); });
    m_holding = true;
    openPort();

    m_chargeId->clear();
    m_card->clear();
    m_totalEdit->clear();
    m_creditTotal = 0;
    if (const auto c = loadCardCustomer(m_dm, customerId)) {
        m_chargeId->setText(c->chargeId);
        // Uses the serial number when there is one and falls back to the logic field when it is
        // empty; without a loaded customer both fields stay empty and the total is 0.
        m_card->setText(c->serialNo.isEmpty() ? c->logic : c->serialNo);
        m_creditTotal = quint32(c->creditTotal);
        m_totalEdit->setText(QString::number(c->creditTotal));
    }
    m_valve->setChecked(false);
    m_interval->setChecked(false);
    m_initial->setChecked(false);
    // Only the total is ticked at first, with 7200 s and 0 as the other defaults; markUnchanged()
    // runs last so these values do not count as edits.
    m_total->setChecked(true);
    m_intervalEdit->setText(u"7200"_s);
    m_initialEdit->setText(u"0"_s);
    markUnchanged();
}

// Returns false while the window is hidden or does not hold the link, so the event goes elsewhere.
// For a port event a non-zero detail means open. Any other event is taken but shows nothing.
bool TFrmBtWriteCard::takeLinkEvent(int event, int detail)
{
    if (!isVisible() || !m_holding) return false;
    if (event == SerialLink::EvPort) {
        m_status->setText(detail != 0 ? u"串口打开！"_s : u"串口断开！"_s);
        m_connect->setEnabled(detail != 0);
    }
    return true; // the time-out shows nothing here
}

void TFrmBtWriteCard::receive(const QByteArray& chunk)
{
    log(chunk);
    // feed() may give no payload, one, or several from one chunk; a payload that does not parse as
    // a scan report is dispatched by a fixed byte of it.
    for (const QByteArray& payload : m_frames.feed(chunk)) {
        if (const auto scan = parseScanReport(payload))
            addScan(*scan);
        else
            writerEvent(quint8(payload[26]));
    }
}

void TFrmBtWriteCard::log(const QByteArray& bytes)
{
    if (m_memo->blockCount() > kMemoLines) m_memo->clear();
    m_memo->appendPlainText(hexPairs(bytes));
}

// A device seen again updates its name, signal and time in place; a new address adds a row. The
// time is the local time of receipt.
void TFrmBtWriteCard::addScan(const BtScanReport& r)
{
    const QString address = addressText(r.device);
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    int row = -1;
    for (int i = 0; i < m_devices->rowCount(); ++i)
        if (m_devices->item(i, 0)->text() == address) row = i;
    if (row < 0) {
        row = m_devices->rowCount();
        m_devices->appendRow({new QStandardItem(address), new QStandardItem, new QStandardItem, new QStandardItem});
    }
    m_devices->item(row, 1)->setText(r.name);
    m_devices->item(row, 2)->setText(QString::number(r.signal));
    m_devices->item(row, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_devices->item(row, 3)->setText(now);
}

// Link lost unlocks the list so another device can be chosen; a connected answer counts only when
// a row is selected, and it locks the list so the device used by sendTarget() cannot change.
// Unknown types are ignored.
void TFrmBtWriteCard::writerEvent(int type)
{
    switch (type) {
    case kBtLinkLost:
        m_status->setText(u"连接设备断开！"_s);
        setSendEnabled(false);
        m_view->setEnabled(true);
        break;
    case kBtSent:
        // Shown after the bytes are handled: a message box must not run
        // inside the port's read.
        QMetaObject::invokeMethod(this, [this] { m_n.showmsg(u"命令发送成功！"_s); }, Qt::QueuedConnection);
        break;
    case kBtConnected:
        if (!selectedDevice()) break;
        m_status->setText(u"连接设备成功！"_s);
        setSendEnabled(true);
        m_view->setEnabled(false);
        break;
    default:
        break;
    }
}

// No value when no row is current or when cardAddress() rejects the row's text.
std::optional<CardAddress> TFrmBtWriteCard::selectedDevice() const
{
    const QModelIndex i = m_view->currentIndex();
    if (!i.isValid()) return std::nullopt;
    return cardAddress(m_devices->item(i.row(), 0)->text());
}

void TFrmBtWriteCard::setSendEnabled(bool on)
{
    for (QPushButton* b : {m_send, m_writeTotal, m_clear}) b->setEnabled(on);
}

// The payload is logged even when sending fails; true only for a zero return. secondWrapping picks
// comSendData2.
bool TFrmBtWriteCard::sendPayload(const QByteArray& p, bool secondWrapping)
{
    const int r = secondWrapping ? m_link->comSendData2(p) : m_link->comSendData(p);
    log(p);
    return r == 0;
}

void TFrmBtWriteCard::connectDevice()
{
    const auto device = selectedDevice();
    if (!device) {
        m_n.showmsg(u"选择充值卡!"_s);
        return;
    }
    // Nothing is sent unless the operator confirms.
    if (!m_n.ask(u"确定接好设备！"_s)) return;
    if (sendPayload(btConnectPayload(*device))) m_status->setText(addressText(*device) + u"：连接命令已发送!"_s);
}

std::optional<CardAddress> TFrmBtWriteCard::sendTarget() const
{
    // The card comes from the read-only address field filled by prepare(); one message covers a
    // missing device and a bad card address.
    const auto card = cardAddress(m_card->text());
    if (!selectedDevice() || !card) {
        m_n.showmsg(u"选择设备和卡不存在！"_s);
        return std::nullopt;
    }
    return card;
}

// Only ticked parts are checked. The initial reading must fit in 32 bits: "4294967295" passes,
// "4294967296" or "-1" is refused. Nothing is sent when no part is ticked, and the send result is
// not reported.
void TFrmBtWriteCard::sendCommand()
{
    const auto card = sendTarget();
    if (!card) return;
    BtCommand c;
    c.valve = m_valve->isChecked();
    c.valveOpen = m_valveState->currentIndex() == 0;
    c.interval = m_interval->isChecked();
    if (c.interval) {
        QString why;
        const auto s = btInterval(m_intervalEdit->text(), &why);
        if (!s) {
            m_n.showmsg(why);
            return;
        }
        c.intervalS = *s;
    }
    c.initial = m_initial->isChecked();
    if (c.initial) {
        bool ok = false;
        const qulonglong v = m_initialEdit->text().trimmed().toULongLong(&ok);
        if (!ok || v > 0xFFFFFFFFULL) {
            m_n.showmsg(u"初始读数必须是0到4294967295的整数！"_s);
            return;
        }
        c.initialReading = quint32(v);
    }
    c.total = m_total->isChecked();
    c.creditTotal = m_creditTotal;
    if (!c.any()) {
        m_n.showmsg(u"选择命令内容！"_s);
        return;
    }
    sendPayload(btCommandPayload(c, *card));
}

// Sends only the total from prepare(), whatever boxes are ticked.
void TFrmBtWriteCard::sendTotal()
{
    const auto card = sendTarget();
    if (!card) return;
    BtCommand c;
    c.total = true;
    c.creditTotal = m_creditTotal;
    sendPayload(btCommandPayload(c, *card));
}

void TFrmBtWriteCard::clearCard()
{
    const auto card = sendTarget();
    if (!card) return;
    // The send buttons stay disabled after clearing until the next connected answer turns them
    // back on.
    sendPayload(btClearCardPayload(*card), true);
    setSendEnabled(false);
}

// Disconnects, closes the port, empties the table and reopens through openPort(), which also
// clears the frame buffer; the send buttons keep their state.
void TFrmBtWriteCard::resetWriter()
{
    sendPayload(btDisconnectPayload());
    m_link->OpenComm(m_dm.gcardbtms, false);
    m_devices->removeRows(0, m_devices->rowCount());
    m_view->setEnabled(true);
    openPort();
}

void TFrmBtWriteCard::release()
{
    // A second call does nothing because m_holding is cleared at the end.
    if (!m_holding || !m_link) return;
    if (m_link->isOpen()) sendPayload(btDisconnectPayload());
    m_link->OpenComm(m_dm.gcardwritems, false);
    m_link->setRawReceiver({});
    m_holding = false;
}

// reject() ends up here, so "关闭" and every other close path release the link before the dialog
// ends.
void TFrmBtWriteCard::done(int r)
{
    release();
    HouseDialog::done(r);
}
