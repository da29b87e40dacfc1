#pragma once
// The daily local log: one line per entry, "<level><yyyyMMddhhmmss>=<text>",
// CR LF, in the Chinese ANSI code page the files have always been read with.
// Level 1 data traces, level 2 errors. Safe to call from any thread.
#include <QDate>
#include <QMutex>
#include <QString>

class LogFile
{
public:
    // Name of the day's file in `dir`: "log" + yyMMdd + ".ini".
    static QString fileNameFor(const QString& dir, const QDate& day);

    void setFileName(const QString& path);
    QString fileName() const;
    // Appends one entry; the file is opened and closed each time so that a
    // crash never loses what was already written.
    void write(int level, const QString& text);
    // The line as it is written, without the line end.
    static QByteArray formatLine(int level, const QDateTime& at, const QString& text);

private:
    mutable QMutex m_mutex;
    QString m_fileName;
};
