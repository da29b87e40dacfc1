// Qt's own dialogs (file chooser, OK/Cancel, Save As) speak Chinese: the
// translations the client loads at start-up are installed.
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(QtTranslations, QtBaseChineseIsInstalledWhereTheClientLooks)
{
    QTranslator qt;
    ASSERT_TRUE(qt.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    EXPECT_EQ(qt.translate("QPlatformTheme", "Cancel"), u"取消"_s);
    EXPECT_FALSE(qt.translate("QFileDialog", "Save As").isEmpty());
}
