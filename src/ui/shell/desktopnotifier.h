#pragma once
// The desktop form of the operator notices: message boxes with the program's
// captions and buttons, and the self-hiding notice box. The only place in the
// program that opens a message box.
#include "shell/notifier.h"

#include <QPointer>
#include <QWidget>

class TfrmSplash;

class DesktopNotifier : public Notifier
{
public:
    DesktopNotifier() = default;

    // Window that owns the boxes; without one, the active window does.
    void setOwner(QWidget* owner) { m_owner = owner; }
    void setSplash(TfrmSplash* splash) { m_splash = splash; }

    // Caption "系统提示", one button "确定".
    void showmsg(const QString& text) override;
    // Caption "询问", buttons "是" and "否" (the default), question icon.
    bool ask(const QString& text) override;
    void shownotice(const QString& text, int ms, bool animate) override;
    // Caption "输入框", one line of text.
    std::optional<QString> inputText(const QString& prompt, const QString& initial) override;

    // Caption "系统提示" with the error icon: faults that end the program.
    void showerror(const QString& text);
    void showwarning(const QString& text) override;

private:
    QWidget* owner() const;

    QPointer<QWidget> m_owner;
    QPointer<TfrmSplash> m_splash;
};
