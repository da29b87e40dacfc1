/*
 * Edits the card writer's serial settings. prepare() refills the port list from serialPortNames()
 * and shows the stored session values, with defaults for empty ones. accept() collects the five
 * shown texts and closes the dialog only when saveSerialSettings() reports success, so after a
 * failed save it stays open with the choices kept.
 */
#include "devices/frmcommcfg.h"

#include "devices/cards.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/settings.h"
#include "shell/uihelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace devices::cards;

namespace {

// No current index is chosen here; prepare() selects one through showText().
QComboBox* choiceBox(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

// Shows `text`, adding it when the list does not hold it (a value a file
// carried over from elsewhere is kept, not replaced).
void showText(QComboBox* c, const QString& text)
{
    // Exact text match: with "38400" missing from the baud list it is appended and selected, and a
    // later call finds it instead of adding it again.
    int i = c->findText(text);
    if (i < 0) {
        c->addItem(text);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

} // namespace

TFrmCommCfg::TFrmCommCfg(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmCommCfg"_s);
    setWindowTitle(u"串口配置"_s);
    const SerialChoices& ch = serialChoices();
    m_port = new QComboBox(this);
    m_port->setObjectName(u"cmbPort"_s);
    // Editable so a device path can be typed; accept() trims what was typed.
    m_port->setEditable(true);
    m_port->setMinimumWidth(220);
    m_port->lineEdit()->setPlaceholderText(u"如 ttyUSB0 或 /dev/pts/3"_s);
    m_baud = choiceBox(this, u"cmbBaudRate"_s, ch.baudRates);
    m_data = choiceBox(this, u"cmbDataBits"_s, ch.dataBits);
    m_stop = choiceBox(this, u"cmbStopBits"_s, ch.stopBits);
    m_parity = choiceBox(this, u"cmbParity"_s, ch.parities);

    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"lblPort"_s, u"串口："_s, m_port);
    uihelpers::addRow(this, form, u"lblBaudRate"_s, u"波特率："_s, m_baud);
    uihelpers::addRow(this, form, u"lblDataBits"_s, u"数据位："_s, m_data);
    uihelpers::addRow(this, form, u"lblStopBits"_s, u"停止位："_s, m_stop);
    uihelpers::addRow(this, form, u"lblParity"_s, u"校验："_s, m_parity);

    m_ok = uihelpers::button(this, u"btnOk"_s, u"确定"_s);
    auto* cancel = uihelpers::button(this, u"btnCancel"_s, u"取消"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmCommCfg::accept);
    connect(cancel, &QPushButton::clicked, this, &TFrmCommCfg::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(uihelpers::buttonRow({m_ok, cancel}));
    setPrimaryButton(m_ok);
    applyCaptionFile(this);
}

void TFrmCommCfg::prepare()
{
    // Clearing first means each prepare() shows the ports present now plus the stored name.
    m_port->clear();
    m_port->addItems(serialPortNames());
    showText(m_port, m_dm.mCommName);
    // A stored text the lists do not know is shown as it is (the link reads
    // it with its own fallback); the defaults are 57600, _8, _1, None.
    showText(m_baud, m_dm.mBaudRate.isEmpty() ? u"57600"_s : m_dm.mBaudRate);
    showText(m_data, m_dm.mDataSize.isEmpty() ? u"_8"_s : m_dm.mDataSize);
    showText(m_stop, m_dm.mStopBits.isEmpty() ? u"_1"_s : m_dm.mStopBits);
    showText(m_parity, m_dm.mParity.isEmpty() ? u"None"_s : m_dm.mParity);
    markUnchanged();
}

void TFrmCommCfg::accept()
{
    SerialSettings s;
    s.mCommName = m_port->currentText().trimmed();
    s.mBaudRate = m_baud->currentText();
    s.mDataSize = m_data->currentText();
    s.mStopBits = m_stop->currentText();
    s.mParity = m_parity->currentText();
    // Calls QDialog::accept() directly; calling this override would call itself.
    if (saveSerialSettings(m_dm, m_n, s)) QDialog::accept();
}
