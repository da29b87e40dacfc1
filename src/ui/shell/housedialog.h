#pragma once
// The keyboard of every dialog: Enter presses the primary button (when it is
// enabled), Escape and the close box close the dialog but ask first when the
// operator has typed something since it was shown, and Tab moves through the
// fields in the order of the layout, row by row. A dialog derives from
// HouseDialog, names its primary button, and gets all three.
#include <QDialog>
#include <QStringList>

class QPushButton;
class Notifier;

namespace uihelpers {

class HouseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HouseDialog(QWidget* parent = nullptr, Notifier* notifier = nullptr);

    // The button Enter presses; every other button of the dialog stops being a
    // default button, so Enter means the same wherever the focus is.
    void setPrimaryButton(QPushButton* b);
    QPushButton* primaryButton() const { return m_primary; }
    // Who is asked before typed changes are thrown away; none: closes at once.
    void setNotifier(Notifier* n) { m_notifier = n; }

    // Whether the editable fields differ from what they held when the dialog
    // was shown (or when markUnchanged was last called).
    bool hasTypedChanges() const;
    void markUnchanged();

    static QString discardQuestion(); // "放弃已输入的内容吗？"

public Q_SLOTS:
    // Closing without saving: asks first when there are typed changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList snapshot() const;
    Notifier* m_notifier;
    QPushButton* m_primary = nullptr;
    QStringList m_shown;
    bool m_ordered = false;
};

// Tab order of `root`'s fields as its layouts place them: grid rows left to
// right, form rows label then field, boxes in order, tab pages in order.
void setTabOrderByLayout(QWidget* root);

} // namespace uihelpers
