/*
 * Builds the base-reading dialog and turns what the operator typed into devices::MeterInitValues.
 * The caller sets customer_id and calls prepare to load the current reading, the title and the
 * reason list. For batches it also calls setContinuousVisible, then runs the dialog. accept checks
 * the inputs through devices::meterInitValues and stores the result, which values() reports only
 * after an OK. prepare clears the previous result first, so a dialog reused across customers never
 * hands back an earlier customer's values.
 */
#include "devices/frmmeterinit.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/strings.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrmMeterInit::TFrmMeterInit(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmMeterInit"_s);
    setWindowTitle(u"修改底数"_s);
    auto* form = new QFormLayout;
    // Readings are whole meter units with an optional sign; anything else
    // stays in the field, marked with its reason, and "修改" waits for it.
    auto readingEdit = [&](const QString& name, const QString& tip) {
        auto* e = uihelpers::signedDigitsEdit(this, 12);
        e->setObjectName(name);
        e->setPlaceholderText(tip);
        return e;
    };

    EdtCurrentTon = new QLineEdit(this);
    EdtCurrentTon->setReadOnly(true);
    uihelpers::addRow(this, form, u"lblCurrentTon"_s, u"当前底数(吨)："_s, EdtCurrentTon);

    EdtnewTon = readingEdit(u"EdtnewTon"_s, u"修改底数时NB表是设置相对数，直改底数设实际数"_s);
    uihelpers::addRow(this, form, u"lblNewTon"_s, u"修改底数(读数)："_s, EdtnewTon);

    ChkCollect = new QCheckBox(this);
    ChkCollect->setObjectName(u"ChkCollect"_s);
    uihelpers::addRow(this, form, u"lblCollect"_s, u"自动调整："_s, ChkCollect);

    cmbEditReason = new QComboBox(this);
    cmbEditReason->setObjectName(u"cmbEditReason"_s);
    cmbEditReason->setEditable(true);
    uihelpers::addRow(this, form, u"lblEditReason"_s, u"修改原因："_s, cmbEditReason);

    EdtSonTon = readingEdit(u"EdtSonTon"_s, u"子表读数（无子表无效）"_s);
    uihelpers::addRow(this, form, u"lblSonTon"_s, u"子表读数："_s, EdtSonTon);

    chkcontinus = new QCheckBox(u"连续操作"_s, this);
    chkcontinus->setObjectName(u"chkcontinus"_s);
    // The box starts hidden, so single changes never see it; setContinuousVisible shows it for a
    // batch.
    chkcontinus->setVisible(false);

    m_ok = uihelpers::button(this, {}, u"修改"_s);
    auto* quit = uihelpers::button(this, {}, u"退出"_s);
    connect(m_ok, &QPushButton::clicked, this, &TFrmMeterInit::accept);
    connect(quit, &QPushButton::clicked, this, &TFrmMeterInit::reject);
    QHBoxLayout* buttons = uihelpers::buttonRow({m_ok, quit});
    buttons->insertWidget(0, chkcontinus);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    setPrimaryButton(m_ok);
    uihelpers::guardButtons(this, {m_ok});
    applyCaptionFile(this);
}

void TFrmMeterInit::prepare()
{
    // Cleared first so that cancelling a reused dialog leaves values() empty rather than holding
    // the last customer's entry.
    m_values.reset();
    const devices::MeterInitInfo info = devices::loadMeterInit(m_dm, customer_id);
    EdtCurrentTon->setText(info.found ? info.ton : QString());
    // The title is the customer's name when one was found and it is not empty; otherwise it is the
    // default caption.
    setWindowTitle(info.found && !info.name.isEmpty() ? info.name : u"修改底数"_s);
    ChkCollect->setChecked(false);
    cmbEditReason->clear();
    cmbEditReason->addItems(devices::meterInitReasons(m_dm.programDir()));
    // The last reason in the list is preselected. With an empty list the index is -1, and the next
    // line blanks the editable text.
    cmbEditReason->setCurrentIndex(cmbEditReason->count() - 1);
    if (cmbEditReason->count() == 0) cmbEditReason->setEditText(QString());
}

void TFrmMeterInit::setContinuousVisible(bool visible)
{
    chkcontinus->setVisible(visible);
    // Hiding also unticks the box, so a later single showing cannot pass on a stale "连续操作".
    if (!visible) chkcontinus->setChecked(false);
}

void TFrmMeterInit::accept()
{
    const auto v =
        devices::meterInitValues(EdtnewTon->text(), ChkCollect->isChecked(), cmbEditReason->currentText(),
                                 EdtSonTon->text(), !chkcontinus->isHidden() && chkcontinus->isChecked());
    if (!v) {
        // A rejected combination leaves the dialog open and m_values empty, as prepare left it.
        m_notifier.showmsg(Str::text(Str::DataError));
        return;
    }
    m_values = v;
    HouseDialog::accept();
}
