#pragma once
// Small builders shared by every window, so each names its labels for
// captiondisplay.cfg and filters its numeric fields the same way.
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
// Edits that take only what their field can hold (pasted text included).
QLineEdit* digitsEdit(QWidget* parent, int maxLength = 9);       // 0-9
QLineEdit* signedDigitsEdit(QWidget* parent, int maxLength = 9); // optional minus, 0-9
QLineEdit* moneyEdit(QWidget* parent);                           // yuan, at most two decimals
QDateEdit* dateEdit(QWidget* parent);                            // "yyyy-MM-dd" with a calendar
// A read-only list of whole rows over `model`.
QTableView* listView(QWidget* parent, QAbstractItemModel* model);

} // namespace uihelpers
