/*
 * Checks that a named lock in a directory lets only one live holder of a name succeed, that the
 * holder may lock again, that another name locks on its own, and that the lock is freed when its
 * holder is destroyed; then checks the notice state's dot animation and visibility.
 */
#include "shell/noticestate.h"
#include "shell/singleinstance.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstance>(u"tarn"_s, dir.path());
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock()); // holding it already
    SingleInstance second(u"tarn"_s, dir.path());
    EXPECT_FALSE(second.tryLock());
    SingleInstance otherProgram(u"tarn-tool"_s, dir.path());
    EXPECT_TRUE(otherProgram.tryLock());
    // Destroying the first holder must free the lock, or the retry by second would still fail.
    first.reset();
    EXPECT_TRUE(second.tryLock());
    EXPECT_EQ(alreadyRunningText(), u"程序已经在运行..."_s);
}

TEST(NoticeState, DotsAndVisibility)
{
    const QString dots[] = {u"写卡"_s,      u"写卡."_s,      u"写卡.."_s, u"写卡..."_s, u"写卡...."_s,
                            u"写卡....."_s, u"写卡......"_s, u"写卡"_s,   u"写卡."_s};
    // The dot count repeats every seven steps: n=7 gives no dots again and n=8 gives one, as the
    // last two expected entries show.
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(NoticeState::dotsText(u"写卡"_s, n), dots[n]) << n;

    NoticeState s;
    EXPECT_EQ(s.text(), u"系统连接中"_s);
    EXPECT_EQ(s.durationMs(), 5000);
    EXPECT_FALSE(s.show(u"x"_s, 0, true)); // 0 only hides
    EXPECT_FALSE(s.isVisible());

    ASSERT_TRUE(s.show(u"批量发送"_s, 14800, true));
    QStringList seen;
    // Each tick advances the count before returning text, so the first tick gives one dot, the
    // sixth six dots and the seventh wraps to none.
    for (int i = 0; i < 8; ++i)
        seen.append(s.tick());
    EXPECT_EQ(seen.first(), u"批量发送."_s);
    EXPECT_EQ(seen[5], u"批量发送......"_s);
    EXPECT_EQ(seen[6], u"批量发送"_s);
    s.hide();
    EXPECT_FALSE(s.animate());
    // With animate set to false, tick returns the text unchanged.
    ASSERT_TRUE(s.show(u"命令发送成功！"_s, 10000, false));
    EXPECT_EQ(s.tick(), u"命令发送成功！"_s);
}
