#pragma once
#include "shell/notifier.h"

#include <QStringList>
#include <deque>

// Records what would have been shown and answers questions from a script.
class RecordingNotifier : public Notifier
{
public:
    void showmsg(const QString& text) override { messages << text; }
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

    QStringList messages, questions, notices;
    std::deque<bool> answers;
    bool defaultAnswer = true;
};
