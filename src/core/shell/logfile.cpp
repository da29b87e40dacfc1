#include "shell/logfile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

QString LogFile::fileNameFor(const QString& dir, const QDate& day)
{
    return QDir(dir).filePath(QStringLiteral("log") + day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".ini"));
}

void LogFile::setFileName(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_fileName = path;
}

QString LogFile::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

QByteArray LogFile::formatLine(int level, const QDateTime& at, const QString& text)
{
    // Line breaks inside an entry would split it into lines that do not parse.
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString line = QString::number(level) + at.toString(QStringLiteral("yyyyMMddHHmmss")) +
                         QLatin1Char('=') + flat;
    QStringEncoder enc("GB18030");
    return enc.encode(line);
}

void LogFile::write(int level, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    if (m_fileName.isEmpty()) return;
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(formatLine(level, QDateTime::currentDateTime(), text));
    f.write("\r\n", 2);
}
