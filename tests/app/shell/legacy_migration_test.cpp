#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include "app/shell/legacy_folder_import.h"
#include "app/shell/legacy_migration.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LegacyMigrationTest : public ::testing::Test {
protected:
    void writeLegacyPreferences(const QHash<QString, QVariant>& values) {
        QDir().mkpath(QFileInfo(locations.legacyPreferences).absolutePath());
        QSettings legacy(locations.legacyPreferences, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            legacy.setValue(it.key(), it.value());
    }
    bool migrated(const Preferences& defaults) const {
        return defaults.boolean(QStringLiteral("migratedFromCorvane")).value_or(false);
    }

    quillmoor::testing::TempHome home;
    LegacyMigration::Locations locations = LegacyMigration::Locations::current();
};

TEST_F(LegacyMigrationTest, LegacyDataLivesInTheOldNamesSettingsFileAndDataFolder) {
    EXPECT_EQ(locations.legacyPreferences, paths::preferencesFile(QStringLiteral("app.corvane.notch")));
    EXPECT_EQ(locations.legacySupport, paths::xdgDataHome() + QStringLiteral("/Corvane"));
    EXPECT_EQ(locations.support, paths::supportDirectory());
}

TEST_F(LegacyMigrationTest, FreshInstallOnlySetsTheFlag) {
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_TRUE(migrated(defaults));
    EXPECT_FALSE(QFileInfo::exists(locations.support));
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("migratedFromCorvane")});
}

// What was copied is on disk when the migration returns; a fresh home's flag alone is
// written by the event loop with the launch's other first changes.
TEST_F(LegacyMigrationTest, CopiedPreferencesAreWrittenAtOnceAFreshFlagLater) {
    struct Case {
        const char* name;
        bool legacyPreferences;
        bool legacyFolder;
    };
    for (const Case& c : {Case{"fresh", false, false}, Case{"old preferences", true, false},
                          Case{"old folder", false, true}}) {
        SCOPED_TRACE(c.name);
        quillmoor::testing::TempHome caseHome;
        const LegacyMigration::Locations here = LegacyMigration::Locations::current();
        if (c.legacyPreferences) {
            QDir().mkpath(QFileInfo(here.legacyPreferences).absolutePath());
            QSettings(here.legacyPreferences, QSettings::IniFormat).setValue(QStringLiteral("a"), QStringLiteral("old"));
        }
        if (c.legacyFolder)
            writeFile(here.legacySupport + QStringLiteral("/activity.json"), "history");
        Preferences defaults;
        LegacyMigration::migrateFromCorvane(defaults, here);
        EXPECT_TRUE(migrated(defaults));
        const bool fresh = !c.legacyPreferences && !c.legacyFolder;
        EXPECT_EQ(QFileInfo::exists(defaults.fileName()), !fresh);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(QSettings(defaults.fileName(), QSettings::IniFormat).value(QStringLiteral("migratedFromCorvane")).toBool(),
                  true);
    }
}

TEST_F(LegacyMigrationTest, CopiesOnlyMissingPreferencesAndRenamesTheNotesFolder) {
    writeLegacyPreferences({{QStringLiteral("soundTheme"), QStringLiteral("old-a")},
                            {QStringLiteral("sshDestination"), QStringLiteral("old-b")},
                            {QStringLiteral("notesFolder"), QStringLiteral("Corvane")},
                            {QStringLiteral("retiredKey"), QStringLiteral("old")}});
    Preferences defaults;
    defaults.setValue("sshDestination", QStringLiteral("new-b"));
    LegacyMigration::migrateFromCorvane(defaults, locations);

    EXPECT_EQ(defaults.string(QStringLiteral("soundTheme")), QStringLiteral("old-a"));
    EXPECT_EQ(defaults.string(QStringLiteral("sshDestination")), QStringLiteral("new-b"));
    EXPECT_EQ(defaults.string(QStringLiteral("notesFolder")), QStringLiteral("Quillmoor"));
    EXPECT_TRUE(migrated(defaults));
    // What this app never stores stays in the old file only.
    EXPECT_FALSE(defaults.contains(QStringLiteral("retiredKey")));
    // The old file is read, never changed.
    EXPECT_EQ(QSettings(locations.legacyPreferences, QSettings::IniFormat).value(QStringLiteral("notesFolder")),
              QStringLiteral("Corvane"));
}

