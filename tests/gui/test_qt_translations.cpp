#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include "gui/qt_translations.h"
#include "gui_test_support.h"

namespace lanque {
namespace {

// The standard dialogs take their texts from Qt's own translations, installed for the user's locale.
TEST(QtTranslations, TheStandardDialogsSpeakTheUsersLanguage) {
    test::EnsureApplication();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    LoadQtTranslations(*QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(u8"查找范围："));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(u8"取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8(u8"打开(&O)"));
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace lanque
