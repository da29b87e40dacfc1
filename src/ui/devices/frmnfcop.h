#pragma once
// "NFC操作": the options of an NFC card for a customer's meter (normal
// card) or for the company's function card. "确定" builds the block and
// closes; the main window sends it.
#include "devices/cardblocks.h"

#include "shell/housedialog.h"

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmNFCOp : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmNFCOp(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // A normal card for the customer (false, with a message, when it has no
    // top-up); the function card of the company (false when its number is
    // not 12 hexadecimal digits).
    bool prepareNormal(int customerId);
    bool prepareFunction();

    // The block built by "确定".
    QByteArray block() const { return m_block; }
    devices::cards::NfcOptions options() const;

    QLineEdit* addressEdit() const { return m_address; }
    QCheckBox* readStateBox() const { return m_readState; }
    QCheckBox* valveBox() const { return m_valve; }
    QComboBox* valveCombo() const { return m_valveState; }
    QCheckBox* initialBox() const { return m_initial; }
    QLineEdit* initialEdit() const { return m_initialEdit; }
    QCheckBox* purchaseBox() const { return m_purchase; }
    QLineEdit* purchaseEdit() const { return m_purchaseEdit; }
    QCheckBox* washBox() const { return m_wash; }
    QLineEdit* washEdit() const { return m_washEdit; }
    QCheckBox* restartBox() const { return m_restart; }
    QCheckBox* changeAddressBox() const { return m_changeAddress; }
    QLineEdit* newAddressEdit() const { return m_newAddress; }
    QPushButton* okButton() const { return m_ok; }

public Q_SLOTS:
    void accept() override;

private:
    void reset(const QString& cardAddress, const QString& purchase, bool purchaseEditable);
    TDM_TWO& m_dm;
    Notifier& m_n;
    QString m_cardAddress;
    QByteArray m_block;
    QLabel* m_customer;
    QLineEdit *m_address, *m_initialEdit, *m_purchaseEdit, *m_washEdit, *m_newAddress;
    QCheckBox *m_readState, *m_valve, *m_initial, *m_purchase, *m_wash, *m_restart, *m_changeAddress;
    QComboBox* m_valveState;
    QPushButton* m_ok;
};
