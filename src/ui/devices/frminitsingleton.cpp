/*
 * Builds the window that changes one customer's reading at the start of the current period; the
 * caller puts the customer in mcustomerid before calling prepare. prepare reads the current value,
 * the name and the rate through devices::loadPeriodStart and resets the two inputs. save passes
 * the typed value and reason to devices::savePeriodStart and closes with OK only when that call
 * succeeds. markUnchanged is called after each of these steps.
 */
#include "devices/frminitsingleton.h"

#include "devices/registry.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/uihelpers.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmInitSingleTon::TFrmInitSingleTon(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmInitSingleTon"_s);
    setWindowTitle(u"单个修改周期初始数"_s);
    auto* form = new QFormLayout;
    m_current = new QLineEdit(this);
    // The current value is only shown here; the operator types the new one in m_new.
    m_current->setReadOnly(true);
    uihelpers::addRow(this, form, u"lblCurrent"_s, u"当前初始数(吨)："_s, m_current);
    m_new = new QLineEdit(this);
    m_new->setObjectName(u"EdtNewTon"_s);
    m_new->setMaxLength(16);
    uihelpers::addRow(this, form, u"lblNew"_s, u"修改初始数(吨)："_s, m_new);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(u"EdtReason"_s);
    m_reason->setMaxLength(255);
    uihelpers::addRow(this, form, u"lblReason"_s, u"原因："_s, m_reason);
    m_rate = new QLabel(this);
    m_rate->setObjectName(u"lblRateInfo"_s);
    auto* ok = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnQuit"_s, u"退出"_s);
    connect(ok, &QPushButton::clicked, this, &TFrmInitSingleTon::save);
    connect(quit, &QPushButton::clicked, this, &TFrmInitSingleTon::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_rate);
    top->addLayout(uihelpers::buttonRow({ok, quit}));
    setPrimaryButton(ok);
    setMinimumWidth(360);
    applyCaptionFile(this);
}

bool TFrmInitSingleTon::prepare()
{
    // When no period start comes back for mcustomerid, the fields keep their old contents and
    // prepare returns false so the caller does not show the window.
    const auto p = devices::loadPeriodStart(m_dm, mcustomerid);
    if (!p) return false;
    m_current->setText(p->current);
    m_rate->setText(p->name + u"的倍率:"_s + p->rate);
    // The new value starts at "0" and the reason is cleared, so a reused window carries nothing
    // over from the previous customer.
    m_new->setText(u"0"_s);
    m_reason->clear();
    markUnchanged();
    return true;
}

void TFrmInitSingleTon::save()
{
    // On failure the window stays open with what was typed; the notifier is handed to
    // savePeriodStart for any message.
    if (devices::savePeriodStart(m_dm, m_notifier, mcustomerid, m_new->text(), m_reason->text())) {
        markUnchanged();
        accept();
    }
}
