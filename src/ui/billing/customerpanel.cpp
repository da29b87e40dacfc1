/*
 * Builds and fills the customer display shared by the top-up and refund dialogs. build creates
 * read-only line edits with length limits and value labels, arranges them in two group boxes with
 * form layouts, and returns the widget pointers in a CustomerPanel value. clear, fill and
 * setSearchMode then work through those pointers. Every widget is a child of owner, so the owner
 * frees them.
 */
#include "billing/customerpanel.h"

#include "shell/strings.h"
#include "shell/uihelpers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace billing {

CustomerPanel CustomerPanel::build(QWidget* owner)
{
    CustomerPanel p;
    // Each edit is read-only and capped at maxLength characters; setSearchMode later lifts the
    // read-only state only on name, mobile and number.
    auto ro = [owner](int maxLength) {
        auto* e = new QLineEdit(owner);
        e->setReadOnly(true);
        e->setMaxLength(maxLength);
        return e;
    };
    p.name = ro(64);
    p.address = ro(255);
    p.card = ro(32);
    p.mobile = ro(32);
    p.number = ro(32);
    // Uses the string table's text for the id when there is one, and the built-in caption
    // otherwise.
    auto caption = [](int id, const QString& fallback) {
        const QString t = Str::text(id);
        return t.isEmpty() ? fallback : t;
    };
    p.info = new QGroupBox(u"用户信息"_s, owner);
    auto* f1 = new QFormLayout(p.info);
    f1->addRow(uihelpers::label(owner, u"LabelName"_s, caption(20300, u"用户名称:"_s)), p.name);
    f1->addRow(uihelpers::label(owner, u"LabelAddress"_s, caption(20301, u"用户地址:"_s)), p.address);
    f1->addRow(uihelpers::label(owner, u"LabelCard"_s, caption(20302, u"身份证号码:"_s)), p.card);
    f1->addRow(uihelpers::label(owner, u"LabelMobile"_s, caption(20303, u"电话号码:"_s)), p.mobile);
    f1->addRow(uihelpers::label(owner, u"LabelNumber"_s, caption(20304, u"缴费编号:"_s)), p.number);

    p.balance = new QLabel(owner);
    p.period = new QLabel(owner);
    p.readDate = new QLabel(owner);
    p.reading = new QLabel(owner);
    p.other = new QGroupBox(u"其他资料"_s, owner);
    auto* f2 = new QFormLayout(p.other);
    // The captions of the other-data group are fixed, with no string table lookup.
    f2->addRow(uihelpers::label(owner, u"LabelBalance"_s, u"剩余金额："_s), p.balance);
    f2->addRow(uihelpers::label(owner, u"LabelPeriod"_s, u"本期消费："_s), p.period);
    f2->addRow(uihelpers::label(owner, u"LabelReadDate"_s, u"最后抄数日期："_s), p.readDate);
    f2->addRow(uihelpers::label(owner, u"LabelReading"_s, u"最后抄数："_s), p.reading);
    return p;
}

void CustomerPanel::clear()
{
    for (QLineEdit* e : {name, address, card, mobile, number}) e->clear();
    for (QLabel* l : {balance, period, readDate, reading}) l->clear();
}

void CustomerPanel::fill(const ChargeCustomer& c)
{
    // Copies the record's fields as they are, with no formatting; the balance, period and reading
    // arrive as strings.
    name->setText(c.name);
    address->setText(c.address);
    card->setText(c.cardNumber);
    mobile->setText(c.mobile);
    number->setText(c.chargeId);
    balance->setText(c.saveMoney);
    period->setText(c.curPeriodMoney);
    readDate->setText(c.nodeUpdateTime);
    reading->setText(c.ton);
}

void CustomerPanel::setSearchMode(bool on)
{
    // Address and card are not search fields, so they stay read-only in both modes.
    for (QLineEdit* e : searchFields()) e->setReadOnly(!on);
}

} // namespace billing
