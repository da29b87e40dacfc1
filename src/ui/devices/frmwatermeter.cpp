/*
 * Edits one meter in a dialog. The meter group holds editable fields, and the basic-info group
 * shows read-only owner details. The caller sets operatestate and customer_id before showing;
 * showEvent refills the type list and calls ActCancel, which sets add or edit mode and loads the
 * stored meter for customer_id. ActCheckMac and ActCommit both read the fields through form() and
 * pass them to devices functions, and a successful save stores the returned id in m_saved and
 * accepts the dialog.
 */
#include "devices/frmwatermeter.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QComboBox>
#include <algorithm>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmWaterMeter::TFrmWaterMeter(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmWaterMeter"_s);
    setWindowTitle(u"水表信息"_s);
    // Each line edit is a child of the dialog, carrying an object name and a length limit.
    auto edit = [this](const QString& name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(maxLength);
        return e;
    };
    auto* meter = new QGroupBox(u"水表参数"_s, this);
    auto* form = new QFormLayout(meter);
    m_address = edit(u"EdtMac"_s, 20);
    uihelpers::addRow(meter, form, u"lblMac"_s, u"水表地址码："_s, m_address);
    m_base = edit(u"EdtBaseTable"_s, 64);
    uihelpers::addRow(meter, form, u"lblBaseTable"_s, u"基表编号："_s, m_base);
    m_type = new QComboBox(meter);
    m_type->setObjectName(u"cmbMeterType"_s);
    uihelpers::addRow(meter, form, u"lblMeterType"_s, u"水表类型："_s, m_type);
    m_valve = new QComboBox(meter);
    m_valve->setObjectName(u"cmbSwitch"_s);
    // The valve combo's index is later stored as MeterForm::hasSwitch, so the order of valveTexts
    // matters.
    m_valve->addItems(devices::valveTexts());
    uihelpers::addRow(meter, form, u"lblSwitch"_s, u"阀控支持："_s, m_valve);
    m_caliber = edit(u"EdtCaliber"_s, 9);
    // Caliber 15 and rate 100 are the defaults; ActCancel overwrites them only when a stored meter
    // is loaded.
    m_caliber->setText(u"15"_s);
    uihelpers::addRow(meter, form, u"lblCaliber"_s, u"水表口径："_s, m_caliber);
    m_model = edit(u"EdtModel"_s, 64);
    uihelpers::addRow(meter, form, u"lblModel"_s, u"水表型号："_s, m_model);
    m_rate = edit(u"EdtRate"_s, 9);
    m_rate->setText(u"100"_s);
    uihelpers::addRow(meter, form, u"lblRate"_s, u"水表倍率："_s, m_rate);

    m_info = new QGroupBox(u"基本信息"_s, this);
    m_info->setObjectName(u"GrpBase"_s);
    auto* info = new QFormLayout(m_info);
    // Label names are "lbl" plus the edit's name, for example lblEdtName for EdtName.
    auto readOnly = [&](const QString& name, const QString& text) {
        auto* e = edit(name, 255);
        e->setReadOnly(true);
        uihelpers::addRow(m_info, info, u"lbl"_s + name, text, e);
        return e;
    };
    m_name = readOnly(u"EdtName"_s, u"联系人："_s);
    m_mobile = readOnly(u"EdtMobile"_s, u"手机号码："_s);
    m_charge = readOnly(u"EdtCharge"_s, u"计费编码："_s);
    m_custAddress = readOnly(u"EdtAddress"_s, u"用户地址："_s);
    m_exchange = readOnly(u"EdtExchange"_s, u"换表差数："_s);

    m_check = uihelpers::button(this, u"BtnCheckMac"_s, u"检查地址"_s);
    m_save = uihelpers::button(this, u"BtnCommit"_s, u"保存"_s);
    m_refresh = uihelpers::button(this, u"BtnCancel"_s, u"刷新"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(m_check, &QPushButton::clicked, this, &TFrmWaterMeter::ActCheckMac);
    connect(m_save, &QPushButton::clicked, this, &TFrmWaterMeter::ActCommit);
    connect(m_refresh, &QPushButton::clicked, this, &TFrmWaterMeter::ActCancel);
    connect(quit, &QPushButton::clicked, this, &TFrmWaterMeter::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(meter);
    top->addWidget(m_info);
    top->addLayout(uihelpers::buttonRow({m_check, m_save, m_refresh, quit}));
    setPrimaryButton(m_save);
    setMinimumWidth(420);
    applyCaptionFile(this);
}

void TFrmWaterMeter::showEvent(QShowEvent* e)
{
    // The type list is rebuilt at index 0 on every showing; ActCancel then selects the stored type
    // if there is one.
    m_type->clear();
    m_type->addItems(devices::meterTypeTexts());
    m_type->setCurrentIndex(0);
    ActCancel();
    HouseDialog::showEvent(e);
}

devices::MeterForm TFrmWaterMeter::form() const
{
    devices::MeterForm f;
    f.address = m_address->text();
    f.baseNumber = m_base->text();
    // max(0, …) turns -1 from an empty combo or no selection into index 0.
    f.meterType = std::max(0, m_type->currentIndex());
    f.hasSwitch = std::max(0, m_valve->currentIndex());
    f.caliber = m_caliber->text();
    f.model = m_model->text();
    f.rate = m_rate->text();
    return f;
}

void TFrmWaterMeter::ActCancel()
{
    // Add mode allows checking the address and typing it, and hides Refresh; edit mode does the
    // opposite.
    const bool add = operatestate == devices::kMeterAdd;
    m_check->setEnabled(add);
    m_address->setReadOnly(!add);
    m_refresh->setVisible(!add);
    devices::MeterForm f;
    // With no customer (id below 1) or a failed load, the owner fields and the address are cleared
    // and the info group is hidden.
    if (customer_id < 1 || !devices::loadMeterForm(m_dm, customer_id, f)) {
        // The meter fields keep what was typed before.
        for (QLineEdit* e : {m_name, m_mobile, m_charge, m_custAddress, m_exchange, m_address}) e->clear();
        m_info->setVisible(false);
        markUnchanged();
        adjustSize();
        return;
    }
    m_name->setText(f.name);
    m_mobile->setText(f.mobile);
    m_charge->setText(f.chargeId);
    m_address->setText(f.address);
    m_base->setText(f.baseNumber);
    m_custAddress->setText(f.customerAddress);
    m_valve->setCurrentIndex(f.hasSwitch);
    m_caliber->setText(f.caliber);
    m_rate->setText(f.rate);
    m_model->setText(f.model);
    m_exchange->setText(f.exchangeSum);
    m_type->setCurrentIndex(f.meterType);
    m_info->setVisible(true);
    // Once a stored meter is shown, its address stays read-only even in add mode.
    m_address->setReadOnly(true);
    // Marked unchanged after filling, so loaded values do not count as edits.
    markUnchanged();
    adjustSize();
}

void TFrmWaterMeter::ActCheckMac()
{
    devices::MeterForm f = form();
    // checkAddressButton may rewrite f.address; the edit is updated only when it returns true.
    if (devices::checkAddressButton(m_dm, m_notifier, f)) m_address->setText(f.address);
}

void TFrmWaterMeter::ActCommit()
{
    devices::MeterForm f = form();
    // An empty optional means the save failed, and the dialog stays open with the typed values.
    const auto id = devices::saveMeter(m_dm, m_notifier, operatestate, customer_id, f);
    if (!id) return;
    // The address is written back from f because saveMeter may have changed it.
    m_address->setText(f.address);
    m_saved = *id;
    markUnchanged();
    accept();
}
