/*
 * Checks the notice box and the caption file. The notice box hides on its timer, on a key or on
 * OK. A zero duration only hides. While animating, a dot is added every 400 ms. The caption file
 * renames plain labels of a form whose object name matches a section, and reports how many it
 * renamed.
 */
#include "shell/captions.h"
#include "shell/frmsplash.h"
#include "shell/settings.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Splash, ShowsHidesAndAnimates)
{
    TfrmSplash box;
    EXPECT_EQ(box.labelText(), u"系统连接中"_s);
    // The default duration before any notice is 5000 ms.
    EXPECT_EQ(box.state().durationMs(), 5000);
    EXPECT_EQ(box.okButton()->text(), u"确定"_s);
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Hides on its timer.
    box.shownotice(u"命令发送成功！"_s, 150, false);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.labelText(), u"命令发送成功！"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 2000));

    // Animation: the text followed by a growing row of dots, every 400 ms.
    box.shownotice(u"批量发送"_s, 5000, true);
    EXPECT_EQ(box.labelText(), u"批量发送"_s);
    // At 400 ms a frame, two dots appear after about 800 ms, well within the 3 s wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.labelText() == u"批量发送.."_s; }, 3000));
    // Any key hides it and stops the animation.
    QTest::keyClick(&box, Qt::Key_A);
    EXPECT_FALSE(box.isVisible());
    // The text is read after hiding and again 500 ms later; an unchanged text shows the animation
    // timer stopped.
    const QString frozen = box.labelText();
    QTest::qWait(500);
    EXPECT_EQ(box.labelText(), frozen);

    // OK hides it; a duration of 0 only hides.
    box.shownotice(u"写卡失败！"_s, 20000, false);
    QTest::mouseClick(box.okButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    box.shownotice(u"a"_s, 20000, false);
    // A duration of 0 hides the box and keeps the text of the previous notice.
    box.shownotice(u"b"_s, 0, false);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.labelText(), u"a"_s);
}

TEST(Splash, CaptionFileRenamesPlainLabels)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"captiondisplay.cfg"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // LBLSTEP2 still renames lblStep2, so keys match regardless of case. The rich-text label and
    // the empty value are left unchanged, so only 2 labels are renamed.
    f.write(u"[TFrmPriceMode]\r\nlblStep1=一阶水价\r\nLBLSTEP2=二阶水价\r\nlblRich=x\r\nlblEmpty=\r\n"_s
                .toUtf8());
    f.close();
    // The program folder is pointed at the temporary folder so the caption file is read from
    // there, and it is restored at the end.
    const QString oldDir = programDir();
    setProgramDir(dir.path());

    QWidget form;
    form.setObjectName(u"TFrmPriceMode"_s);
    auto label = [&form](const QString& name, const QString& text) {
        auto* l = new QLabel(text, &form);
        l->setObjectName(name);
        return l;
    };
    QLabel* step1 = label(u"lblStep1"_s, u"一阶"_s);
    QLabel* step2 = label(u"lblStep2"_s, u"二阶"_s);
    QLabel* rich = label(u"lblRich"_s, u"<b>r</b>"_s);
    rich->setTextFormat(Qt::RichText);
    QLabel* empty = label(u"lblEmpty"_s, u"keep"_s);
    EXPECT_EQ(applyCaptionFile(&form), 2);
    EXPECT_EQ(step1->text(), u"一阶水价"_s);
    EXPECT_EQ(step2->text(), u"二阶水价"_s);
    EXPECT_EQ(rich->text(), u"<b>r</b>"_s);
    EXPECT_EQ(empty->text(), u"keep"_s);

    form.setObjectName(u"TFrmOther"_s);
    // With the object name changed to one that has no section, no label is renamed.
    EXPECT_EQ(applyCaptionFile(&form), 0);
    setProgramDir(oldDir);
}
