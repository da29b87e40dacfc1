#pragma once
// The customer dialog "用户管理" (TFrmCustomer) and the card-system account
// opening "开户充值" (TFrmAccountInfo). Both show the same fields; the rules
// and writes live in billing/accounts.h.
#include "billing/accounts.h"
#include "shell/housedialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDM_TWO;
class Notifier;

class CustomerDialogBase : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* chargeIdEdit() const { return m_chargeId; }
    QLineEdit* mobileEdit() const { return m_mobile; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* addressEdit() const { return m_meterAddress; }
    QCheckBox* saveAsLastBox() const { return m_saveAsLast; }
    QComboBox* groupCombo() const { return m_group; }
    QComboBox* kindCombo() const { return m_kind; }
    QComboBox* otherCombo() const { return m_other; }
    QComboBox* areaCombo() const { return m_area; }
    QComboBox* blockCombo() const { return m_block; }
    QDateTimeEdit* insertTimeEdit() const { return m_insertTime; }
    QPushButton* saveButton() const { return m_save; }

    // The fields as a form (ids from the combos).
    billing::CustomerForm form() const;
    // "获取编号": asks before replacing a number already there.
    void newPaymentNumber();

protected:
    CustomerDialogBase(TDM_TWO& dm, Notifier& n, bool accountDialog, QWidget* parent);
    // Reloads the combos (groups, areas) from the database.
    void loadLists();
    void setForm(const billing::CustomerForm& f);
    void clearPersonalFields();
    void setAllReadOnly(bool ro);

    TDM_TWO& m_dm;
    Notifier& m_n;
    bool m_accountDialog;
    billing::CustomerForm m_loaded;
    QList<billing::IdName> m_groups;
    QLineEdit *m_name, *m_mobile, *m_phone, *m_chargeId, *m_meterAddress, *m_cardNumber, *m_address;
    QLineEdit *m_readerNo, *m_alarm, *m_persons, *m_position;
    QLineEdit *m_ton, *m_caliber, *m_battery, *m_switch, *m_valve, *m_basetable, *m_updated;
    QDateTimeEdit *m_buildTime, *m_insertTime;
    QComboBox *m_kind, *m_group, *m_other, *m_area, *m_block;
    QLabel *m_kindLabel, *m_groupLabel, *m_otherLabel, *m_alarmLabel;
    QCheckBox* m_saveAsLast;
    QPushButton *m_getNumber, *m_checkAddress, *m_cancel, *m_save;
    QPlainTextEdit* m_memo;
    QTabWidget* m_tabs;
    QGridLayout* m_grid;

private:
    void fillBlocks(int areaId, int selectBlock);
};

class TFrmCustomer : public CustomerDialogBase
{
    Q_OBJECT
public:
    TFrmCustomer(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // 1 new (id 0), 2 edit customer `id`. False when the row cannot be read.
    bool setMode(int mode, int id = 0);
    void save();
    int savedId() const { return m_savedId; }

private:
    void reload();
    int m_mode = 1;
    int m_id = 0;
    int m_savedId = 0;
};

class TFrmAccountInfo : public CustomerDialogBase
{
    Q_OBJECT
public:
    TFrmAccountInfo(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // 1 new card-system account; 2 view the meter at `address` (read only).
    bool setMode(int mode, const QString& address = {});
    void save();
    QLineEdit* amountEdit() const { return m_amount; }
    QString address() const;
    QString amountText() const;

private:
    int m_mode = 1;
    QLineEdit* m_amount;
};
