#pragma once
// Small builders shared by every window, so each names its labels for
// captiondisplay.cfg and filters its numeric fields the same way.
#include "shell/checkededit.h"

#include <QList>
#include <QString>

class QAbstractItemModel;
class QDateEdit;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace uihelpers {

// A label whose object name is its key in captiondisplay.cfg.
QLabel* label(QWidget* parent, const QString& objectName, const QString& text);
// A form row: such a label beside `field`.
void addRow(QWidget* parent, QFormLayout* form, const QString& labelName, const QString& text, QWidget* field);
QPushButton* button(QWidget* parent, const QString& objectName, const QString& text);
// The buttons right-aligned in one row.
QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons);
// Numeric edits: every keystroke stays, a text the field cannot hold is
// marked with its reason (checkededit.h) and blocks the guarded buttons.
CheckedEdit* digitsEdit(QWidget* parent, int maxLength = 9);       // 0-9, empty allowed
CheckedEdit* signedDigitsEdit(QWidget* parent, int maxLength = 9); // optional minus, 0-9
CheckedEdit* moneyEdit(QWidget* parent);                           // yuan, at most two decimals
// A top-up or refund amount: positive, whole yuan when `wholeYuan`; empty is
// not yet an amount (not marked, but not valid either).
CheckedEdit* amountEdit(QWidget* parent, bool wholeYuan);
QDateEdit* dateEdit(QWidget* parent);                            // "yyyy-MM-dd" with a calendar
// The tips of a list (row position, icon-view summary): large text on light
// blue, as operators know them. Only lists look like this; every other
// widget keeps the normal tip.
void useListTips(QWidget* view);
// A read-only list of whole rows over `model`.
QTableView* listView(QWidget* parent, QAbstractItemModel* model);

} // namespace uihelpers
