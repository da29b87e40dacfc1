#pragma once
// A text field that keeps every keystroke and says why its text cannot be
// taken, instead of silently dropping what does not fit: the field turns red,
// its tip and a small label beside it give the reason, and the dialog's
// primary buttons stay disabled until the text is right. Rules are core
// functions (shell/fieldcheck.h, billing::amountFieldReason).
#include <QLineEdit>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;

namespace uihelpers {

class CheckedEdit : public QLineEdit
{
    Q_OBJECT
public:
    // `rule(text)` gives the reason the text cannot be taken, empty when it can.
    using Rule = std::function<QString(const QString& text)>;
    CheckedEdit(Rule rule, QWidget* parent = nullptr);
    ~CheckedEdit() override;

    void setRule(Rule rule);
    // The current reason (empty when valid). A read-only field is always valid:
    // the operator cannot change it.
    QString reason() const;
    bool isValid() const { return reason().isEmpty(); }
    // The label that shows the reason; hidden while the field is valid or empty.
    // Place it where the dialog has room (beside or under the field).
    QLabel* reasonLabel() const { return m_reasonLabel; }
    // (A label not placed in a window is never shown; the tip still tells.)
    // The field with its reason label to its right, for a form row.
    QWidget* withReason();

Q_SIGNALS:
    void validityChanged(bool valid);

private:
    void recheck();
    Rule m_rule;
    QLabel* m_reasonLabel;
    bool m_valid = true;
    QString m_reason;
};

// Calls `changed(allValid)` now and whenever a checked field under `scope`
// (those that exist at the call) becomes valid or invalid. Hidden fields count
// as valid.
void watchFields(QWidget* scope, std::function<void(bool allValid)> changed);
// The common case: `buttons` are enabled only while every checked field is valid.
void guardButtons(QWidget* scope, const QList<QPushButton*>& buttons);

} // namespace uihelpers
