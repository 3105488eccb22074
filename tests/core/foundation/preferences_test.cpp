#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

TEST(Preferences, KeepTypesAcrossReopeningAndStayOwnerOnly) {
    testing::TempHome home;
    {
        Preferences prefs(QStringLiteral("test.domain"));
        prefs.setData(QStringLiteral("shortcuts"), QByteArray(R"({"bindings":[]})"));
        prefs.setValue(QStringLiteral("sshDestination"), QStringLiteral("my-server"));
        prefs.setValue(QStringLiteral("demoMode"), true);
        prefs.setValue(QStringLiteral("noticeSeconds"), 4.5);
        ASSERT_TRUE(prefs.sync());
    }
    const QString file = paths::preferencesFile(QStringLiteral("test.domain"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther),
              QFileDevice::Permissions());

    Preferences again(QStringLiteral("test.domain"));
    EXPECT_EQ(again.data(QStringLiteral("shortcuts")), QByteArray(R"({"bindings":[]})"));
    EXPECT_EQ(again.data(QStringLiteral("sshDestination")), std::nullopt);  // a text is not data
    EXPECT_EQ(again.string(QStringLiteral("sshDestination")), QStringLiteral("my-server"));
    EXPECT_EQ(again.boolean(QStringLiteral("demoMode")), true);
    EXPECT_EQ(again.number(QStringLiteral("noticeSeconds")), 4.5);
    EXPECT_FALSE(again.contains(QStringLiteral("missing")));
    EXPECT_EQ(again.number(QStringLiteral("missing")), std::nullopt);
    QStringList keys = again.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("demoMode"), QStringLiteral("noticeSeconds"), QStringLiteral("shortcuts"),
                                 QStringLiteral("sshDestination")}));
}

TEST(Preferences, InMemoryStoreWritesNothingAndOverridesShadow) {
    testing::TempHome home;
    Preferences prefs = Preferences::inMemory();
    prefs.setValue(QStringLiteral("a"), 1);
    prefs.setOverride(QStringLiteral("a"), 2);
    EXPECT_EQ(prefs.value(QStringLiteral("a")).toInt(), 2);
    EXPECT_TRUE(prefs.sync());
    EXPECT_TRUE(prefs.fileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(paths::xdgConfigHome() + QStringLiteral("/Quillmoor")));
}

}  // namespace
}  // namespace quillmoor
