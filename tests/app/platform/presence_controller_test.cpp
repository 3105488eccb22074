#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "app/platform/presence_controller.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(PresenceController, StoppingRemovesThePresenceFileUnderTheHomeFolder) {
    const testing::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u".quillmoor"_s));
    const QString presence = home.path() + u"/.quillmoor/presence"_s;
    QFile file(presence);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    PresenceController::shared().start();
    EXPECT_TRUE(PresenceController::shared().running());
    PresenceController::shared().stop();
    EXPECT_FALSE(PresenceController::shared().running());
    EXPECT_FALSE(QFile::exists(presence));
}

}  // namespace
}  // namespace quillmoor
