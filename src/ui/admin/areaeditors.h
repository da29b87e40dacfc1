#pragma once
// The area editor "小区管理" (TFrmBuildInfo) and the block editor "楼栋管理"
// (TFrmHouseInfo), each in add or edit mode. "保存" applies the name rules
// of admin/areas.h and closes with OK once the row is written; a refused or
// failed save keeps the editor open with what was typed.
#include "shell/housedialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmBuildInfo : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    // operatestate: 1 add, 2 edit.
    static constexpr int kAdd = 1;
    static constexpr int kEdit = 2;

    TFrmBuildInfo(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Add mode (empty fields), or edit mode for area `id` (false when it
    // cannot be read: the operator was told).
    void setAddMode();
    bool setEditMode(qint64 id);
    int operatestate() const { return m_state; }

    // "保存"
    void save();
    qint64 savedId() const { return m_saved; }
    QString savedName() const { return m_savedName; }

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* regionEdit() const { return m_region; }
    QComboBox* freqBox() const { return m_freq; }
    QCheckBox* validBox() const { return m_valid; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    int m_state = kAdd;
    qint64 m_id = -1;
    qint64 m_saved = 0;
    QString m_savedName;
    QLineEdit *m_name, *m_address, *m_region;
    QComboBox* m_freq;
    QCheckBox* m_valid;
    QPushButton *m_save, *m_exit;
};

class TFrmHouseInfo : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmHouseInfo(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Add mode for a block of area `buildingId`; edit mode for block `id`.
    void setAddMode(qint64 buildingId);
    bool setEditMode(qint64 id);

    void save();
    qint64 savedId() const { return m_saved; }
    QString savedName() const { return m_savedName; }

    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* validBox() const { return m_valid; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    qint64 m_id = -1;
    qint64 m_buildingId = 0;
    qint64 m_saved = 0;
    QString m_savedName;
    QLineEdit* m_name;
    QCheckBox* m_valid;
    QPushButton *m_save, *m_exit;
};

} // namespace admin
