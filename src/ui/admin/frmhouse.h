#pragma once
// The block manager "楼栋管理" (TFrmHouse): choose an area and one of its
// blocks; the chosen block is the one "修改" and "删除" act on, and its name
// and validity fill the fields. "添加" adds a block to the chosen area.
#include "shell/housedialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmHouse : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmHouse(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);

    // Fills the area box (first area chosen) and its blocks.
    void reload();
    // Fills the block box with the chosen area's blocks and chooses `blockId`
    // when given and there, else the last one.
    void reloadBlocks(qint64 blockId = 0);

    void add();
    void modify();
    void remove();

    qint64 currentAreaId() const;
    qint64 currentBlockId() const;

    QComboBox* areaBox() const { return m_areaBox; }
    QComboBox* blockBox() const { return m_blockBox; }
    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* validBox() const { return m_valid; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showBlock();

    TDM_TWO& m_dm;
    Notifier& m_n;
    QComboBox *m_areaBox, *m_blockBox;
    QLineEdit* m_name;
    QCheckBox* m_valid;
    QPushButton *m_add, *m_modify, *m_delete, *m_exit;
};

} // namespace admin
