#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/foundation/paths.h"
#include "core/foundation/resources.h"
#include "core/foundation/text.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

TEST(Paths, FollowHomeAndTheXdgVariables) {
    testing::TempHome home;
    const QString h = home.path();
    EXPECT_EQ(paths::home(), h);
    EXPECT_EQ(paths::supportDirectory(), h + QStringLiteral("/.local/share/Quillmoor"));
    EXPECT_EQ(paths::quillmoorHome(), h + QStringLiteral("/.quillmoor"));
    EXPECT_EQ(paths::preferencesFile(QStringLiteral("app.quillmoor")),
              h + QStringLiteral("/.config/Quillmoor/app.quillmoor.conf"));
    EXPECT_EQ(paths::moviesDirectory(), h + QStringLiteral("/Videos/Quillmoor"));

    qputenv("XDG_DATA_HOME", (h + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/conf")).toUtf8());
    EXPECT_EQ(paths::supportDirectory(), h + QStringLiteral("/data/Quillmoor"));
    EXPECT_EQ(paths::preferencesFile(QStringLiteral("d")), h + QStringLiteral("/conf/Quillmoor/d.conf"));

    // Relative XDG values are ignored.
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(paths::supportDirectory(), h + QStringLiteral("/.local/share/Quillmoor"));
}

TEST(Paths, MoviesFollowTheUserVideosFolder) {
    testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.config")));
    QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    dirs.close();
    EXPECT_EQ(paths::moviesDirectory(), home.path() + QStringLiteral("/Filme/Quillmoor"));
}

TEST(Paths, DownloadsFollowTheUserDownloadFolderButNeverTheHomeItself) {
    struct Case {
        const char* line;  // of user-dirs.dirs; none writes no file
        const char* expected;  // under the home; none for no folder
    };
    const Case cases[] = {
        {nullptr, "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n", "/Herunterladen"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", nullptr},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", nullptr},
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", "/Downloads"},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        if (c.line) {
            ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.config")));
            QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.line);
        }
        const std::optional<QString> expected =
            c.expected ? std::optional(home.path() + QString::fromLatin1(c.expected)) : std::nullopt;
        EXPECT_EQ(paths::downloadsDirectory(), expected) << (c.line ? c.line : "no file");
    }
}

TEST(Text, MissingTranslationShowsTheEnglish) {
    EXPECT_EQ(coreText("Codex session"), QStringLiteral("Codex session"));
    EXPECT_FALSE(installCoreTranslations(QStringLiteral("xx")));
}

TEST(Resources, DemoSampleIsCompiledIn) {
    const auto bytes = resources::readCoreResource(u"demo.json");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(bytes->isEmpty());
    EXPECT_FALSE(resources::readCoreResource(u"missing.json").has_value());
}

}  // namespace
}  // namespace quillmoor
