#pragma once
// The one way the program tells the operator something. Windows get the
// desktop implementation (message boxes with the captions "系统提示" and
// "询问", the notice box); tests install a recording fake.
#include <QString>
#include <optional>

class Notifier
{
public:
    virtual ~Notifier() = default;
    // A plain notice with one OK button.
    virtual void showmsg(const QString& text) = 0;
    // A notice that something failed (a warning icon on the desktop).
    virtual void showwarning(const QString& text) { showmsg(text); }
    // A Yes/No question; true for Yes.
    virtual bool ask(const QString& text) = 0;
    // The self-hiding notice box; ms = 0 only hides it.
    virtual void shownotice(const QString& text, int ms, bool animate) = 0;
    // One line of text typed by the operator (caption "输入框"), starting from
    // `initial`; none when cancelled or when nobody can be asked.
    virtual std::optional<QString> inputText(const QString& prompt, const QString& initial)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(initial);
        return std::nullopt;
    }
};
