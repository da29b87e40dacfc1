/*
 * Builds the NFC card window, which collects the items to write to a card and turns them into a
 * block through devices::cards::nfcBlock. prepareNormal loads a customer's card through
 * loadNfcCustomer, and prepareFunction takes the function card's number from functionCardAddress.
 * Both then call reset to restore the default choices. accept builds the block from options() and
 * the stored card address and closes only when a block came back; otherwise it shows the returned
 * error. The caller reads the block from m_block.
 */
#include "devices/frmnfcop.h"

#include "devices/cards.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace devices::cards;

namespace {

QCheckBox* option(QWidget* parent, const QString& name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

QLineEdit* field(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

TFrmNFCOp::TFrmNFCOp(TDM_TWO& dm, Notifier& n, QWidget* parent) : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmNFCOp"_s);
    setWindowTitle(u"NFC操作"_s);
    m_customer = uihelpers::label(this, u"lblCustomer"_s, {});
    m_address = field(this, u"EdtAddress"_s);
    m_address->setReadOnly(true);

    m_readState = option(this, u"ChkReadState"_s, u"读取状态"_s);
    m_valve = option(this, u"ChkValve"_s, u"阀门控制："_s);
    m_valveState = new QComboBox(this);
    m_valveState->setObjectName(u"CmbValve"_s);
    m_valveState->addItems({u"开"_s, u"关"_s});
    m_initial = option(this, u"ChkInitial"_s, u"初始吨数："_s);
    m_initialEdit = uihelpers::digitsEdit(this, 10);
    m_initialEdit->setObjectName(u"EdtInitial"_s);
    m_purchase = option(this, u"ChkPurchase"_s, u"同步购水（吨：倍率1）："_s);
    m_purchaseEdit = field(this, u"EdtPurchase"_s);
    m_wash = option(this, u"ChkWash"_s, u"洗阀周期（小时）"_s);
    m_washEdit = uihelpers::digitsEdit(this, 5);
    m_washEdit->setObjectName(u"EdtWash"_s);
    m_restart = option(this, u"ChkRestart"_s, u"重启设备"_s);
    m_changeAddress = option(this, u"ChkChangeAddress"_s, u"修改地址"_s);
    m_newAddress = field(this, u"EdtNewAddress"_s);
    // Twelve characters match the 12 hexadecimal digits the placeholder asks for.
    m_newAddress->setMaxLength(12);
    m_newAddress->setPlaceholderText(u"12位十六进制数"_s);

    auto* head = new QGridLayout;
    head->addWidget(m_customer, 0, 0, 1, 2);
    head->addWidget(uihelpers::label(this, u"lblAddress"_s, u"卡地址："_s), 1, 0);
    head->addWidget(m_address, 1, 1);

    auto* box = new QGroupBox(u"写卡内容"_s, this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    grid->addWidget(m_readState, row++, 0);
    grid->addWidget(m_valve, row, 0);
    grid->addWidget(m_valveState, row++, 1);
    grid->addWidget(m_initial, row, 0);
    grid->addWidget(m_initialEdit, row++, 1);
    grid->addWidget(m_purchase, row, 0);
    grid->addWidget(m_purchaseEdit, row++, 1);
    grid->addWidget(m_wash, row, 0);
    grid->addWidget(m_washEdit, row++, 1);
    grid->addWidget(m_restart, row++, 0);
    grid->addWidget(m_changeAddress, row, 0);
    grid->addWidget(m_newAddress, row++, 1);
    grid->setColumnStretch(1, 1);

    m_ok = uihelpers::button(this, u"btnOk"_s, u"确定"_s);
    auto* cancel = uihelpers::button(this, u"btnCancel"_s, u"取消"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmNFCOp::accept);
    connect(cancel, &QPushButton::clicked, this, &TFrmNFCOp::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(box);
    top->addLayout(uihelpers::buttonRow({m_ok, cancel}));
    setPrimaryButton(m_ok);
    uihelpers::guardButtons(this, {m_ok});
    resize(420, sizeHint().height());
    applyCaptionFile(this);
}

void TFrmNFCOp::reset(const QString& cardAddress, const QString& purchase, bool purchaseEditable)
{
    // The block is cleared so an earlier accepted block cannot survive a later cancel.
    m_block.clear();
    m_cardAddress = cardAddress;
    // By default only "读取状态" is ticked; the valve choice is index 0 ("开"), the initial tons 0 and
    // the wash period 43200.
    m_readState->setChecked(true);
    for (QCheckBox* c : {m_valve, m_initial, m_purchase, m_wash, m_restart, m_changeAddress}) c->setChecked(false);
    m_valveState->setCurrentIndex(0);
    m_initialEdit->setText(u"0"_s);
    m_washEdit->setText(u"43200"_s);
    m_purchaseEdit->setText(purchase);
    // Only the function card passes true here; a customer's card shows its purchase read-only.
    m_purchaseEdit->setReadOnly(!purchaseEditable);
    // The new address is prefilled with the first five characters of the card address.
    m_newAddress->setText(cardAddress.left(5));
    markUnchanged();
}

bool TFrmNFCOp::prepareNormal(int customerId)
{
    const auto c = loadNfcCustomer(m_dm, m_n, customerId);
    // When no customer is loaded, the window keeps its old contents and prepare reports false.
    if (!c) return false;
    setWindowTitle(u"NFC操作 - 普通卡"_s);
    m_customer->setText(u"缴费编号：%1    用户名称：%2"_s.arg(c->chargeId, c->name));
    m_address->setText(c->address);
    reset(c->address, c->purchase, false);
    return true;
}

bool TFrmNFCOp::prepareFunction()
{
    const QString no = functionCardAddress(m_dm, m_n);
    // An empty number means no function card is available, and nothing is prepared.
    if (no.isEmpty()) return false;
    setWindowTitle(u"NFC操作 - 功能卡"_s);
    m_customer->setText(u"功能卡"_s);
    // The number carries the company's card key: the field only says it is there.
    m_address->setText(u"XXXXXXXXXXXX"_s);
    // The real number reaches only m_cardAddress through reset, which is what nfcBlock receives.
    reset(no, u"0"_s, true);
    return true;
}

devices::cards::NfcOptions TFrmNFCOp::options() const
{
    NfcOptions o;
    o.readState = m_readState->isChecked();
    o.valve = m_valve->isChecked();
    // Index 0 is "开", so valveOpen is true exactly when open is selected.
    o.valveOpen = m_valveState->currentIndex() == 0;
    o.initial = m_initial->isChecked();
    o.initialText = m_initialEdit->text();
    o.purchase = m_purchase->isChecked();
    o.purchaseText = m_purchaseEdit->text();
    o.washPeriod = m_wash->isChecked();
    o.washText = m_washEdit->text();
    o.restart = m_restart->isChecked();
    o.changeAddress = m_changeAddress->isChecked();
    o.newAddress = m_newAddress->text();
    return o;
}

void TFrmNFCOp::accept()
{
    const NfcBlock b = nfcBlock(options(), m_cardAddress);
    // An empty block marks a refusal; its error text is shown and the window stays open with the
    // operator's choices.
    if (b.block.isEmpty()) {
        m_n.showmsg(b.error);
        return;
    }
    m_block = b.block;
    // The dialog closes with OK only once a non-empty block is stored.
    QDialog::accept();
}
