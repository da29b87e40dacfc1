#pragma once
#include "shell/notifier.h"

#include <QStringList>
#include <deque>

// Records what would have been shown and answers questions from a script.
class RecordingNotifier : public Notifier
{
public:
    void showmsg(const QString& text) override { messages << text; }
    // A warning is a message too; `warnings` says which ones carried the warning icon.
    void showwarning(const QString& text) override
    {
        messages << text;
        warnings << text;
    }
    bool ask(const QString& text) override
    {
        questions << text;
        if (answers.empty()) return defaultAnswer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void shownotice(const QString& text, int ms, bool animate) override
    {
        Q_UNUSED(animate);
        if (ms > 0) notices << text;
    }

    std::optional<QString> inputText(const QString& prompt, const QString& initial) override
    {
        prompts << prompt;
        if (typed.empty()) return initial;
        std::optional<QString> t = typed.front();
        typed.pop_front();
        return t;
    }

    QStringList messages, questions, notices, warnings, prompts;
    std::deque<bool> answers;
    // What the operator types for each inputText, in order (none: cancelled);
    // with nothing scripted the initial text is accepted.
    std::deque<std::optional<QString>> typed;
    bool defaultAnswer = true;
};
