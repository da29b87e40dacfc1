/*
 * Builds the "查询条件" dialog: each condition has a check in column 0 and its input in columns 1 to 3
 * of its own row. Which extra selector appears depends on gisprepayment: the price scheme box when
 * it is non-zero, else the "其他类型" box. conditions() turns the ticked inputs into QueryConditions,
 * and accept() refuses to close when none of them is set.
 */
#include "mainwindow/frmqueryinfo.h"

#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {
// Index i here must match texts[i] in conditions(); note the order differs from the selection
// window's list.
const QString kTextLabels[] = {u"联系人"_s,   u"手机号码"_s, u"抄表序号"_s, u"缴费编号"_s, u"身份证号码"_s,
                               u"水表地址码"_s, u"用户地址"_s, u"安装位置"_s, u"基表编号"_s};
}

TFrmQueryInfo::TFrmQueryInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QueryForm(dm, notifier, u"FrmQueryInfo"_s, u"查询条件"_s, parent)
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Places the check in column 0 of the current row; the row advances only when the input beside
    // it is added.
    auto addCheck = [&](const QString& label) { grid->addWidget(QueryForm::addCheck(label), row, 0); };
    for (const QString& label : kTextLabels) {
        addCheck(label);
        grid->addWidget(addEdit(label), row++, 1, 1, 3);
    }
    if (m_dm.gisprepayment != 0) {
        addCheck(u"价格方案"_s);
        m_price = priceGroupBox();
        tie(m_price, u"价格方案"_s);
        grid->addWidget(m_price, row++, 1, 1, 3);
    } else {
        addCheck(u"其他类型"_s);
        m_other = new QComboBox(this);
        m_other->addItems({u"无"_s, u"集中开票标示"_s});
        // No item is shown until one is picked, so a ticked box left untouched gives otherType -1.
        m_other->setCurrentIndex(-1);
        tie(m_other, u"其他类型"_s);
        grid->addWidget(m_other, row++, 1, 1, 3);
    }
    addCheck(u"自定义编号"_s);
    // The serial range takes this condition's own edit as its lower end and m_serialTo as its
    // upper end.
    QLineEdit* serialFrom = addEdit(u"自定义编号"_s);
    m_serialTo = new QLineEdit(this);
    tie(m_serialTo, u"自定义编号"_s);
    grid->addWidget(serialFrom, row, 1);
    grid->addWidget(new QLabel(u"到"_s, this), row, 2);
    grid->addWidget(m_serialTo, row++, 3);
    addCheck(u"立户时间"_s);
    const QDate today = QDate::currentDate();
    m_buildFrom = new QDateEdit(today.addDays(-1), this);
    m_buildTo = new QDateEdit(today, this);
    m_buildFrom->setCalendarPopup(true);
    m_buildTo->setCalendarPopup(true);
    tie(m_buildFrom, u"立户时间"_s);
    tie(m_buildTo, u"立户时间"_s);
    grid->addWidget(m_buildFrom, row, 1);
    grid->addWidget(new QLabel(u"到"_s, this), row, 2);
    grid->addWidget(m_buildTo, row++, 3);
    addCheck(u"是否验收"_s);
    m_accepted = new QCheckBox(u"已验收"_s, this);
    m_accepted->setObjectName(u"ChkAccepted"_s);
    tie(m_accepted, u"是否验收"_s);
    grid->addWidget(m_accepted, row++, 1);
    addCheck(u"最后更新日期"_s);
    // Defaults to the moment the window opened, which is what a tick without editing sends as
    // updatedSince.
    m_updated = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_updated->setDisplayFormat(u"yyyy-MM-dd hh:mm:ss"_s);
    tie(m_updated, u"最后更新日期"_s);
    grid->addWidget(m_updated, row++, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(u"确定"_s, this);
    auto* cancel = new QPushButton(u"取消"_s, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &TFrmQueryInfo::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* l = new QVBoxLayout(this);
    l->addLayout(grid);
    l->addLayout(buttons);
    setPrimaryButton(ok);
    // The operator types the first condition at once; typing ticks it.
    edit(kTextLabels[0])->setFocus();
}

QueryConditions TFrmQueryInfo::conditions() const
{
    QueryConditions c;
    std::optional<QString>* texts[] = {&c.name,       &c.mobile,  &c.meterReaderNo,   &c.chargeId,  &c.cardNumber,
                                       &c.meterLogic, &c.address, &c.installPosition, &c.basetableId};
    for (int i = 0; i < 9; ++i)
        if (isOn(kTextLabels[i])) *texts[i] = edit(kTextLabels[i])->text();
    // Only one of m_price and m_other is built, so each is null-checked before its tick is read.
    if (m_price && isOn(u"价格方案"_s)) c.priceGroup = chosenPriceGroup(m_price);
    if (m_other && isOn(u"其他类型"_s)) c.otherType = m_other->currentIndex();
    if (isOn(u"自定义编号"_s)) c.serialRange = std::pair(edit(u"自定义编号"_s)->text(), m_serialTo->text());
    if (isOn(u"立户时间"_s)) c.buildRange = std::pair(m_buildFrom->date(), m_buildTo->date());
    if (isOn(u"是否验收"_s)) c.accepted = m_accepted->isChecked();
    if (isOn(u"最后更新日期"_s)) c.updatedSince = m_updated->dateTime();
    return c;
}

void TFrmQueryInfo::accept()
{
    // The conditions are rebuilt from the inputs here; any() tells whether at least one was
    // ticked.
    if (!conditions().any()) {
        m_notifier.showmsg(kNoCondition);
        return;
    }
    HouseDialog::accept();
}

} // namespace mainwindow
