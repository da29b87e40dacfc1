#pragma once
// The daily local log: one line per entry, "<level><yyyyMMddhhmmss>=<text>",
// CR LF, in the Chinese ANSI code page the files have always been read with.
// Level 1 data traces, level 2 errors. Safe to call from any thread. A day's
// file stops growing at a size cap, so a fault that logs in a loop cannot
// fill the workstation's disk.
#include <QDate>
#include <QMutex>
#include <QString>
#include <QStringView>

class LogFile
{
public:
    // Name of the day's file in `dir`: "log" + yyMMdd + ".ini".
    static QString fileNameFor(const QString& dir, const QDate& day);

    void setFileName(const QString& path);
    QString fileName() const;
    // Appends one entry; the file is opened and closed each time so that a
    // crash never loses what was already written. An entry that would take
    // the file past the cap is dropped; the first one dropped leaves a line
    // saying so.
    void write(int level, const QString& text);
    // The line as it is written, without the line end.
    static QByteArray formatLine(int level, const QDateTime& at, const QString& text);

    static constexpr qint64 kDefaultMaxBytes = qint64(32) << 20;
    void setMaxBytes(qint64 bytes);

private:
    mutable QMutex m_mutex;
    QString m_fileName;
    qint64 m_maxBytes = kDefaultMaxBytes;
    bool m_capNoted = false;
};

namespace shell {

// A statement as it may stand in the log: identity-card numbers (15 or 18
// characters) and mobile numbers (11 digits from 13 to 19) masked in the
// middle, then cut to its first kLoggedStatementChars characters.
inline constexpr qsizetype kLoggedStatementChars = 2048;
QString loggableStatement(QStringView statement);

} // namespace shell
