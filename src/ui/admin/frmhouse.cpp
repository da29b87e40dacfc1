/*
 * Manages an area's blocks through two linked combo boxes. Changing the area refills the blocks
 * (reloadBlocks), and changing the block fills the name and validity fields (showBlock). Each
 * showing reloads everything. Each block item carries its id as item data and its validity under
 * kValidRole, so showBlock needs no query. Add, modify and remove hand the fields to saveBlock or
 * deleteBlock and, on success, refill the block box, choosing the affected block. Refills block
 * signals so that showBlock runs exactly once, explicitly, after the box is consistent.
 */
#include "admin/frmhouse.h"

#include "admin/areas.h"
#include "shell/captions.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// Item roles of the block box: the block's validity beside its id.
constexpr int kValidRole = Qt::UserRole + 1;

} // namespace

TFrmHouse::TFrmHouse(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmHouse"_s);
    setWindowTitle(u"楼栋管理"_s);
    m_areaBox = new QComboBox(this);
    m_blockBox = new QComboBox(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"EdtName"_s);
    m_valid = new QCheckBox(u"是否生效 [勾上：生效]"_s, this);
    m_add = uihelpers::button(this, u"BtnAdd"_s, u"添加"_s);
    m_modify = uihelpers::button(this, u"BtnModify"_s, u"修改"_s);
    m_delete = uihelpers::button(this, u"BtnDelete"_s, u"删除"_s);
    m_exit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    auto* form = new QFormLayout;
    uihelpers::addRow(this, form, u"LabelArea"_s, u"选择小区"_s, m_areaBox);
    uihelpers::addRow(this, form, u"LabelBlock"_s, u"选择楼栋"_s, m_blockBox);
    uihelpers::addRow(this, form, u"LabelName"_s, u"楼栋名称："_s, m_name);
    form->addRow(QString(), m_valid);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(uihelpers::buttonRow({m_add, m_modify, m_delete, m_exit}));
    // The lambda drops the index argument, so reloadBlocks gets its default 0 and picks the last
    // block. Connecting it directly would pass the combo index as a block id.
    connect(m_areaBox, &QComboBox::currentIndexChanged, this, [this] { reloadBlocks(); });
    connect(m_blockBox, &QComboBox::currentIndexChanged, this, &TFrmHouse::showBlock);
    connect(m_add, &QPushButton::clicked, this, &TFrmHouse::add);
    connect(m_modify, &QPushButton::clicked, this, &TFrmHouse::modify);
    connect(m_delete, &QPushButton::clicked, this, &TFrmHouse::remove);
    connect(m_exit, &QPushButton::clicked, this, &TFrmHouse::reject);
    setMinimumWidth(360);
    applyCaptionFile(this);
}

void TFrmHouse::showEvent(QShowEvent* e)
{
    // Refreshed before the base handler, so every showing reflects current data.
    reload();
    HouseDialog::showEvent(e);
}

qint64 TFrmHouse::currentAreaId() const
{
    // No selection (-1) yields 0, which modify reads as "no block".
    return m_areaBox->currentIndex() >= 0 ? m_areaBox->currentData().toLongLong() : 0;
}

qint64 TFrmHouse::currentBlockId() const
{
    return m_blockBox->currentIndex() >= 0 ? m_blockBox->currentData().toLongLong() : 0;
}

void TFrmHouse::reload()
{
    QList<NamedRow> rows;
    loadAreaRows(m_dm, rows);
    {
        // Stops currentIndexChanged from refilling blocks for each cleared or added area. The
        // single explicit reloadBlocks below handles the final choice.
        const QSignalBlocker block(m_areaBox);
        m_areaBox->clear();
        for (const NamedRow& r : rows) m_areaBox->addItem(r.name, r.id);
        // An empty list leaves no selection, so currentAreaId() is 0 and the block box ends up
        // empty.
        m_areaBox->setCurrentIndex(rows.isEmpty() ? -1 : 0);
    }
    reloadBlocks();
}

void TFrmHouse::reloadBlocks(qint64 blockId)
{
    QList<NamedRow> rows;
    // With no area, rows stay empty and the block box is only cleared.
    if (currentAreaId() > 0) loadBlockRows(m_dm, currentAreaId(), rows);
    {
        const QSignalBlocker block(m_blockBox);
        m_blockBox->clear();
        for (const NamedRow& r : rows) {
            m_blockBox->addItem(r.name, r.id);
            m_blockBox->setItemData(m_blockBox->count() - 1, r.valid, kValidRole);
        }
        // Example: blockId 12 at index 2 gives 2. A blockId of 0, or one not found, with 3 rows
        // gives index 2, the last row. With 0 rows it gives -1, meaning no selection.
        const int wanted = blockId > 0 ? m_blockBox->findData(blockId) : -1;
        m_blockBox->setCurrentIndex(wanted >= 0 ? wanted : int(rows.size()) - 1);
    }
    // Needed explicitly, since the blocker suppressed the index signal.
    showBlock();
}

void TFrmHouse::showBlock()
{
    // The chosen block is the current one: its fields are what "修改" starts from.
    const bool chosen = m_blockBox->currentIndex() >= 0;
    m_name->setText(chosen ? m_blockBox->currentText() : QString());
    // With no block chosen, the box is ticked, so a new block defaults to valid.
    m_valid->setChecked(!chosen || m_blockBox->currentData(kValidRole).toBool());
    markUnchanged();
}

void TFrmHouse::add()
{
    // Unlike modify, f.id keeps its default, and the block goes under the current area (0 when
    // none).
    BlockForm f;
    f.buildingId = currentAreaId();
    f.name = m_name->text();
    f.valid = m_valid->isChecked();
    const qint64 id = saveBlock(m_dm, m_n, f);
    // The returned id selects the new block. On failure the typed fields stay as they are.
    if (id > 0) reloadBlocks(id);
}

void TFrmHouse::modify()
{
    // Refused here, before building a form, when no block is chosen.
    if (currentBlockId() <= 0) {
        m_n.showmsg(QString::fromUtf16(kChooseBlock));
        return;
    }
    BlockForm f;
    f.id = currentBlockId();
    f.buildingId = currentAreaId();
    f.name = m_name->text();
    f.valid = m_valid->isChecked();
    if (saveBlock(m_dm, m_n, f) > 0) reloadBlocks(f.id);
}

void TFrmHouse::remove()
{
    // Both ids are passed even when 0. After a successful delete, the refill picks the last
    // remaining block.
    if (deleteBlock(m_dm, m_n, currentAreaId(), currentBlockId())) reloadBlocks();
}

} // namespace admin
