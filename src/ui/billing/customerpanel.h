#pragma once
// The customer groups the top-up and refund dialogs share: "用户信息" (name,
// address, identity card, mobile, payment number; three of them search
// fields in search mode) and "其他资料" (balance, current period, last
// reading date and reading).
#include "billing/charging.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace billing {

struct CustomerPanel
{
    QLineEdit *name = nullptr, *address = nullptr, *card = nullptr, *mobile = nullptr, *number = nullptr;
    QLabel *balance = nullptr, *period = nullptr, *readDate = nullptr, *reading = nullptr;
    QGroupBox *info = nullptr, *other = nullptr;

    // Builds both groups as children of `owner` (added to no layout).
    static CustomerPanel build(QWidget* owner);
    void clear();
    void fill(const ChargeCustomer& c);
    // The search fields: editable in search mode.
    QList<QLineEdit*> searchFields() const { return {name, mobile, number}; }
    void setSearchMode(bool on);
};

} // namespace billing
