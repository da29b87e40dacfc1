#include "devices/frmmeterinit.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmMeterInit::TFrmMeterInit(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmMeterInit"_s);
    setWindowTitle(u"修改底数"_s);
    auto* form = new QFormLayout;
    // Readings are typed as digits with an optional sign (and a dot, which
    // the check on OK then refuses as not an integer, as before).
    auto* digits = new QRegularExpressionValidator(QRegularExpression(u"[-.0-9]*"_s), this);

    EdtCurrentTon = new QLineEdit(this);
    EdtCurrentTon->setReadOnly(true);
    auto* lblCurrent = new QLabel(u"当前底数(吨)："_s, this);
    lblCurrent->setObjectName(u"lblCurrentTon"_s);
    form->addRow(lblCurrent, EdtCurrentTon);

    EdtnewTon = new QLineEdit(this);
    EdtnewTon->setObjectName(u"EdtnewTon"_s);
    EdtnewTon->setValidator(digits);
    EdtnewTon->setToolTip(u"修改底数时NB表是设置相对数，直改底数设实际数"_s);
    auto* lblNew = new QLabel(u"修改底数(读数)："_s, this);
    lblNew->setObjectName(u"lblNewTon"_s);
    form->addRow(lblNew, EdtnewTon);

    ChkCollect = new QCheckBox(this);
    ChkCollect->setObjectName(u"ChkCollect"_s);
    auto* lblAuto = new QLabel(u"自动调整："_s, this);
    lblAuto->setObjectName(u"lblCollect"_s);
    form->addRow(lblAuto, ChkCollect);

    cmbEditReason = new QComboBox(this);
    cmbEditReason->setObjectName(u"cmbEditReason"_s);
    cmbEditReason->setEditable(true);
    auto* lblReason = new QLabel(u"修改原因："_s, this);
    lblReason->setObjectName(u"lblEditReason"_s);
    form->addRow(lblReason, cmbEditReason);

    EdtSonTon = new QLineEdit(this);
    EdtSonTon->setObjectName(u"EdtSonTon"_s);
    EdtSonTon->setValidator(digits);
    EdtSonTon->setToolTip(u"子表读数（无子表无效）"_s);
    auto* lblSon = new QLabel(u"子表读数："_s, this);
    lblSon->setObjectName(u"lblSonTon"_s);
    form->addRow(lblSon, EdtSonTon);

    chkcontinus = new QCheckBox(u"连续操作"_s, this);
    chkcontinus->setObjectName(u"chkcontinus"_s);
    chkcontinus->setVisible(false);

    m_ok = new QPushButton(u"修改"_s, this);
    m_ok->setDefault(true);
    auto* quit = new QPushButton(u"退出"_s, this);
    connect(m_ok, &QPushButton::clicked, this, &TFrmMeterInit::accept);
    connect(quit, &QPushButton::clicked, this, &TFrmMeterInit::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkcontinus);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(quit);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    applyCaptionFile(this);
}

void TFrmMeterInit::prepare()
{
    m_values.reset();
    const devices::MeterInitInfo info = devices::loadMeterInit(m_dm, customer_id);
    EdtCurrentTon->setText(info.found ? info.ton : QString());
    setWindowTitle(info.found && !info.name.isEmpty() ? info.name : u"修改底数"_s);
    ChkCollect->setChecked(false);
    cmbEditReason->clear();
    cmbEditReason->addItems(devices::meterInitReasons(m_dm.programDir()));
    cmbEditReason->setCurrentIndex(cmbEditReason->count() - 1);
    if (cmbEditReason->count() == 0) cmbEditReason->setEditText(QString());
}

void TFrmMeterInit::setContinuousVisible(bool visible)
{
    chkcontinus->setVisible(visible);
    if (!visible) chkcontinus->setChecked(false);
}

void TFrmMeterInit::accept()
{
    const auto v =
        devices::meterInitValues(EdtnewTon->text(), ChkCollect->isChecked(), cmbEditReason->currentText(),
                                 EdtSonTon->text(), !chkcontinus->isHidden() && chkcontinus->isChecked());
    if (!v) {
        m_notifier.showmsg(u"数据错误"_s);
        return;
    }
    m_values = v;
    QDialog::accept();
}
