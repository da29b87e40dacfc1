// The daily log: failed statements logged cut and masked, and a size cap.
#include "shell/logfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LogFile, StatementsAreLoggedWithIdentityAndMobileNumbersMasked)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {u"update customer set cardnumber = '11010519491231002X', mobile = '13812345678' where id = 5"_s,
         u"update customer set cardnumber = '1101**********002X', mobile = '138****5678' where id = 5"_s},
        {u"values ('110105491231002',1)"_s, u"values ('1101*******1002',1)"_s},
        // Numbers of other lengths (ids, meter addresses, money) stay as they are.
        {u"where id = 1234567890 and mac = 1392574801 and money = 12345678901.25"_s,
         u"where id = 1234567890 and mac = 1392574801 and money = 12345678901.25"_s},
        {u"mobile like '%15900001111%'"_s, u"mobile like '%159****1111%'"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::loggableStatement(c.in), c.out) << c.in.toStdString();

    // A long statement keeps its first 2 KB and says how long it was.
    const QString big = u"insert into t values ('"_s + QString(5000, u'x') + u"')"_s;
    const QString logged = shell::loggableStatement(big);
    EXPECT_TRUE(logged.startsWith(big.left(shell::kLoggedStatementChars)));
    EXPECT_EQ(logged.size(), shell::kLoggedStatementChars + QString(u" …(5025 chars)"_s).size());
    // A number at the cut is masked, not half shown.
    const QString edge = QString(shell::kLoggedStatementChars - 5, u' ') + u"13812345678"_s;
    EXPECT_FALSE(shell::loggableStatement(edge).contains(u"13812"_s));
}

TEST(LogFile, TheDaysFileStopsGrowingAtItsCap)
{
    QTemporaryDir dir;
    LogFile log;
    log.setFileName(dir.filePath(u"log240101.ini"_s));
    log.setMaxBytes(200);
    for (int i = 0; i < 50; ++i)
        log.write(2, u"entry %1 of a loop that logs on and on"_s.arg(i));
    QFile f(log.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QStringDecoder("GB18030").decode(f.readAll());
    // The entries that fit, then one line saying the rest were dropped.
    EXPECT_LT(all.size(), 200 + 200);
    const QStringList lines = all.split(u"\r\n"_s, Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 3);
    EXPECT_TRUE(all.contains(u"entry 0 "_s));
    EXPECT_FALSE(all.contains(u"entry 49 "_s));
    EXPECT_EQ(all.count(u"上限"_s), 1) << all.toStdString();
    EXPECT_TRUE(lines.last().contains(u"上限"_s));
}

} // namespace
