/*
 * Builds the name of the day's log file and appends formatted, GB18030-encoded entries under a
 * mutex, stopping at a size cap. It also masks identity-card and mobile numbers in statements
 * before they are logged. setFileName, setMaxBytes and write share the file name, cap and the
 * once-per-file cap notice flag under the same lock.
 */
#include "shell/logfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

QString LogFile::fileNameFor(const QString& dir, const QDate& day)
{
    return QDir(dir).filePath(QStringLiteral("log") + day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".ini"));
}

void LogFile::setFileName(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // A different file gets its own cap notice; setting the same path again keeps the flag, so the
    // notice is not repeated.
    if (path != m_fileName) m_capNoted = false;
    m_fileName = path;
}

QString LogFile::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

void LogFile::setMaxBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_maxBytes = bytes;
}

QByteArray LogFile::formatLine(int level, const QDateTime& at, const QString& text)
{
    // Line breaks inside an entry would split it into lines that do not parse.
    QString flat = text;
    // CR LF is replaced first, so it becomes one space rather than two.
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
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray line = formatLine(level, now, text);
    // The +2 counts the CR LF written after the line. Example: with the 32 MiB default of 33554432
    // bytes, a 100-byte line on a file of 33554400 bytes gives 33554502, which is over the cap, so
    // the line is dropped.
    if (f.size() + line.size() + 2 > m_maxBytes) {
        // The notice line is written even though it passes the cap; after it, every entry for this
        // file is dropped until setFileName names another file.
        if (m_capNoted) return;
        m_capNoted = true;
        line = formatLine(
            2, now, QStringLiteral("日志文件已达到 %1 字节上限，今天其后的记录不再写入").arg(m_maxBytes));
    }
    f.write(line);
    f.write("\r\n", 2);
}

namespace shell {

namespace {

// Keeps `head` characters at the start and `tail` at the end, masks the rest.
QString masked(QStringView s, qsizetype head, qsizetype tail)
{
    return s.left(head).toString() + QString(s.size() - head - tail, QLatin1Char('*')) +
           s.right(tail).toString();
}

} // namespace

QString loggableStatement(QStringView statement)
{
    // A masked number must not be cut in half, so the masking runs on a
    // little more than what is kept.
    QString s = statement.left(kLoggedStatementChars + 32).toString();
    static const QRegularExpression idCard(
        QStringLiteral("(?<![0-9A-Za-z])([0-9]{17}[0-9Xx]|[0-9]{15})(?![0-9A-Za-z])"));
    static const QRegularExpression mobile(QStringLiteral("(?<![0-9])(\\+?86)?1[3-9][0-9]{9}(?![0-9])"));
    QString out;
    qsizetype from = 0;
    auto maskAll = [&](const QRegularExpression& re, qsizetype head, qsizetype tail) {
        out.clear();
        from = 0;
        for (auto it = re.globalMatch(s); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(s).mid(from, m.capturedStart() - from);
            out += masked(m.capturedView(), head, tail);
            from = m.capturedEnd();
        }
        out += QStringView(s).mid(from);
        s = out;
    };
    maskAll(idCard, 4, 4);
    // Mobile numbers are masked after identity cards, so digits already masked cannot match again
    // as a mobile number.
    maskAll(mobile, 3, 4);
    // Example: a 3000-character statement becomes its first 2048 masked characters followed by "
    // …(3000 chars)".
    if (s.size() > kLoggedStatementChars || statement.size() > kLoggedStatementChars)
        return s.left(kLoggedStatementChars) + QStringLiteral(" …(%1 chars)").arg(statement.size());
    return s;
}

} // namespace shell
