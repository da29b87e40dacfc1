// Password hashes and the comparison of passwords stored before them.
#include "shell/login.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LoginPasswords, HashesVerifyAndDiffer)
{
    // Two hashes of the same password are made so the test can show that each call salts afresh:
    // equal input still gives different text.
    const QString h1 = login::hashPassword(u"密码 pass1"_s);
    const QString h2 = login::hashPassword(u"密码 pass1"_s);
    ASSERT_TRUE(h1.startsWith(u"$argon2id$"_s)) << h1.toStdString();
    EXPECT_NE(h1, h2); // salted
    EXPECT_TRUE(login::isPasswordHash(h1));

    // upgrade starts as true, so the check proves that verifyPassword clears it for a stored hash
    // rather than just leaving it alone.
    bool upgrade = true;
    EXPECT_TRUE(login::verifyPassword(h1, u"密码 pass1"_s, &upgrade));
    EXPECT_FALSE(upgrade);
    EXPECT_FALSE(login::verifyPassword(h1, u"密码 pass2"_s));
    // A trailing space is enough to fail, so the typed text is not trimmed.
    EXPECT_FALSE(login::verifyPassword(h1, u"密码 pass1 "_s));
    EXPECT_FALSE(login::verifyPassword(h1, QString()));
}

TEST(LoginPasswords, StoredTextIsComparedExactlyAndMarkedForUpgrade)
{
    struct Case
    {
        QString stored, typed;
        bool ok;
    };
    const Case cases[] = {
        {u"oper123"_s, u"oper123"_s, true},   {u"oper123"_s, u"oper12"_s, false},
        {u"oper123"_s, u"oper1234"_s, false}, {u"oper123"_s, u"OPER123"_s, false},
        {u"' or '1'='1"_s, u"x"_s, false},
        // An empty password is no password, stored or typed.
        {QString(), QString(), false},        {QString(), u"x"_s, false},
        {u"oper123"_s, QString(), false},
    };
    // For plain stored text, upgrade is set exactly when the match succeeds, so a failed attempt
    // never asks for the stored value to be replaced.
    for (const Case& c : cases) {
        bool upgrade = false;
        EXPECT_EQ(login::verifyPassword(c.stored, c.typed, &upgrade), c.ok) << c.stored.toStdString();
        EXPECT_EQ(upgrade, c.ok);
    }
    // A value that merely looks like a hash is never matched as text.
    EXPECT_FALSE(login::verifyPassword(u"$argon2id$broken"_s, u"$argon2id$broken"_s));
}

TEST(LoginMemoryFlags, Autosavepass)
{
    struct Case
    {
        int value;
        bool user, password;
    };
    // Only the values listed here are checked: 1 keeps the user, 3 keeps both, 4 keeps only the
    // password, and 0 and 2 keep neither.
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, false},
                         Case{3, true, true}, Case{4, false, true}}) {
        const login::AutoSave a = login::autosaveFlags(c.value);
        EXPECT_EQ(a.user, c.user) << c.value;
        EXPECT_EQ(a.password, c.password) << c.value;
    }
}
