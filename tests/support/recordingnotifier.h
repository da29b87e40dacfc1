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

    QStringList messages, questions, notices, warnings;
    std::deque<bool> answers;
    bool defaultAnswer = true;
};
