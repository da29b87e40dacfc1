#pragma once
// "批量查询": the key type and a pasted list of keys, remembered in base.cfg
// between uses.
#include "shell/housedialog.h"

class TDM_TWO;
class Notifier;
class QComboBox;
class QPlainTextEdit;

namespace mainwindow {

class TFrmSelectCustomer : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmSelectCustomer(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    int type() const;
    QString text() const;
    void setType(int type);
    void setText(const QString& text);
    QComboBox* typeBox() const { return m_type; }
    QPlainTextEdit* textEdit() const { return m_text; }

    // "确定": an empty text is refused with "没有内容!"; else the type and the
    // lines are saved and the window closes with OK.
    void accept() override;

private:
    void restore();
    void save();

    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QComboBox* m_type;
    QPlainTextEdit* m_text;
};

} // namespace mainwindow
