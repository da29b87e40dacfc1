/*
 * Checks the shell/convert.h helpers against tables of expected results. The helpers cover hex
 * text read into buffers, byte arrays and 64-bit integers, byte sums, BCD and little-endian
 * packing, lenient integer and date readers that fall back to a default, key-press filters and a
 * period label built from a type and a date. Each row is run through its helper, and the input is
 * streamed into any failure message.
 */
#include "shell/convert.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Convert, HexToBuffers)
{
    // One row serves both hextobuf and hextobufrev. count is the expected return, with -1 for text
    // holding a non-hex digit, and forward and reverse are the first count bytes written.
    struct Case
    {
        const char16_t* text;
        int max;
        int count;
        QByteArray forward;
        QByteArray reverse;
    };
    const Case cases[] = {
        {u"0A,1B,2C", 8, 3, QByteArray("\x0A\x1B\x2C"), QByteArray("\x2C\x1B\x0A")},
        {u"0a1b2c3d", 2, 2, QByteArray("\x0A\x1B"), QByteArray("\x1B\x0A")}, // max bounds it
        {u"0A1", 8, 1, QByteArray("\x0A"), QByteArray("\x0A")},              // odd digit ignored
        {u"", 8, 0, QByteArray(), QByteArray()},
        {u"0G", 8, -1, QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The buffers hold eight bytes, so no row may use a max above 8.
        quint8 buf[8] = {};
        ASSERT_EQ(hextobuf(buf, text, c.max), c.count) << text.toStdString();
        if (c.count >= 0) {
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), c.count), c.forward);
        }
        quint8 rev[8] = {};
        // The reverse result for max 2 is 1B 0A, so the reverse reader takes the same first max
        // bytes as the forward one and only flips their order.
        ASSERT_EQ(hextobufrev(rev, text, c.max), c.count) << text.toStdString();
        if (c.count >= 0) {
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(rev), c.count), c.reverse);
        }
    }

    bool ok = false;
    EXPECT_EQ(hextobytes(u"00FF7f"_s, &ok), QByteArray("\x00\xFF\x7F", 3));
    EXPECT_TRUE(ok);
    // A 0x prefix is not accepted: the result is empty and ok is cleared.
    EXPECT_TRUE(hextobytes(u"0x"_s, &ok).isEmpty());
    EXPECT_FALSE(ok);

    struct I64
    {
        const char16_t* text;
        qint64 value;
        bool ok;
    };
    // Empty text reads as 0 with ok set. Seventeen digits overflow 64 bits and give 0 with ok
    // false.
    const I64 i64[] = {{u"", 0, true},
                       {u"1A2B", 0x1A2B, true},
                       {u"FFFFFFFFFFFFFFFF", -1, true}, // 64-bit addresses wrap as stored
                       {u"10000000000000000", 0, false},
                       {u"12Z", 0, false}};
    for (const I64& c : i64) {
        EXPECT_EQ(hextoint64(QString::fromUtf16(c.text), &ok), c.value);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(Convert, BytesAndFields)
{
    const QByteArray frame("\x68\x10\xF0\xF0\x01", 5);
    // The end index is inclusive. Bytes 0 to 4 are all five and sum to 0x259, which is 0x59 as a
    // quint8. Bytes 1 and 2 give 0x10 + 0xF0 = 0x100, so 0x00.
    EXPECT_EQ(sumbytes(frame, 0, 4), quint8(0x68 + 0x10 + 0xF0 + 0xF0 + 0x01));
    EXPECT_EQ(sumbytes(frame, 1, 2), quint8(0x00));
    EXPECT_EQ(sumbytes(frame, 3, 99), quint8(0xF1)); // past the end is skipped

    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(bcdtoint(inttobcd(n)), n);
    EXPECT_EQ(inttobcd(59), 0x59);
    EXPECT_EQ(bcdtoint(0x23), 23);

    QByteArray b;
    // putu16le and putu32le grow the empty array as needed, so writes at offsets 0 and 2 leave six
    // bytes, low byte first.
    putu16le(b, 0, 0x1234);
    putu32le(b, 2, 0xA1B2C3D4u);
    EXPECT_EQ(b, QByteArray("\x34\x12\xD4\xC3\xB2\xA1"));

    EXPECT_EQ(epoch8().toString(u"yyyy-MM-dd HH:mm:ss"_s), u"1970-01-01 08:00:00"_s);
}

TEST(Convert, LenientTextReaders)
{
    struct IntCase
    {
        const char16_t* text;
        int value;
    };
    // The default 7 comes back for empty or blank text, decimals, letters and values beyond int.
    // Surrounding spaces, a minus sign and the $ or 0x hex prefixes are accepted.
    const IntCase ints[] = {{u" 12 ", 12}, {u"-3", -3}, {u"$1F", 31}, {u"0x1f", 31},      {u"", 7},
                            {u"  ", 7},    {u"1.5", 7}, {u"abc", 7},  {u"99999999999", 7}};
    for (const IntCase& c : ints)
        EXPECT_EQ(strtointdef2(QString::fromUtf16(c.text), 7), c.value);

    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    struct DtCase
    {
        const char16_t* text;
        QDateTime value;
    };
    // Dash or slash separators, an unpadded month and missing seconds or time all parse. An
    // impossible date such as February 30 returns the default.
    const DtCase dts[] = {
        {u"2024-01-31 13:05:09", QDateTime(QDate(2024, 1, 31), QTime(13, 5, 9))},
        {u"2024/1/31 13:05", QDateTime(QDate(2024, 1, 31), QTime(13, 5))},
        {u"2024-01-31", QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
        {u"2024-02-30", def},
        {u"", def},
        {u"tomorrow", def},
    };
    for (const DtCase& c : dts)
        EXPECT_EQ(strtodatetimedef(QString::fromUtf16(c.text), def), c.value);
}

TEST(Convert, KeyFilters)
{
    struct Case
    {
        QChar c;
        bool digits, dot, minus;
    };
    // Backspace passes all three filters and plus passes none. The full-width digit fails even the
    // digits filter, so only ASCII digits count.
    const Case cases[] = {{u'5', true, true, true},    {u'.', false, true, true},
                          {u'-', false, false, true},  {u'\b', true, true, true},
                          {u'a', false, false, false}, {u'+', false, false, false},
                          {u'１', false, false, false}}; // full-width digit
    for (const Case& c : cases) {
        EXPECT_EQ(keyDigitsOnly(c.c), c.digits);
        EXPECT_EQ(keyDigitsDot(c.c), c.dot);
        EXPECT_EQ(keyDigitsDotMinus(c.c), c.minus);
    }
}

TEST(Convert, PeriodMonth)
{
    // Expected label for months 1..12 of 2023 per settlement type.
    struct Case
    {
        int type;
        int month[12];
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},          {2, {1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11}},
        {3, {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12}},         {4, {3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12}},
        {5, {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
    };
    // The expected text pads the month to two digits, so month 5 under type 1 is 202305. Type 2
    // maps each even month to the odd one before it, type 3 maps each odd month to the next even
    // one, type 4 maps to the quarter's last month and type 5 always maps to 12.
    for (const Case& c : cases)
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(periodmonth(c.type, QDate(2023, m, 15)),
                      u"2023%1"_s.arg(c.month[m - 1], 2, 10, QChar(u'0')))
                << "type " << c.type << " month " << m;
    // Types outside 1 to 5 and an invalid date give an empty string.
    EXPECT_EQ(periodmonth(0, QDate(2023, 5, 1)), QString());
    EXPECT_EQ(periodmonth(6, QDate(2023, 5, 1)), QString());
    EXPECT_EQ(periodmonth(1, QDate()), QString());
}
