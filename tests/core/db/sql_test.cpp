/*
 * Checks the helpers that statements are built with: quoting of string literals, filling of ?
 * placeholders, LIKE patterns, identifier and decimal checks, and the schema helpers for company
 * schema names, meter address hex forms, work numbers and stored procedure parameter lists. Each
 * check calls a function with fixed input and compares the text or value it returns, so no
 * database is needed.
 */
#include "db/sql.h"
#include "shell/schema.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(Sql, QuoteEscapesEverythingThatEndsALiteral)
{
    // Each case pairs raw text with the literal expected back: wrapped in single quotes, with a
    // backslash before every quote, double quote, backslash, newline, carriage return and NUL,
    // while CJK text passes unchanged.
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("'O\\'Brien'")},
        {QStringLiteral("a\\b"), QStringLiteral("'a\\\\b'")},
        {QString::fromUtf16(u"x\ny\r\0z", 6), QStringLiteral("'x\\ny\\r\\0z'")},
        {QStringLiteral("\"q\""), QStringLiteral("'\\\"q\\\"'")},
        {QStringLiteral("张伟"), QStringLiteral("'张伟'")},
    };
    for (const Case& c : cases) EXPECT_EQ(sql::quote(c.in), c.out) << c.in.toStdString();
}

TEST(Sql, FormatFillsPlaceholdersOutsideLiteralsOnly)
{
    // The ? inside the quoted literal and inside the backquoted name stay as they are, so the
    // three values fill the three outside ones in order; nullptr becomes NULL and the string value
    // is quoted.
    EXPECT_EQ(sql::format(u"select '?' , ? , `a?` from t where x = ? and y = ?", {1, QStringLiteral("a'b"), nullptr}),
              QStringLiteral("select '?' , 1 , `a?` from t where x = 'a\\'b' and y = NULL"));
    // A value's own ? is not taken as a further placeholder.
    EXPECT_EQ(sql::format(u"v = ?", {QStringLiteral("?")}), QStringLiteral("v = '?'"));
    // Both a negative 64-bit value and the unsigned maximum 2^64 - 1 are written as plain digits.
    EXPECT_EQ(sql::format(u"a=? b=?", {qint64(-5), quint64(18446744073709551615ULL)}),
              QStringLiteral("a=-5 b=18446744073709551615"));
}

TEST(Sql, FormatRefusesAValueCountThatDiffersFromThePlaceholders)
{
    // A missing value would have run as NULL, a spare one gone unnoticed:
    // both give the empty statement the connection refuses.
    EXPECT_EQ(sql::format(u"update t set a = ? where id = ?", {1}), QString());
    EXPECT_EQ(sql::format(u"delete from t where id = ?", {1, 2}), QString());
    EXPECT_EQ(sql::format(u"select 1", {1}), QString());
    // Zero placeholders with zero values is a match, so the text comes back unchanged.
    EXPECT_EQ(sql::format(u"select 1", {}), QStringLiteral("select 1"));
}

