#pragma once
// The acceptance dialog "验收" / "取消验收". For an area or block node it
// accepts the node with its customers itself ("操作"); for customers it only
// takes the operator, the day and the reset choice, and the caller walks the
// customers (admin/acceptance.h).
#include "admin/acceptance.h"

#include "shell/housedialog.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmBuildCheck : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmBuildCheck(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);

    // Accepting an area (houseId 0) or a block, titled with the node's label.
    void setNode(qint64 buildingId, qint64 houseId, const QString& label);
    // For customers: accepting or withdrawing ("用户验收").
    void setCustomers(bool accept);

    // "操作"
    void operate();

    // What the operator chose (customers mode reads it after OK).
    AcceptInput input() const;
    bool accepting() const { return m_accept; }
    // The node's result after "操作".
    const NodeAcceptResult& nodeResult() const { return m_result; }

    QLineEdit* checkmanEdit() const { return m_checkman; }
    QDateEdit* dateEdit() const { return m_date; }
    QCheckBox* recalcBox() const { return m_recalc; }
    QGroupBox* group() const { return m_group; }

private:
    void setAccepting(bool accept);

    TDM_TWO& m_dm;
    Notifier& m_n;
    bool m_accept = true;
    bool m_customers = false;
    qint64 m_buildingId = 0, m_houseId = 0;
    NodeAcceptResult m_result;
    QGroupBox* m_group;
    QLineEdit* m_checkman;
    QDateEdit* m_date;
    QLabel* m_recalcLabel;
    QCheckBox* m_recalc;
    QPushButton *m_operate, *m_exit;
};

} // namespace admin
