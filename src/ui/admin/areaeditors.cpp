/*
 * Builds the two editor forms and moves values between their widgets and the AreaForm and
 * BlockForm records. setAddMode resets the fields, setEditMode fills them from loadArea or
 * loadBlock, and save gathers them into a record for saveArea or saveBlock. m_saved holds the last
 * save's result and is reset to 0 whenever a mode is set, so savedId reads 0 until a save in that
 * mode succeeds. The dialogs are reused, so a caller must set a mode before every run; otherwise
 * the widgets keep what the last run left in them.
 */
#include "admin/areaeditors.h"

#include "admin/areas.h"
#include "shell/captions.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// Both editors take their validity box from here, so it has the same caption and object name in
// each.
QCheckBox* validCheck(QWidget* parent)
{
    auto* c = new QCheckBox(u"是否生效 [勾上：生效]"_s, parent);
    c->setObjectName(u"ChkValid"_s);
    return c;
}

} // namespace

// ---------------------------------------------------------------- TFrmBuildInfo

TFrmBuildInfo::TFrmBuildInfo(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmBuildInfo"_s);
    setWindowTitle(u"小区管理"_s);
    // No length limit on the edits: a text too long is refused with a
    // message, never cut while typing or pasting.
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"EdtName"_s);
    m_address = new QLineEdit(this);
    m_region = new QLineEdit(this);
    m_freq = new QComboBox(this);
    // The combo index is what is stored as readFreq (read back at 114 and 127), so the order of
    // these texts must match the stored values.
    m_freq->addItems(readFreqTexts());
    m_valid = validCheck(this);
    m_save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    m_exit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);

    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelName"_s, u"小区名称："_s, m_name);
    uihelpers::addRow(this, form, u"LabelAddress"_s, u"小区地址："_s, m_address);
    uihelpers::addRow(this, form, u"LabelRegion"_s, u"抄表区号："_s, m_region);
    uihelpers::addRow(this, form, u"LabelFreq"_s, u"抄表频率："_s, m_freq);
    form->addRow(QString(), m_valid);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(uihelpers::buttonRow({m_save, m_exit}));
    connect(m_save, &QPushButton::clicked, this, &TFrmBuildInfo::save);
    connect(m_exit, &QPushButton::clicked, this, &TFrmBuildInfo::reject);
    setPrimaryButton(m_save);
    setMinimumWidth(380);
    applyCaptionFile(this);
    // A fresh dialog starts in add mode with the defaults: frequency index 0 and the validity box
    // checked.
    setAddMode();
}

void TFrmBuildInfo::setAddMode()
{
    m_state = kAdd;
    // -1 marks "no row yet"; save sends -1 whenever the state is add.
    m_id = -1;
    // Reset so savedId does not report a row saved in an earlier run.
    m_saved = 0;
    for (QLineEdit* e : {m_name, m_address, m_region}) e->clear();
    m_freq->setCurrentIndex(0);
    m_valid->setChecked(true);
    m_name->setFocus();
}

bool TFrmBuildInfo::setEditMode(qint64 id)
{
    // On a failed read the mode and fields stay as they were, and the false return tells the
    // caller not to run the dialog.
    const std::optional<AreaForm> f = loadArea(m_dm, id);
    if (!f) {
        m_n.showmsg(u"读取小区失败！"_s);
        return false;
    }
    m_state = kEdit;
    m_id = f->id;
    m_saved = 0;
    m_name->setText(f->name);
    m_address->setText(f->address);
    m_region->setText(f->region);
    m_freq->setCurrentIndex(f->readFreq);
    m_valid->setChecked(f->valid);
    m_name->setFocus();
    return true;
}

void TFrmBuildInfo::save()
{
    AreaForm f;
    // The state decides the id, not m_id, so an add always sends -1.
    f.id = m_state == kEdit ? m_id : -1;
    f.name = m_name->text();
    f.address = m_address->text();
    f.region = m_region->text();
    f.readFreq = m_freq->currentIndex();
    f.valid = m_valid->isChecked();
    // Only a result above zero counts as saved; m_savedName is set only then, so after a refused
    // save savedName still gives the last saved name.
    m_saved = saveArea(m_dm, m_n, f);
    if (m_saved <= 0) return;
    m_savedName = f.name;
    accept();
}

// ---------------------------------------------------------------- TFrmHouseInfo

TFrmHouseInfo::TFrmHouseInfo(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmHouseInfo"_s);
    setWindowTitle(u"楼栋管理"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"EdtName"_s);
    m_valid = validCheck(this);
    m_save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    m_exit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelName"_s, u"楼栋名称："_s, m_name);
    form->addRow(QString(), m_valid);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(uihelpers::buttonRow({m_save, m_exit}));
    connect(m_save, &QPushButton::clicked, this, &TFrmHouseInfo::save);
    connect(m_exit, &QPushButton::clicked, this, &TFrmHouseInfo::reject);
    setPrimaryButton(m_save);
    setMinimumWidth(320);
    // Unlike the area editor, no mode is set here: m_buildingId stays 0 until setAddMode or
    // setEditMode is called.
    applyCaptionFile(this);
}

void TFrmHouseInfo::setAddMode(qint64 buildingId)
{
    // With no state field, add and edit are told apart by m_id alone: -1 here, the loaded id in
    // edit mode.
    m_id = -1;
    m_buildingId = buildingId;
    m_saved = 0;
    m_name->clear();
    m_valid->setChecked(true);
    m_name->setFocus();
}

bool TFrmHouseInfo::setEditMode(qint64 id)
{
    const std::optional<BlockForm> f = loadBlock(m_dm, id);
    if (!f) {
        m_n.showmsg(u"读取楼栋失败！"_s);
        return false;
    }
    m_id = f->id;
    // The area comes from the stored block, so an edit keeps the block under its own area,
    // whichever area the caller had selected.
    m_buildingId = f->buildingId;
    m_saved = 0;
    m_name->setText(f->name);
    m_valid->setChecked(f->valid);
    m_name->setFocus();
    return true;
}

void TFrmHouseInfo::save()
{
    BlockForm f;
    f.id = m_id;
    f.buildingId = m_buildingId;
    f.name = m_name->text();
    f.valid = m_valid->isChecked();
    // As for areas, a result of zero or below leaves m_savedName and the dialog as they are.
    m_saved = saveBlock(m_dm, m_n, f);
    if (m_saved <= 0) return;
    m_savedName = f.name;
    accept();
}

} // namespace admin
