/*
 * Collects an operator name, a date and a reset choice for accepting or withdrawing acceptance, in
 * one of two modes. After setNode, operate() calls acceptNode itself, keeps the outcome in
 * m_result and closes only when it is done. After setCustomers, operate() only checks the name and
 * closes, and the caller reads input(). Both setters go through setAccepting, which resets the
 * title, the reset box, the date and the result. The constructor ends in customers-accepting mode,
 * so the dialog has a defined state before either setter is called.
 */
#include "admin/frmbuildcheck.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

TFrmBuildCheck::TFrmBuildCheck(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmBuildCheck"_s);
    m_group = new QGroupBox(this);
    m_checkman = new QLineEdit(this);
    m_checkman->setObjectName(u"EdtCheckname"_s);
    // Preset once, when the dialog is made; the operator may type another name.
    m_checkman->setText(dm.globalusername);
    m_date = uihelpers::dateEdit(this);
    m_recalc = new QCheckBox(QString::fromUtf16(kRecalcHint), this);
    m_recalc->setObjectName(u"chkrecalc"_s);
    m_recalc->setToolTip(QString::fromUtf16(kRecalcHint));
    m_recalcLabel = uihelpers::label(this, u"LabelRecalc"_s, u"开始统计："_s);
    auto* form = new QFormLayout(m_group);
    uihelpers::addRow(this, form, u"LabelCheckname"_s, u"操作人："_s, m_checkman);
    uihelpers::addRow(this, form, u"LabelDate"_s, u"操作日期："_s, m_date);
    form->addRow(m_recalcLabel, m_recalc);
    m_operate = uihelpers::button(this, u"BtnOperate"_s, u"操作"_s);
    m_exit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_group);
    root->addLayout(uihelpers::buttonRow({m_operate, m_exit}));
    connect(m_operate, &QPushButton::clicked, this, &TFrmBuildCheck::operate);
    connect(m_exit, &QPushButton::clicked, this, &TFrmBuildCheck::reject);
    setPrimaryButton(m_operate);
    setMinimumWidth(340);
    applyCaptionFile(this);
    setCustomers(true);
}

// Per-use reset. Clearing m_result means nodeResult() never reports an earlier use's outcome.
void TFrmBuildCheck::setAccepting(bool accept)
{
    m_accept = accept;
    setWindowTitle(accept ? u"验收"_s : u"取消验收"_s);
    // The reset option exists only when accepting. input() also masks it with m_accept.
    m_recalcLabel->setVisible(accept);
    m_recalc->setVisible(accept);
    m_recalc->setChecked(false);
    // Today on every use; the operator's name stays as last typed.
    m_date->setDate(QDate::currentDate());
    m_result = {};
}

void TFrmBuildCheck::setNode(qint64 buildingId, qint64 houseId, const QString& label)
{
    m_customers = false;
    m_buildingId = buildingId;
    m_houseId = houseId;
    m_group->setTitle(label + u"验收"_s);
    setAccepting(true);
}

void TFrmBuildCheck::setCustomers(bool accept)
{
    m_customers = true;
    // Zeroed so no node from an earlier setNode lingers; customers mode never passes them on.
    m_buildingId = m_houseId = 0;
    m_group->setTitle(u"用户验收"_s);
    setAccepting(accept);
}

AcceptInput TFrmBuildCheck::input() const
{
    AcceptInput in;
    in.checkman = m_checkman->text();
    in.date = m_date->date();
    // The time is taken when input() is called. operate() calls it right before acceptNode, so it
    // is the moment of the write.
    in.time = QTime::currentTime();
    // True only when accepting and ticked. Withdrawing always yields false.
    in.recalc = m_accept && m_recalc->isChecked();
    return in;
}

void TFrmBuildCheck::operate()
{
    // A blank or whitespace-only name is refused in both modes, and the dialog stays open.
    if (m_checkman->text().trimmed().isEmpty()) {
        m_n.showmsg(QString::fromUtf16(kNoCheckman));
        return;
    }
    // Nothing is written here; the caller walks the customers with input() after OK.
    if (m_customers) {
        accept();
        return;
    }
    m_result = acceptNode(m_dm, m_buildingId, m_houseId, input());
    // Only a done result closes the dialog. Every other code falls through to a message below
    // while the dialog stays open.
    if (m_result.done()) {
        accept();
        return;
    }
    // An accepted block changes nothing and the dialog stays.
    if (m_result.code == schema::kProcNothingDone)
        m_n.showmsg(m_houseId > 0 ? u"此楼栋已经验收！"_s : u"此小区已不存在！"_s);
    else if (m_result.code == schema::kProcNotAllowed)
        m_n.showmsg(QString::fromUtf16(kNoAcceptRight));
    else
        m_n.showmsg(u"验收失败！"_s);
}

} // namespace admin
