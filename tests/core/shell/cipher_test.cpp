#include "shell/cipher.h"
#include "shell/settings.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const InstallSettings kInstall;

QString randomText(QRandomGenerator& rng, int len)
{
    QString s;
    for (int i = 0; i < len; ++i)
        s.append(QChar(char16_t(rng.bounded(1, 255))));
    return s;
}
} // namespace

TEST(Cipher, KnownAnswer)
{
    // Seed 10; key index runs a, b, a: (41+10)^61=30, (42+30)^62=10, (43+10)^61=32.
    bool ok = false;
    EXPECT_EQ(cryptstr(u"10301032"_s, u"ab"_s, false, kInstall.defaultKey, &ok), u"ABC"_s);
    EXPECT_TRUE(ok);
    // Zero difference: a pair whose value XOR key equals the previous pair decodes as 255.
    const QString zero = u"41"_s + QString::number(0x41 ^ 'k', 16).toUpper().rightJustified(2, u'0');
    EXPECT_EQ(cryptstr(zero, u"k"_s, false, kInstall.defaultKey), QString(QChar(char16_t(255))));
    // ... which is also why character 0 cannot be carried.
    const QString nul(QChar(char16_t(0)));
    EXPECT_EQ(cryptstr(cryptstr(nul, u"k"_s, true, {}), u"k"_s, false, {}), QString(QChar(char16_t(255))));
}

TEST(Cipher, RoundTripsRandomTexts)
{
    QRandomGenerator rng(20240131);
    const QString keys[] = {kInstall.loginKey, kInstall.passwordKey, QString() /* default key */, u"x"_s};
    for (int n = 0; n < 200; ++n) {
        const QString text = randomText(rng, n % 40);
        const QString& key = keys[n % 4];
        const QString a = cryptstr(text, key, true, kInstall.defaultKey);
        ASSERT_EQ(a.size(), 2 + 2 * text.size());
        EXPECT_EQ(a, a.toUpper());
        bool ok = false;
        EXPECT_EQ(cryptstr(a, key, false, kInstall.defaultKey, &ok), text) << n;
        EXPECT_TRUE(ok);
    }
    // The random seed makes encryptions of one text differ.
    QStringList seen;
    for (int i = 0; i < 20; ++i)
        seen.append(cryptstr(u"192.0.2.11"_s, kInstall.loginKey, true, {}));
    seen.removeDuplicates();
    EXPECT_GT(seen.size(), 1);
}

TEST(Cipher, RejectsWhatCannotBeDeciphered)
{
    for (const QString& bad : {QString(), u"ZZ"_s, u"41G1"_s}) {
        bool ok = true;
        EXPECT_TRUE(cryptstr(bad, u"k"_s, false, {}, &ok).isEmpty());
        EXPECT_FALSE(ok) << bad.toStdString();
    }
    bool ok = true;
    EXPECT_TRUE(cryptstr(u"abc"_s, {}, true, {}, &ok).isEmpty()); // no key at all
    EXPECT_FALSE(ok);
}

TEST(Cipher, MaskHex)
{
    const MaskTable mask = kInstall.mask; // 5A 3C 96 E1 0F 7B 24 D8
    EXPECT_EQ(maskhex(u"A"_s, mask), u"1B"_s);
    EXPECT_EQ(maskhex(u"AAAAAAAAA"_s, mask), u"1B7DD7A04E3A65991B"_s); // wraps after 8
    QString latin;
    for (int c = 0; c < 256; ++c)
        latin.append(QChar(char16_t(c)));
    EXPECT_EQ(unmaskhex(maskhex(latin, mask), mask), latin);

    bool ok = false;
    EXPECT_EQ(unmaskhex(u"1B7"_s, mask, &ok), u"A"_s); // odd last digit ignored
    EXPECT_TRUE(ok);
    EXPECT_TRUE(unmaskhex(u"1BXX"_s, mask, &ok).isEmpty());
    EXPECT_FALSE(ok);
}
