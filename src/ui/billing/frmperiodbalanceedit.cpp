/*
 * A dialog that shows one customer's latest settlement record as selectable labels and offers
 * three line edits for replacement values. setCustomerId clears the edits, loads the record
 * through billing::loadLastBilling, keeps a copy in m_record and fills the labels. confirm hands
 * that stored copy and the three raw edit texts to billing::saveLastBilling. setCustomerId must
 * have succeeded before confirm runs, because confirm works only from m_record.
 */
#include "billing/frmperiodbalanceedit.h"

#include "shell/captions.h"
#include "shell/uihelpers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmPeriodBalanceEdit::TFrmPeriodBalanceEdit(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPeriodBalanceEdit"_s);
    setWindowTitle(u"修改最近结算"_s);
    // Value labels are read-only but selectable by mouse, so the user can copy a number without
    // being able to change it.
    auto value = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_name = value(u"ValName"_s);
    m_number = value(u"ValNumber"_s);
    m_address = value(u"ValAddress"_s);
    m_logic = value(u"ValLogic"_s);
    m_period = value(u"ValPeriod"_s);
    m_start = value(u"ValStart"_s);
    m_ton = value(u"ValTon"_s);
    m_other = value(u"ValOther"_s);
    auto* current = new QGroupBox(u"当前结算数据"_s, this);
    auto* f1 = new QFormLayout(current);
    f1->addRow(u"用户名称："_s, m_name);
    f1->addRow(u"缴费编号："_s, m_number);
    f1->addRow(u"用户地址："_s, m_address);
    f1->addRow(u"水表地址："_s, m_logic);
    f1->addRow(u"结算周期："_s, m_period);
    f1->addRow(u"月初读数："_s, m_start);
    f1->addRow(u"结算时读数："_s, m_ton);
    f1->addRow(u"其他金额："_s, m_other);

    // Each replacement edit holds at most 14 characters, and its placeholder text says that
    // leaving it empty keeps the current value.
    auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(14);
        e->setPlaceholderText(u"不修改请留空"_s);
        e->setMinimumWidth(150);
        return e;
    };
    m_newStart = edit(u"EditStart"_s);
    m_newTon = edit(u"EditTon"_s);
    m_newOther = edit(u"EditOther"_s);
    auto* change = new QGroupBox(u"修改结算数据"_s, this);
    auto* f2 = new QFormLayout(change);
    f2->addRow(u"月初读数："_s, m_newStart);
    f2->addRow(u"结算时读数："_s, m_newTon);
    f2->addRow(u"其他金额："_s, m_newOther);

    m_ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    m_cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmPeriodBalanceEdit::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setPrimaryButton(m_ok);

    auto* groups = new QHBoxLayout;
    // Stretch factors 3 and 2 give the current-data group three fifths of the row's width and the
    // change group two fifths.
    groups->addWidget(current, 3);
    groups->addWidget(change, 2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(groups);
    root->addLayout(uihelpers::buttonRow({m_ok, m_cancel}));
    applyCaptionFile(this);
}

bool TFrmPeriodBalanceEdit::setCustomerId(int id)
{
    // The edits are cleared first, so text typed for an earlier customer is never offered for the
    // next one, even when the load below fails.
    for (QLineEdit* e : {m_newStart, m_newTon, m_newOther}) e->clear();
    const auto r = billing::loadLastBilling(m_dm, m_n, id);
    // On failure, m_record and the labels keep their previous contents; the false result tells the
    // caller there is nothing to edit.
    if (!r) return false;
    // The whole record is kept because confirm sends it back along with the new texts.
    m_record = *r;
    m_name->setText(r->name);
    m_number->setText(r->chargeId);
    m_address->setText(r->address);
    m_logic->setText(r->logic);
    m_period->setText(r->period);
    m_start->setText(r->monthStartTon);
    m_ton->setText(r->ton);
    m_other->setText(r->otherMoney);
    m_newStart->setFocus();
    return true;
}

void TFrmPeriodBalanceEdit::confirm()
{
    // The texts go through untrimmed; saveLastBilling decides what an empty field means. When it
    // returns false the dialog stays open, so the user can correct the input and try again.
    if (billing::saveLastBilling(m_dm, m_n, m_record, m_newStart->text(), m_newTon->text(), m_newOther->text()))
        accept();
}
