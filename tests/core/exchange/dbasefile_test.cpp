// The dBase settlement file, byte for byte, and the templates it accepts.
#include "exchange/dbasefile.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace exchange::dbase;

namespace {

// Each int is cut to one char, so bytes above 0x7F can be listed without escapes.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b) out += char(v);
    return out;
}

// The template is dated 2024-03-15, and three 47-byte records are checked from offset 193. cut
// comes back as 2: the 11-character account of the second record and the seven-character name of
// the third were both shortened to 10 bytes.
TEST(DbaseFile, MarchTwentyTwentyFourGoldenBytes)
{
    const QByteArray tmpl = balanceTemplate();
    ASSERT_EQ(tmpl.size(), 194);
    ASSERT_TRUE(checkBalanceTemplate(tmpl));
    int cut = -1;
    const QByteArray f = balanceFile(tmpl, QDate(2024, 3, 15),
                                     {{u"8000001"_s, u"35"_s, QDate(2024, 3, 31)},
                                      {u"80000021234"_s, u""_s, QDate()},
                                      {u"户号一二三四五"_s, u"1234.567"_s, QDate(2024, 3, 1)}},
                                     &cut);
    EXPECT_EQ(f.left(8), bytes({3, 124, 3, 15, 3, 0, 0, 0}));
    EXPECT_EQ(f.mid(8, 185), tmpl.mid(8, 185)) << "the template's header and descriptors stay";
    // 193 bytes of header and descriptors, three 47-byte records and one end byte: 335 bytes.
    ASSERT_EQ(f.size(), 193 + 3 * 47 + 1);
    EXPECT_EQ(f.back(), char(0x1A));
    const QByteArray sfrq = "2024" + bytes({0xC4, 0xEA}) + "03" + bytes({0xD4, 0xC2});
    const QByteArray z(1, '\0');
    EXPECT_EQ(f.mid(193, 47), " " + sfrq + "8000001" + z + z + z + "         35.00" + "20240331" + "   1");
    // An empty amount is written as 0.00, and an invalid date as eight zero bytes.
    EXPECT_EQ(f.mid(240, 47), " " + sfrq + "8000002123" + "          0.00" + QByteArray(8, '\0') + "   0");
    // Two-byte characters are never split: five of them fill 10 bytes.
    EXPECT_EQ(f.mid(287 + 11, 10), bytes({0xBB, 0xA7, 0xBA, 0xC5, 0xD2, 0xBB, 0xB6, 0xFE, 0xC8, 0xFD}));
    EXPECT_EQ(f.mid(287 + 21, 14), "       1234.57");
    EXPECT_EQ(cut, 2);
}

// Refused: a template cut to 100 bytes, one with another first byte, one with offset 10 changed,
// and an empty array.
TEST(DbaseFile, ForeignOrDamagedTemplatesAreRefused)
{
    QByteArray t = balanceTemplate();
    EXPECT_FALSE(checkBalanceTemplate(t.left(100))) << "truncated";
    QByteArray foxpro = t;
    foxpro[0] = char(0x30);
    EXPECT_FALSE(checkBalanceTemplate(foxpro));
    QByteArray other = t;
    other[10] = 48;
    EXPECT_FALSE(checkBalanceTemplate(other)) << "another record length";
    EXPECT_FALSE(checkBalanceTemplate(QByteArray()));
}

} // namespace
