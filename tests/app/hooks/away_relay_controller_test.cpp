#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/controllers/hooks/away_relay_controller.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(AwayRelayController, StoppingRemovesThePresenceFileUnderTheHomeFolder) {
    const testing::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u".quillmoor"_s));
    const QString presence = home.path() + u"/.quillmoor/presence"_s;
    QFile file(presence);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    AwayRelayController::shared().start();
    EXPECT_TRUE(AwayRelayController::shared().running());
    AwayRelayController::shared().stop();
    EXPECT_FALSE(AwayRelayController::shared().running());
    EXPECT_FALSE(QFile::exists(presence));
}

// The presence file linked into a dotfiles folder: the link is a name the app may remove
// when the user leaves, but what it points at is never written, created or removed.
TEST(AwayRelayController, ALinkedPresenceFileNeverTouchesWhatItPointsAt) {
    const testing::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u".quillmoor"_s));
    ASSERT_TRUE(QDir(home.path()).mkpath(u"dotfiles"_s));
    const QString presence = home.path() + u"/.quillmoor/presence"_s;
    const QString kept = home.path() + u"/dotfiles/presence"_s;
    const auto relayOn = [] {
        Preferences defaults = Preferences::inMemory();
        defaults.setValue(AwayRelayController::kRelayKey, true);
        return defaults;
    };

    {
        // A link that leads nowhere is left as it is: no file appears at its target.
        ASSERT_TRUE(QFile::link(kept, presence));
        AwayRelayController controller(relayOn(), {});
        controller.start();
        EXPECT_TRUE(QFileInfo(presence).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(kept));
        controller.stop();
        EXPECT_FALSE(QFileInfo(presence).isSymLink());
    }
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
        file.close();
        ASSERT_TRUE(QFile::link(kept, presence));
        AwayRelayController controller(relayOn(), {});
        controller.start();
        EXPECT_TRUE(QFileInfo::exists(presence));
        controller.stop();
        EXPECT_FALSE(QFileInfo::exists(presence));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("mine"));
    }
}

}  // namespace
}  // namespace quillmoor
