#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

// The app library links and runs on the offscreen platform.
TEST(AppTests, RunOnTheOffscreenPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}