TEST(Sql, FormatLeavesCommentsAlone)
{
    // Each pattern gets the single value 1, so exactly one ? outside comments and quoted names
    // must be left to fill.
    struct Case
    {
        const char16_t* pattern;
        QString out;
    };
    const Case cases[] = {
        {u"select ? -- why? because\nfrom t", QStringLiteral("select 1 -- why? because\nfrom t")},
        {u"select ? # one? two?\n, 2", QStringLiteral("select 1 # one? two?\n, 2")},
        {u"select /* a ? b */ ?", QStringLiteral("select /* a ? b */ 1")},
        {u"select ? /* never closed ?", QStringLiteral("select 1 /* never closed ?")},
        // "--" without a blank after it is two minus signs, not a comment.
        {u"select 5--?", QStringLiteral("select 5--1")},
        // A backslash is no escape inside a quoted name.
        {u"select `a\\` , ?", QStringLiteral("select `a\\` , 1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sql::format(c.pattern, {1}), c.out) << QString::fromUtf16(c.pattern).toStdString();
}

TEST(Sql, LikeAndIdentifiersAndDecimals)
{
    EXPECT_EQ(sql::likeContains(u"50%_\\"), QStringLiteral("'%50\\\\%\\\\_\\\\\\\\%'"));
    EXPECT_TRUE(sql::isIdentifier(u"demo_1"));
    // Empty names and names with a semicolon, blank, backtick, CJK letters or hyphen are refused.
    for (const char16_t* bad : {u"", u"demo;drop", u"a b", u"d`x", u"演示", u"a-b"}) {
        EXPECT_FALSE(sql::isIdentifier(bad));
    }
    // A decimal keeps its text as written, trailing zero and minus sign included; each refused
    // form below (a statement tail, empty text, a lone or trailing point, hex, an exponent, a
    // double sign) gives NULL instead of entering the statement.
    EXPECT_EQ(sql::Value::decimal(QStringLiteral("12.50")).toSql(), QStringLiteral("12.50"));
    EXPECT_EQ(sql::Value::decimal(QStringLiteral("-3")).toSql(), QStringLiteral("-3"));
    for (const char* bad : {"1;drop", "", ".", "1.", "0x10", "1e3", "--1"}) {
        EXPECT_EQ(sql::Value::decimal(QString::fromLatin1(bad)).toSql(), QStringLiteral("NULL")) << bad;
    }
}

TEST(Schema, CompanySchemaAndAddresses)
{
    // The name is trimmed and given the tarn_ prefix; a name with a quote, semicolon or blank
    // gives an empty schema.
    EXPECT_EQ(schema::companySchema(QStringLiteral(" demo ")), QStringLiteral("tarn_demo"));
    EXPECT_TRUE(schema::companySchema(QStringLiteral("demo'; drop")).isEmpty());
    // 3439329279 is 0xCCFFFFFF, written upper case; the reverse also accepts lower case.
    EXPECT_EQ(schema::addrToHex(3439329279ULL), QStringLiteral("CCFFFFFF"));
    EXPECT_EQ(schema::hexToAddr(QStringLiteral("ccffffff")).value(), 3439329279ULL);
    // Leading zeros are not written: 0x00120000ABCD gives ten digits.
    EXPECT_EQ(schema::addrToHex(0x00120000ABCDULL), QStringLiteral("120000ABCD"));
    // A non-hex digit or empty text gives no address.
    EXPECT_FALSE(schema::hexToAddr(QStringLiteral("12G4")).has_value());
    EXPECT_FALSE(schema::hexToAddr(QStringLiteral("")).has_value());
    // Prefix and time as the reports show them, then a random part: two
    // requests of the same second get different numbers.
    const QDateTime at(QDate(2024, 1, 31), QTime(8, 5, 9));
    // Without the flag the time follows the prefix as yyMMddhhmmss, here 240131080509, then eight
    // upper-case hex digits; two calls for the same second must differ.
    const QString w1 = schema::workno(QStringLiteral("PMED"), at);
    const QString w2 = schema::workno(QStringLiteral("PMED"), at);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PMED240131080509[0-9A-F]{8}$")).match(w1).hasMatch()) << w1.toStdString();
    EXPECT_NE(w1, w2);
    // With the flag the year has four digits and the whole number stays within 26 characters, 18
    // of them prefix and time.
    EXPECT_TRUE(schema::workno(QStringLiteral("UDCM"), at, true).startsWith(QStringLiteral("UDCM20240131080509")));
    EXPECT_LE(schema::workno(QStringLiteral("UDCM"), at, true).size(), 26);
    // The tested boundary lies between 2^32, which is refused, and 2^32 + 1, which is accepted.
    EXPECT_TRUE(schema::isNbAddress(4294967297LL));
    EXPECT_FALSE(schema::isNbAddress(4294967296LL));
}

TEST(Schema, CustomerImportProceduresTakeTheFileColumns)
{
    // The lookup finds both procedures whether the name is given upper or lower case.
    const schema::Procedure* post = schema::procedure(QStringLiteral("IMPORT_CUSTOMERINFO"));
    const schema::Procedure* pre = schema::procedure(QStringLiteral("import_customerinfo_money"));
    ASSERT_TRUE(post && pre);
    // Mode and operator, the 20 columns less the custom number, the result;
    // prepaid companies add the price group and the payment type.
    EXPECT_EQ(post->params.size(), 3 + 19 + 1);
    // That is 3 + 19 + 1 = 23 parameters for the one, 25 for the other.
    EXPECT_EQ(pre->params.size(), post->params.size() + 2);
    EXPECT_FALSE(post->params.contains(QStringLiteral("serialno1")));
    // The longer list ends with the payment pair and then the result parameter, in that order.
    EXPECT_EQ(pre->params.mid(pre->params.size() - 3),
              (QStringList{QStringLiteral("payments_id1"), QStringLiteral("payment_type1"), QStringLiteral("resval1")}));
}
