/*
 * Lists what the app leaves on a computer and on its SSH machines, removes it, and checks what is
 * gone at once and what waits for the quit. Settings files and SSH machines are cleaned during the
 * removal itself, while the app's own folders, plugin, desktop entry and preferences are noted in
 * a pending file and deleted by the quit. If the quit never comes, the next launch works from that
 * file. The pending state lives in FootprintRemoval rather than in an object, so the fixture
 * resets it around each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/store/removal/footprint_removal.h"
#include "app/platform/desktop_entry.h"
#include "app/removal/removal_test_fixture.h"
#include "app/controllers/lifecycle/link_handler_registration.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/controllers/sources/opencode_plugin.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing_support::kAppHook;

// Adds the services of the full removal to the shared helper fixture, and wraps the callback-based
// scan and removal so that a test can call them like plain functions.
class FootprintRemovalTest : public testing_support::RemovalHelperTest {
protected:
    void SetUp() override {
        // The base goes first because the lines below copy its launcher and services and build on
        // its home. The reset also clears what another test in this process may have left pending.
        RemovalHelperTest::SetUp();
        FootprintRemoval::resetForTests();
        footprint.launcher = launcher;
        footprint.programPath = home.path() + u"/opt/bin/Quillmoor"_s;
        // Points at a member of this same fixture, so it stays valid for as long as a test can run
        // a scan or a removal.
        footprint.loginItem = &login;
        footprint.installedMachines = services.installedMachines;
        footprint.recordInstall = services.recordInstall;
    }
    void TearDown() override {
        FootprintRemoval::resetForTests();
        RemovalHelperTest::TearDown();
    }

    FootprintPlan scanAll() {
        // The result is dereferenced straight away, so it relies on the callback having delivered
        // a plan.
        return *testing_support::waitFor<FootprintPlan>(
            [&](auto done) { FootprintRemoval::scan(footprint, nullptr, done); });
    }
    QStringList removeAll(const FootprintPlan& plan) {
        return *testing_support::waitFor<QStringList>(
            [&](auto done) { FootprintRemoval::remove(plan, footprint, nullptr, done); });
    }
    static QStringList ids(const FootprintPlan& plan) {
        QStringList result;
        // Keeps the order of the plan, which the tests compare along with the ids themselves.
        for (const FootprintItem& item : plan.items)
            result.append(item.id);
        return result;
    }
    // exists() follows a link and reports a dangling one as absent. The second check still finds
    // it, so a link whose target went first counts as left behind.
    bool present(const QString& path) const { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    // Everything the app leaves on a computer where it was used, with a linked ~/.quillmoor.
    void leaveTraces() {
        // Installed somewhere else first, because the helper creates plain folders and the test
        // needs ~/.quillmoor and settings.json to be links. The move to helpers has to come before
        // the link that points there.
        installApp(home.path() + u"/elsewhere"_s, testing::fixture(u"agent_config/footprint/settings.json"_s));
        ASSERT_TRUE(QFile::rename(home.path() + u"/elsewhere/.quillmoor"_s, home.path() + u"/helpers"_s));
        ASSERT_TRUE(QFile::link(home.path() + u"/helpers"_s, paths::quillmoorHome()));
        QDir().mkpath(file(u".claude"_s));
        ASSERT_TRUE(QFile::link(home.path() + u"/elsewhere/.claude/settings.json"_s, file(u".claude/settings.json"_s)));
        write(file(u".claude.json"_s), testing::fixture(u"agent_config/footprint/claude.json"_s));
        // The marker in the first line is what makes this plugin the app's. A file of the same
        // name without it is not listed, as the empty-home test shows.
        write(OpenCodePlugin::file(), QByteArray(OpenCodePlugin::marker) + "\nexport default {}\n");
        write(paths::supportDirectory() + u"/activity.json"_s, "[]"_ba);
        write(FootprintRemoval::cacheFolder() + u"/update.bin"_s, "x"_ba);
        write(LinkHandlerRegistration::entryPath(), DesktopEntry::linkHandler(footprint.programPath));
        // Writes one file per domain, so the later checks cannot pass merely because a file was
        // never there.
        for (const QStringView domain : FootprintRemoval::preferenceDomains)
            write(paths::preferencesFile(domain.toString()), "[General]\n"_ba);
        installed = {QString()};
    }

    FootprintRemoval::Services footprint;
    // Declared before login, since members are initialized in the order of declaration and login
    // is built from it.
    Preferences loginDefaults = Preferences::inMemory();
    LoginItem login{loginDefaults, home.path() + u"/opt/bin/Quillmoor"_s};
};

TEST_F(FootprintRemovalTest, AnEmptyHomeListsOnlyThePreferences) {
    // The user's own plugin file of the same name is not the app's.
    write(OpenCodePlugin::file(), "// my plugin\n"_ba);
    auto plan = scanAll();
    // The preferences are listed even when nothing else is found, so a plan is not empty on a
    // clean home.
    ASSERT_EQ(ids(plan), QStringList{u"defaults"_s});
    EXPECT_EQ(plan.items[0].title, u"Preferences"_s);
    EXPECT_EQ(plan.items[0].detail, u"Every Quillmoor setting, including update settings (app.quillmoor)"_s);
    EXPECT_TRUE(plan.warnings.isEmpty());

    // A file of this second domain changes the detail text of the same item; it does not add an
    // item.
    write(paths::preferencesFile(u"app.corvane.notch"_s), "[General]\n"_ba);
    plan = scanAll();
    EXPECT_EQ(plan.items[0].detail, u"Every Quillmoor setting, including update settings (app.quillmoor), and the "
                                    u"preferences Corvane left behind (app.corvane.notch)"_s);
}

TEST_F(FootprintRemovalTest, SSHMachinesAreScannedInOrderAndUnreachableOnesWarn) {
    installApp(remotes() + u"/beta"_s, "{\"hooks\": {\"PreToolUse\": [{\"hooks\": [{\"type\": \"command\", \"command\": "
                                       "\"python3 ~/.quillmoor/bin/quillmoor-approval-hook.py\"}]}]}}"_ba);
    installApp(remotes() + u"/alpha"_s, testing::fixture(u"agent_config/footprint/settings.json"_s));
    write(file(u".claude/settings.json"_s), "{ broken"_ba);
    // A set has no order of its own, so the alpha-before-beta result below comes from sorting.
    installed = {u"beta"_s, u"down"_s, u"alpha"_s, QString()};

    const auto plan = scanAll();
    EXPECT_EQ(ids(plan), (QStringList{u"ssh:alpha"_s, u"ssh:beta"_s, u"defaults"_s}));
    EXPECT_EQ(plan.items[1].title, u"Approval hook on beta"_s);
    ASSERT_EQ(plan.warnings.size(), 2);
    // The broken local file yields a warning and no item, and its warning comes ahead of those for
    // SSH machines.
    EXPECT_EQ(plan.warnings[0], u"~/.claude/settings.json isn't valid JSON, so Quillmoor left it alone. Remove "
                                u"Quillmoor's entries from it by hand."_s);
    EXPECT_TRUE(plan.warnings[1].startsWith(u"Quillmoor couldn’t reach down: "_s)) << plan.warnings[1].toStdString();
    EXPECT_TRUE(plan.warnings[1].endsWith(u" Quillmoor’s entries in its Claude Code settings stay until you remove them "
                                          u"there."_s));

    EXPECT_EQ(removeAll(plan), QStringList());
    EXPECT_FALSE(installed.contains(u"alpha"_s));
    EXPECT_FALSE(installed.contains(u"beta"_s));
    // No quit has run at this point, so the script on beta was deleted by the removal itself.
    EXPECT_FALSE(present(remotes() + u"/beta/.quillmoor/bin/quillmoor-approval-hook.py"_s));
}

TEST_F(FootprintRemovalTest, RemovesTheListAndLeavesTheRestForTheQuit) {
    leaveTraces();
    // The scan resolves the link, so the item's id is the real file and not the path under
    // ~/.claude.
    const QString target = home.path() + u"/elsewhere/.claude/settings.json"_s;
    const auto plan = scanAll();
    // Order counts here: the two edited settings files come first, then what is deleted whole,
    // with the preferences last.
    EXPECT_EQ(ids(plan), (QStringList{target, file(u".claude.json"_s), OpenCodePlugin::file(), paths::supportDirectory(),
                                      paths::quillmoorHome(), FootprintRemoval::cacheFolder(),
                                      LinkHandlerRegistration::entryPath(), u"defaults"_s}));
    EXPECT_EQ(plan.items[0].detail, u"Only the approval hook, plan-usage status line and presence file setting, from "
                                    u"~/.claude/settings.json. Everything else in it stays, and a backup is kept beside it."_s);

    EXPECT_EQ(removeAll(plan), QStringList());
    // Settings files are cleaned at once through the link, and this computer's hook record goes.
    EXPECT_EQ(read(target), testing::fixture(u"agent_config/footprint/settings.cleaned.json"_s));
    EXPECT_TRUE(QFileInfo(file(u".claude/settings.json"_s)).isSymLink());
    EXPECT_EQ(read(file(u".claude.json"_s)), testing::fixture(u"agent_config/footprint/claude.cleaned.json"_s));
    EXPECT_TRUE(installed.isEmpty());
    // The rest waits for the quit, noted owner-only for a launch after a crash.
    for (const QString& path : {OpenCodePlugin::file(), paths::supportDirectory(), paths::quillmoorHome()})
        EXPECT_TRUE(present(path)) << path.toStdString();
    struct stat status {};
    // The mask drops the file type and keeps the permission bits, so 0600 means that only the
    // owner can read or write the record.
    ASSERT_EQ(::stat(QFile::encodeName(FootprintRemoval::pendingFile()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(FootprintRemoval::removesPreferencesOnQuit());

    // Runs what the quit would do, in the same process and from the state that the removal left.
    FootprintRemoval::finishOnQuit();
    for (const QString& path : {OpenCodePlugin::file(), paths::supportDirectory(), paths::quillmoorHome(),
                                FootprintRemoval::cacheFolder(), LinkHandlerRegistration::entryPath()})
        EXPECT_FALSE(present(path)) << path.toStdString();
    for (const QStringView domain : FootprintRemoval::preferenceDomains)
        EXPECT_FALSE(present(paths::preferencesFile(domain.toString()))) << domain.toString().toStdString();
    // A link goes as a link: what it pointed at is the user's.
    EXPECT_TRUE(present(home.path() + u"/helpers/bin/quillmoor-approval-hook.py"_s));
    EXPECT_TRUE(present(target));
}

TEST_F(FootprintRemovalTest, ALaunchFinishesWhatAKilledRunLeft) {
    leaveTraces();
    ASSERT_EQ(removeAll(scanAll()), QStringList());
    // Only the state in memory is cleared. The pending file stays on disk and is all that the next
    // call has to go on.
    FootprintRemoval::resetForTests();  // the process ended without its quit

    EXPECT_TRUE(FootprintRemoval::finishPendingFromEarlierRun());
    for (const QString& path : {OpenCodePlugin::file(), paths::supportDirectory(), paths::quillmoorHome(),
                                paths::preferencesFile(u"app.quillmoor"_s)})
        EXPECT_FALSE(present(path)) << path.toStdString();
    // The first call used up the record, so a later launch finds nothing to finish.
    EXPECT_FALSE(FootprintRemoval::finishPendingFromEarlierRun());
}

TEST_F(FootprintRemovalTest, ARecordNamingOtherPlacesDeletesNothingThere) {
    write(home.path() + u"/Documents/thesis.tex"_s, "mine"_ba);
    QDir().mkpath(paths::supportDirectory());
    // One path in the record is the user's and one is the app's. The file is plain JSON on disk,
    // so its paths have to be checked against the app's own places before anything is deleted.
    const QJsonObject record{{u"paths"_s, QJsonArray{QString(home.path() + u"/Documents"_s), paths::quillmoorHome()}},
                             {u"preferences"_s, false}};
    ASSERT_TRUE(PrivateFiles::write(QJsonDocument(record).toJson(), FootprintRemoval::pendingFile()));
    write(paths::quillmoorHome() + u"/usage"_s, "{}"_ba);

    // True although Documents was skipped: a place that is not the app's does not stop the rest,
    // and the record is still cleared.
    EXPECT_TRUE(FootprintRemoval::finishPendingFromEarlierRun());
    EXPECT_TRUE(present(home.path() + u"/Documents/thesis.tex"_s));
    EXPECT_FALSE(present(paths::quillmoorHome()));
    EXPECT_FALSE(present(FootprintRemoval::pendingFile()));
}

}  // namespace
}  // namespace quillmoor