TEST_F(LegacyMigrationTest, KeepsAnotherNotesFolderName) {
    writeLegacyPreferences({{QStringLiteral("notesFolder"), QStringLiteral("Work notes")}});
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_EQ(defaults.string(QStringLiteral("notesFolder")), QStringLiteral("Work notes"));
}

TEST_F(LegacyMigrationTest, RunsOnlyOnce) {
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    writeLegacyPreferences({{QStringLiteral("soundTheme"), 1}});
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "{}");
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_FALSE(defaults.contains(QStringLiteral("soundTheme")));
    EXPECT_FALSE(QFileInfo::exists(locations.support));
}

TEST_F(LegacyMigrationTest, CopiesTheOldFolderAndLeavesItInPlace) {
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "history");
    writeFile(locations.legacySupport + QStringLiteral("/inbox/card.json"), "card");
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/activity.json")), "history");
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/inbox/card.json")), "card");
    EXPECT_TRUE(QFileInfo::exists(locations.legacySupport + QStringLiteral("/activity.json")));
    EXPECT_FALSE(QFileInfo::exists(LegacyFolderImport::stagingPath(locations.support)));
    EXPECT_TRUE(migrated(defaults));
}

TEST_F(LegacyMigrationTest, NeverTouchesAnExistingSupportFolder) {
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "old");
    writeFile(locations.support + QStringLiteral("/activity.json"), "new");
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/activity.json")), "new");
    EXPECT_TRUE(migrated(defaults));
}

TEST_F(LegacyMigrationTest, AFailedFolderCopyIsRetriedAtTheNextLaunch) {
    writeLegacyPreferences({{QStringLiteral("soundTheme"), QStringLiteral("old-a")}});
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "history");
    // A named pipe cannot be copied, whoever runs the test.
    const QString pipe = locations.legacySupport + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    {
        Preferences defaults;
        LegacyMigration::migrateFromCorvane(defaults, locations);
        EXPECT_FALSE(migrated(defaults));
        EXPECT_EQ(defaults.string(QStringLiteral("soundTheme")), QStringLiteral("old-a"));
        EXPECT_FALSE(QFileInfo::exists(locations.support));
    }

    ASSERT_TRUE(QFile::remove(pipe));
    Preferences defaults;  // the next launch
    defaults.setValue("soundTheme", QStringLiteral("changed since"));
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_TRUE(migrated(defaults));
    EXPECT_EQ(defaults.string(QStringLiteral("soundTheme")), QStringLiteral("changed since"));
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/activity.json")), "history");
    EXPECT_FALSE(QFileInfo::exists(LegacyFolderImport::stagingPath(locations.support)));
}

TEST_F(LegacyMigrationTest, ALeftoverStagingFolderIsReplaced) {
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "history");
    const QString staging = LegacyFolderImport::stagingPath(locations.support);
    writeFile(staging + QStringLiteral("/half-written"), "partial");
    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_TRUE(migrated(defaults));
    EXPECT_FALSE(QFileInfo::exists(locations.support + QStringLiteral("/half-written")));
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/activity.json")), "history");
}

TEST_F(LegacyMigrationTest, ALinkAtTheStagingPathIsRemovedNotFollowed) {
    writeFile(locations.legacySupport + QStringLiteral("/activity.json"), "history");
    const QString victim = home.path() + QStringLiteral("/precious");
    writeFile(victim + QStringLiteral("/keep.txt"), "keep");
    const QString staging = LegacyFolderImport::stagingPath(locations.support);
    ASSERT_TRUE(QFile::link(victim, staging));

    Preferences defaults;
    LegacyMigration::migrateFromCorvane(defaults, locations);
    EXPECT_TRUE(migrated(defaults));
    EXPECT_EQ(readFile(victim + QStringLiteral("/keep.txt")), "keep");
    EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral("/activity.json")));
    EXPECT_FALSE(QFileInfo(locations.support).isSymLink());
    EXPECT_EQ(readFile(locations.support + QStringLiteral("/activity.json")), "history");
}

TEST(LegacyFolderImport, CopiesLinksAsLinks) {
    quillmoor::testing::TempHome home;
    const QString source = home.path() + QStringLiteral("/from");
    const QString target = home.path() + QStringLiteral("/to");
    writeFile(source + QStringLiteral("/a.txt"), "a");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), source + QStringLiteral("/outside")));
    ASSERT_TRUE(LegacyFolderImport::copy(source, target).has_value());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/outside")).isSymLink());
    EXPECT_EQ(readFile(target + QStringLiteral("/a.txt")), "a");
}

}  // namespace
