/*
 * Runs the updater from its settings to the swapped program: when the controller runs, what it
 * remembers, how it holds an install or relaunch back, and what the engine and installer do with
 * signed archives. The engine tests queue a feed, its signature and an archive on a loopback
 * server, call check() and wait until the engine is no longer busy. Answers come back through the
 * Presenter callbacks, failures through the controller's lastFailure(). Held work depends on
 * FakeTimers, so it moves only when a test advances the clock. Files live in temporary prefixes
 * and homes, and the checks read them back from disk.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <cstdlib>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QTemporaryDir>

#include "app/hooks/hook_views_test_support.h"
#include "app/platform/loadable_library.h"
#include "app/controllers/updates/update_archive.h"
#include "app/controllers/updates/update_controller.h"
#include "app/controllers/updates/update_installer.h"
#include "app/controllers/updates/update_engine.h"
#include "app/controllers/updates/update_feed.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

UpdateController::Configuration onConfiguration(const QString& prefix = u"/opt/quillmoor"_s) {
    // Meets all the conditions under which a controller runs: a feed, a key of 32 bytes, the size
    // of an Ed25519 public key, and a non-empty prefix. Tests then break one of them or replace
    // the values they need.
    UpdateController::Configuration configuration;
    configuration.feed = QUrl(u"https://updates.example/feed.json"_s);
    configuration.publicKey = QByteArray(32, 'k');
    configuration.installPrefix = prefix;
    // A folder of this run's own: another run of the suite on the machine uses its own.
    configuration.cacheDirectory =
        QDir::tempPath() + u"/quillmoor-update-test-"_s + QString::number(QCoreApplication::applicationPid());
    return configuration;
}

TEST(UpdateControllerTest, UpdatesStayOffWithoutAFeedAKeyOrAnInstalledCopy) {
    struct Case {
        const char* name;
        // Applied to a fresh working configuration, so a row differs from the running case in
        // exactly one condition.
        std::function<void(UpdateController::Configuration&)> change;
        bool runs;
    };
    const QList<Case> cases{
        {"feed, key and installed copy", [](auto&) {}, true},
        {"no feed", [](auto& c) { c.feed = QUrl(); }, false},
        {"no key", [](auto& c) { c.publicKey.clear(); }, false},
        {"a key of the wrong size", [](auto& c) { c.publicKey = "short"; }, false},
        {"a build tree", [](auto& c) { c.installPrefix.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences defaults = Preferences::inMemory();
        FakeTimers timers;
        UpdateController::Configuration configuration = onConfiguration();
        c.change(configuration);
        UpdateController controller(defaults, configuration, &timers);
        // The menus' check is offered only by a copy that checks, also one made before the start.
        std::unique_ptr<QAction> early(controller.menuItem(nullptr));
        // Made before start(), the item is disabled even where the controller will run. start()
        // has to update this existing item, not just the ones created later.
        EXPECT_FALSE(early->isEnabled());
        controller.start();
        EXPECT_EQ(early->isEnabled(), c.runs);
        EXPECT_EQ(controller.running(), c.runs);
        EXPECT_EQ(controller.engine() != nullptr, c.runs);
        // Off: the switches read their saved values, writes change nothing.
        if (!c.runs) {
            EXPECT_TRUE(controller.automaticallyChecks());
            EXPECT_FALSE(controller.automaticallyDownloads());
            // The write is dropped while the controller is off: the switch read false before it
            // and must still read false after it.
            controller.setAutomaticallyDownloads(true);
            EXPECT_FALSE(controller.automaticallyDownloads());
        }
        QAction* item = controller.menuItem(nullptr);
        EXPECT_EQ(item->isEnabled(), c.runs);
        // Triggering a disabled action does nothing in Qt, so this must pass without a check being
        // started on a controller that has no engine.
        if (!c.runs)
            item->trigger();
        delete item;
    }
}

TEST(UpdateControllerTest, SwitchesAreReadThroughPreferencesEachTime) {
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers;
    UpdateController controller(defaults, onConfiguration(), &timers);
    controller.start();
    // Set behind the controller's back and after start(), so the false below can only be seen if
    // the controller asks the preferences again on the call instead of keeping a value from the
    // start.
    defaults.setOverride(u"SUEnableAutomaticChecks"_s, false);
    EXPECT_FALSE(controller.automaticallyChecks());
    controller.setAutomaticallyDownloads(true);
    EXPECT_EQ(defaults.boolean(u"SUAutomaticallyUpdate"_s), true);
    EXPECT_TRUE(controller.allowedChannels().isEmpty());
    controller.setBetaUpdates(true);
    // The set was empty a moment ago. Turning betas on adds the one channel name that feed items
    // carry in their "channel" field.
    EXPECT_EQ(controller.allowedChannels(), QSet<QString>{u"beta"_s});
    EXPECT_EQ(defaults.boolean(u"updateBetaChannel"_s), true);
}

TEST(UpdateControllerTest, RecordLaunchForgetsTheFailureOfAnOlderBuild) {
    struct Case {
        // The build stored by the previous launch; none leaves the key unset, as on a first
        // launch.
        std::optional<QString> lastRun;
        QString current;
        bool cleared;
    };
    // Builds are compared piece by piece as numbers. Compared as text, "1.10" would sort before
    // "1.9" and the first row would keep its failure. The same build or a step back keeps it too,
    // since the failure was not left by an older build.
    const QList<Case> cases{
        {u"1.9"_s, u"1.10"_s, true},   // 10 is greater than 9
        {u"1.10"_s, u"1.10"_s, false},
        {u"1.10"_s, u"1.9"_s, false},
        {u"12b"_s, u"1"_s, true},      // the non-numeric piece counts as 0
        {std::nullopt, u"5"_s, false}, // first launch ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        Preferences defaults = Preferences::inMemory();
        FakeTimers timers;
        // Stored before the launch is recorded, so that a missing key afterwards can only mean
        // that recordLaunch() removed it.
        defaults.setValue("updateLastFailure", u"The update check failed."_s);
        if (c.lastRun)
            defaults.setValue("lastRunBuild", *c.lastRun);
        UpdateController::recordLaunch(defaults, AppBuild{c.current, c.current});
        EXPECT_EQ(!defaults.contains(u"updateLastFailure"_s), c.cleared);
        // The current build is stored in all the rows, also after a step back from 1.10 to 1.9 and
        // on a first launch; the next launch compares against it.
        EXPECT_EQ(defaults.string(u"lastRunBuild"_s), c.current);
    }
}

// The app's shared controller reads the preferences through a store of its own, while the
// launch is recorded through the delegate's: the old failure must still be gone for it.
TEST(UpdateControllerTest, TheSharedControllerForgetsAnOlderBuildsFailureAtLaunch) {
    // Set up before any Preferences is made, because the stores below are file-backed and have to
    // meet in the same temporary home.
    testing::TempHome home;
    {
        Preferences written;
        written.setValue("updateLastFailure", u"The update check failed."_s);
        written.setValue("lastRunBuild", u"1"_s);
        // Pushes the values to the file, since the shared controller reads them through a
        // different Preferences object.
        ASSERT_TRUE(written.sync());
    }
    UpdateController& shared = UpdateController::shared();
    // Shows that the shared controller did see the old failure. Without this, the empty result
    // below could also come from a store that never held it.
    ASSERT_EQ(shared.lastFailure(), std::optional(u"The update check failed."_s));
    Preferences delegates;
    UpdateController::recordLaunch(delegates, AppBuild{u"2"_s, u"2"_s});
    // Build 2 is newer than the stored build 1, so the failure goes, and the shared controller
    // must notice although the removal was made through another store.
    EXPECT_EQ(shared.lastFailure(), std::nullopt);
    EXPECT_FALSE(delegates.contains(u"updateLastFailure"_s));
}

TEST(UpdateControllerTest, CycleEndsRecordOrClearTheFailure) {
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers;
    UpdateController controller(defaults, onConfiguration(), &timers);
    const QString domain = UpdateCheckOutcome::updaterErrorDomain();
    // A cycle end with a text stores that text, both for lastFailure() and under the preferences
    // key.
    controller.cycleFinished(domain, 2001, u"The update feed could not be read."_s);
    EXPECT_EQ(controller.lastFailure(), std::optional(u"The update feed could not be read."_s));
    EXPECT_EQ(defaults.string(u"updateLastFailure"_s), controller.lastFailure());
    // Putting an update off says nothing about whether the earlier problem is solved, so the
    // stored failure stays.
    controller.cycleFinished(domain, 4007, std::nullopt);  // Later
    EXPECT_TRUE(controller.lastFailure().has_value());
    // Finding nothing newer means that the check itself worked. That clears the failure and
    // removes its key, and the time of the check is still recorded.
    controller.cycleFinished(domain, 1001, std::nullopt);  // nothing newer
    EXPECT_FALSE(controller.lastFailure().has_value());
    EXPECT_FALSE(defaults.contains(u"updateLastFailure"_s));
    EXPECT_TRUE(controller.lastCheck().has_value());
    // A new controller reads the remembered failure back.
    controller.cycleFinished(u"other"_s, 7, std::nullopt);
    UpdateController again(defaults, onConfiguration(), &timers);
    EXPECT_EQ(again.lastFailure(), std::optional(u"The update check failed."_s));
}

// The hold on whatever would end the app while approvals wait, on a fake clock.
TEST(UpdateControllerTest, HeldWorkRunsOnceAtTheFirstTickWithoutWaitingApprovals) {
    struct Case {
        const char* name;
        bool install;            // the install hand-off, else the relaunch question
        bool downloadsOn;
        bool waitingAtFirst;
        double answeredAt;       // approvals stop waiting then
        bool abortAt3;
        bool accepted;
        // The fake time in seconds at which the continuation runs. The expected 2 and 6 fit ticks
        // at 2, 4 and 6 s: work taken over at 0 with nothing waiting runs at 2, and approvals
        // answered at 5 are noticed at 6.
        std::optional<double> runsAt;  // none: never
    };
    // The two hand-offs differ when nothing waits. postponeRelaunch() then returns false and
    // leaves the relaunch to the caller, so the continuation is dropped, while takeOverInstall()
    // still accepts and runs it at the next tick. With automatic downloads off, takeOverInstall()
    // declines.
    const QList<Case> cases{
        {"relaunch, nothing waits: goes ahead itself", false, false, false, 0, false, false, std::nullopt},
        {"relaunch held until approvals are answered", false, false, true, 5, false, true, 6},
        {"install taken over runs at the first tick", true, true, false, 0, false, true, 2},
        {"install declined with automatic downloads off", true, false, false, 0, false, false, std::nullopt},
        {"an abort drops the held relaunch", false, false, true, 5, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences defaults = Preferences::inMemory();
        FakeTimers timers;
        UpdateController controller(defaults, onConfiguration(), &timers);
        controller.start();
        // Set after start(), because a controller that is off ignores writes to this switch.
        controller.setAutomaticallyDownloads(c.downloadsOn);
        bool waiting = c.waitingAtFirst;
        // Reads the local flag by reference, so a change to it is seen at the next tick without
        // telling the controller.
        controller.approvalsWaiting = [&] { return waiting; };
        QList<double> runs;
        // Notes the fake time of the run, so that one list shows both how often the work ran and
        // when.
        auto continuation = [&] { runs.append(timers.now()); };
        const bool accepted =
            c.install ? controller.takeOverInstall(continuation) : controller.postponeRelaunch(continuation);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_TRUE(runs.isEmpty());  // never during the hand-off
        // Going on to 120 s leaves room for several 30 s rounds, which would show up as further
        // entries in the list.
        for (int second = 1; second <= 120; ++second) {
            timers.advance(1);
            // The flag changes after the clock has moved, so a tick at that very second still sees
            // approvals waiting.
            if (timers.now() >= c.answeredAt)
                waiting = false;
            // By second 3 the tick at 2 s has passed with approvals still waiting, so the relaunch
            // is held when the abort comes. Approvals clear at 5 s, and the dropped work must
            // still not run.
            if (c.abortAt3 && second == 3)
                controller.updateAborted();
        }
        if (c.runsAt) {
            ASSERT_EQ(runs.size(), 1) << "held work runs once, never again every 30 s";
            EXPECT_DOUBLE_EQ(runs.first(), *c.runsAt);
        } else {
            EXPECT_TRUE(runs.isEmpty());
        }
        // The hold is over in all five rows, whether the work ran, was declined or was dropped by
        // the abort.
        EXPECT_FALSE(controller.holding());
    }
}

TEST(UpdateControllerTest, ANewHandOffAfterAnAbortRunsOnce) {
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers;
    UpdateController controller(defaults, onConfiguration(), &timers);
    controller.approvalsWaiting = [] { return true; };
    int first = 0, second = 0;
    // Held because approvals wait. The abort on the next line has to discard this continuation for
    // good.
    controller.postponeRelaunch([&] { ++first; });
    controller.updateAborted();
    // Nothing waits from here on, so a first continuation that had survived the abort would run
    // during the advance below and raise the count.
    controller.approvalsWaiting = [] { return false; };
    controller.setAutomaticallyDownloads(true);
    controller.start();
    controller.setAutomaticallyDownloads(true);
    // Accepted only with automatic downloads on, which is why the switch is set once more after
    // start().
    ASSERT_TRUE(controller.takeOverInstall([&] { ++second; }));
    timers.advance(100);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// --- the engine against a feed on 127.0.0.1, signed with a key pair made now ---

struct ArchiveEntry {
    QString path;
    // The bytes of a regular file; for a symlink, the path it points to. A folder entry ignores
    // it.
    QByteArray content;
    bool symlink = false;
    bool folder = false;
};

// An update archive; unless `listed` is false, one that lists its own files as an
// installed copy does (share/quillmoor/installed-files, itself included).
QByteArray makeArchive(QList<ArchiveEntry> entries, bool listed = true) {
    if (listed) {
        QByteArray list;
        // Folders and links are left out of the list and a leading "./" is cut off, so the entry
        // "./bin/Quillmoor" is listed as "bin/Quillmoor".
        for (const ArchiveEntry& e : entries)
            if (!e.folder && !e.symlink)
                list += (e.path.startsWith(u"./"_s) ? e.path.mid(2) : e.path).toUtf8() + '\n';
        list += "share/quillmoor/installed-files\n";
        // Appends to the function's own copy, so the caller's entries stay as they were. The list
        // names itself as its last line.
        entries.append({u"share/quillmoor/installed-files"_s, list});
    }
    // libarchive writes to a named file here, so the archive passes through a temporary folder
    // that disappears on return; only the bytes go back to the caller.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"update.tar.gz"_s));
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, path.constData());
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = e.path.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        if (e.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_write_header(writer, entry);
        } else if (e.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            // A link has no data of its own: its target goes into the header, and nothing is
            // written after it.
            archive_entry_set_symlink(entry, e.content.constData());
            archive_entry_set_perm(entry, 0777);
            archive_write_header(writer, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // A tar header holds the file's size and comes before the data, so the size has to be
            // set before the header is written.
            archive_entry_set_size(entry, e.content.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the gzip stream. Read back any earlier,
    // the file would be cut short.
    archive_write_close(writer);
    archive_write_free(writer);
    QFile file(dir.filePath(u"update.tar.gz"_s));
    // An archive that cannot be read back gives empty bytes and no test failure at this point.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh Ed25519 key pair for each object. The public half goes into the controller's
// configuration and the secret half signs feeds and archives, so a controller accepts only what
// was signed by the same object.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair() {
        // sodium_init() returns 1 when the library was already started, which is normal here as
        // many key pairs are made in one process. Only a negative result is a failure.
        if (sodium_init() < 0) {
            ADD_FAILURE() << "libsodium could not start, so nothing can be signed";
        }
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // Returns the raw 64 signature bytes, separate from the signed data. Callers turn them into
    // base64 where text is needed, as in the feed item's "ed25519" field. The length output is not
    // asked for because the size is fixed.
    QByteArray sign(const QByteArray& bytes) const {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// One row of the engine test. The defaults describe an intact update to build 2 that is offered
// without a failure, so a row sets just what it breaks and what it then expects.
struct EngineCase {
    const char* name;
    QList<ArchiveEntry> archive{{u"bin/Quillmoor"_s, "new program\n"}};
    QString build = u"2"_s;
    QString channel{};
    bool beta = false;
    bool badFeedSignature = false;
    bool badArchiveSignature = false;
    qint64 lengthDelta = 0;       // the item claims this many more bytes than it has
    bool readOnlyInstall = false;
    bool httpElsewhere = false;   // a feed on plain http to another host
    // Expected:
    bool offered = true;
    // Compared with lastFailure() as a whole, so none means that no failure may be recorded at
    // all.
    std::optional<QString> failure{};
    bool installed = false;
    bool handedOver = false;
    bool upToDate = false;
};


TEST(UpdateEngineTest, CyclesAgainstALocalSignedFeed) {
    const QString badSignature = u"The update's signature is not valid."_s;
    QList<EngineCase> cases;
    cases.append({"good install into the prefix"});
    cases.back().installed = true;
    cases.append({"bad feed signature"});
    cases.back().badFeedSignature = true;
    cases.back().offered = false;
    cases.back().failure = badSignature;
    cases.append({"bad archive signature"});
    // The feed itself is intact in this row, so the update is still offered; the bad signature
    // comes to light once the archive has been downloaded.
    cases.back().badArchiveSignature = true;
    cases.back().failure = badSignature;
    cases.append({"short download"});
    // The item claims ten bytes more than the server sends, so the complete response still counts
    // as a short download.
    cases.back().lengthDelta = 10;
    cases.back().failure = u"The update could not be downloaded completely."_s;
    cases.append({"only an older build"});
    // Build 0 is not newer than the running copy. The cycle ends with the up-to-date message and
    // without a failure.
    cases.back().build = u"0"_s;
    cases.back().offered = false;
    cases.back().upToDate = true;
    cases.append({"a beta item without betas"});
    cases.back().channel = u"beta"_s;
    // An item on a channel the user has not turned on counts as not there, so the answer is "up to
    // date" and not an error.
    cases.back().offered = false;
    cases.back().upToDate = true;
    cases.append({"a beta item with betas on"});
    cases.back().channel = u"beta"_s;
    cases.back().beta = true;
    cases.back().installed = true;
    cases.append({"an entry reaching out with ../x"});
    // The path would land next to the prefix. The whole archive is refused, and the end of the
    // loop checks that no such file appeared there.
    cases.back().archive = {{u"../quillmoor-welcome-escape"_s, "escape"}};
    cases.back().failure = u"The update archive is not safe to open."_s;
    cases.append({"entries named ./… as tar -C stage . makes them"});
    // The first entry is the folder "./" itself, marked by the last true. A leading "./" is
    // accepted, as the next row's "./" in the middle of a path is not.
    cases.back().archive = {{u"./"_s, "", false, true}, {u"./bin/Quillmoor"_s, "new program\n"}};
    cases.back().installed = true;
    cases.append({"a ./ further in is still refused"});
    cases.back().archive = {{u"./bin/./Quillmoor"_s, "new program\n"}};
    cases.back().failure = u"The update archive is not safe to open."_s;
    cases.append({"a link in the archive"});
    // Here the content is the link's target. An archive with a link is refused, so the program is
    // not replaced by a pointer to a file elsewhere.
    cases.back().archive = {{u"bin/Quillmoor"_s, "/etc/passwd", true}};
    cases.back().failure = u"The update archive is not safe to open."_s;
    cases.append({"an unwritable install is handed over"});
    cases.back().readOnlyInstall = true;
    // The update is still offered, with canInstall false. Accepting it leads to the downloaded
    // archive being shown to the user instead of a swap, and that does not count as a failure.
    cases.back().handedOver = true;
    cases.append({"plain http to another host"});
    cases.back().httpElsewhere = true;
    cases.back().offered = false;
    cases.back().failure = u"The update feed must use https."_s;

    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, like the keys, prefix, server and preferences below, so no row
        // sees the cache or the stored failure of another.
        testing::TempHome home;
        const KeyPair keys;
        QTemporaryDir prefixDir;
        const QString prefix = prefixDir.path();
        QDir().mkpath(prefix + u"/bin"_s);
        QDir().mkpath(prefix + u"/share/quillmoor"_s);
        {
            // The block closes both files at its end, so their contents are on disk before the
            // engine looks at the prefix.
            QFile program(prefix + u"/bin/Quillmoor"_s);
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("old program\n");
            QFile list(prefix + u"/share/quillmoor/installed-files"_s);
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write("bin/Quillmoor\n");
        }
        if (c.readOnlyInstall) {
            // Not the user's to replace: another user's file (root may write anything), else read-only.
            const QByteArray path = QFile::encodeName(prefix + u"/bin/Quillmoor"_s);
            // Mode bits do not stop root from writing, so for root the file is given to another
            // user instead; for anyone else, taking away the write permission is enough.
            if (::getuid() == 0)
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
            else
                QFile::setPermissions(prefix + u"/bin/Quillmoor"_s, QFile::ReadOwner | QFile::ExeOwner);
        }

        testing::LoopbackHttpServer server;
        ASSERT_TRUE(server.listening());
        const QByteArray archive = makeArchive(c.archive);
        QJsonObject item;
        item.insert(u"version"_s, u"9.0"_s);
        item.insert(u"build"_s, c.build);
        item.insert(u"arch"_s, UpdateEngine::currentArch());
        item.insert(u"url"_s, QString(server.origin().toString() + u"/Quillmoor-9.0.tar.gz"_s));
        item.insert(u"length"_s, qint64(archive.size() + c.lengthDelta));
        // The bad case signs the archive with one byte added. The signature is well formed and
        // made with the right key, yet belongs to other bytes, so only the verification itself can
        // reject it.
        item.insert(u"ed25519"_s,
                    QString::fromLatin1(keys.sign(c.badArchiveSignature ? archive + "x" : archive).toBase64()));
        item.insert(u"notes"_s, u"Faster panel."_s);
        if (!c.channel.isEmpty())
            item.insert(u"channel"_s, c.channel);
        const QByteArray feed = QJsonDocument(QJsonObject{{u"items"_s, QJsonArray{QJsonValue(item)}}}).toJson();
        // Responses are handed out in the order they are queued, which has to match the engine's
        // requests: feed, feed signature, archive. Rows that fail early leave the later ones
        // unused.
        server.enqueue({200, {}, feed, std::nullopt, false, false, false});
        server.enqueue({200, {}, keys.sign(c.badFeedSignature ? feed + " " : feed).toBase64(), std::nullopt, false,
                        false, false});
        server.enqueue({200, {}, archive, std::nullopt, false, false, false});

        Preferences defaults = Preferences::inMemory();
        FakeTimers timers;
        UpdateController::Configuration configuration;
        configuration.feed = c.httpElsewhere ? QUrl(u"http://updates.example/feed.json"_s)
                                             : QUrl(server.origin().toString() + u"/feed.json"_s);
        configuration.publicKey = keys.publicKey;
        configuration.installPrefix = prefix;
        configuration.cacheDirectory = home.path() + u"/.cache/Quillmoor/updates"_s;
        UpdateController controller(defaults, configuration, &timers);
        controller.start();
        // True for the plain http feed as well: the controller starts with it, and the address is
        // refused only by the check.
        ASSERT_TRUE(controller.running());
        // Has to follow start(), since writes to the switches are ignored while the controller is
        // off.
        controller.setBetaUpdates(c.beta);

        bool offered = false;
        // These stay empty unless the matching callback was called, so the checks below cover both
        // that a message came and what it said.
        std::optional<QString> upToDate, handedOver, relaunched;
        UpdateEngine::Presenter presenter;
        presenter.offer = [&](const UpdateEngine::Offer& offer, std::function<void(bool)> answer) {
            offered = true;
            EXPECT_EQ(UpdateEngine::availableText(offer.item), u"Quillmoor 9.0 (%1) is available."_s.arg(c.build));
            // An install whose program the user cannot replace must already be known when the
            // offer is made, before anything is downloaded.
            EXPECT_EQ(offer.canInstall, !c.readOnlyInstall);
            answer(true);
        };
        presenter.upToDate = [&](const QString& text) { upToDate = text; };
        presenter.showInFolder = [&](const QString& path) { handedOver = path; };
        presenter.relaunch = [&](const QString& program) { relaunched = program; };
        // Created last and so destroyed first, while the controller and the locals captured by the
        // callbacks still exist.
        UpdateEngine engine(controller, presenter);
        engine.check(true);
        // check() only starts the cycle. Waiting for the engine to become idle comes before all
        // the checks, because the callbacks run on the way there.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !engine.busy(); }, 60));

        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(controller.lastFailure(), c.failure);
        QFile program(prefix + u"/bin/Quillmoor"_s);
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        // Read from disk in all the rows: a failed or handed-over update must leave the old
        // program byte for byte as it was.
        EXPECT_EQ(program.readAll(), c.installed ? QByteArray("new program\n") : QByteArray("old program\n"));
        EXPECT_EQ(relaunched.has_value(), c.installed);
        if (relaunched) {
            EXPECT_EQ(*relaunched, prefix + u"/bin/Quillmoor"_s);
        }
        EXPECT_EQ(upToDate.has_value(), c.upToDate);
        EXPECT_EQ(handedOver.has_value(), c.handedOver);
        if (handedOver) {
            QFile kept(*handedOver);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The file handed over is the complete archive, not a part of the download or its
            // unpacked content.
            EXPECT_EQ(kept.readAll(), archive);
            struct stat folder {};
            ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(*handedOver).absolutePath()).constData(), &folder), 0);
            // Only the owner may enter the folder, so no other user of the machine can exchange
            // the archive before it is opened.
            EXPECT_EQ(folder.st_mode & 0777, 0700u);
        }
        // An archive that fails its signature must not stay in the cache, where it could be picked
        // up later as a finished download.
        if (c.badArchiveSignature) {
            EXPECT_TRUE(QDir(configuration.cacheDirectory).entryList(QDir::Files).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(prefixDir.path() + u"/../quillmoor-welcome-escape"_s));
        // Nothing of a staging folder stays behind.
        EXPECT_TRUE(QDir(prefix).entryList({u".quillmoor-update-*"_s}, QDir::Dirs | QDir::Hidden).isEmpty());
        QFile::setPermissions(prefix + u"/bin/Quillmoor"_s, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// What goes in and what goes out is decided by the two versions' own lists, never by
// whatever else the archive or the prefix holds.
TEST(UpdateInstallerTest, InstallsAndRemovesByTheTwoVersionsLists) {
    // The ASSERT inside leaves only this lambda, not the test, and needs it to return void.
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A missing file gives an empty optional and an empty file gives empty bytes, so the checks
    // below can tell a removed file from one without content.
    const auto read = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
    };
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "an archive with its list" : "an archive without a list");
        QTemporaryDir prefixDir;
        const QString prefix = prefixDir.path();
        put(prefix + u"/bin/Quillmoor"_s, "old program\n");
        put(prefix + u"/bin/QuillmoorMCP"_s, "old server\n");
        put(prefix + u"/share/quillmoor/old-only.py"_s, "old script\n");
        put(prefix + u"/share/quillmoor/notes-of-mine"_s, "not the app's\n");
        // Names four files but not notes-of-mine. That file lies in the app's own folder, and
        // being absent from this list is what keeps it from being removed.
        put(prefix + u"/share/quillmoor/installed-files"_s,
            "bin/Quillmoor\nbin/QuillmoorMCP\nshare/quillmoor/old-only.py\nshare/quillmoor/installed-files\n");
        // Compared with the old version this brings new-only.py, lacks QuillmoorMCP and
        // old-only.py, and holds etc/unlisted, which its own list below does not name.
        QList<ArchiveEntry> entries{{u"bin/Quillmoor"_s, "new program\n"},
                                    {u"share/quillmoor/new-only.py"_s, "new script\n"},
                                    {u"etc/unlisted"_s, "not in the new list\n"}};
        if (listed)
            entries.append({u"share/quillmoor/installed-files"_s,
                            "bin/Quillmoor\nshare/quillmoor/new-only.py\nshare/quillmoor/installed-files\n"});
        QTemporaryDir archiveDir;
        const QString archive = archiveDir.filePath(u"update.tar.gz"_s);
        // Passing false keeps makeArchive() from adding a list. A generated one would name
        // etc/unlisted too, and the run without a list needs an archive that has none.
        put(archive, makeArchive(entries, false));

        const auto installed = UpdateInstaller::install(archive, prefix);
        if (!listed) {
            ASSERT_FALSE(installed.has_value());
            EXPECT_EQ(installed.error(), u"The update does not list its files."_s);
            // The refusal comes before the swap: the new program was in the archive, yet the old
            // one is untouched and nothing was removed.
            EXPECT_EQ(read(prefix + u"/bin/Quillmoor"_s), QByteArray("old program\n"));
            EXPECT_EQ(read(prefix + u"/share/quillmoor/old-only.py"_s), QByteArray("old script\n"));
            continue;
        }
        ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
        EXPECT_EQ(read(prefix + u"/bin/Quillmoor"_s), QByteArray("new program\n"));
        EXPECT_EQ(read(prefix + u"/share/quillmoor/new-only.py"_s), QByteArray("new script\n"));
        // Both lists decide here: the old one names the file and the new one does not, so it goes.
        EXPECT_FALSE(read(prefix + u"/bin/QuillmoorMCP"_s)) << "dropped by the new version";
        EXPECT_FALSE(read(prefix + u"/share/quillmoor/old-only.py"_s)) << "dropped by the new version";
        EXPECT_FALSE(read(prefix + u"/etc/unlisted"_s)) << "not in the new list";
        EXPECT_EQ(read(prefix + u"/share/quillmoor/notes-of-mine"_s), QByteArray("not the app's\n"));
        // The new version's list replaces the old one in the prefix, so the next update will
        // compare against what is installed now.
        EXPECT_EQ(UpdateInstaller::installedFiles(prefix).value_or(QStringList()),
                  (QStringList{u"bin/Quillmoor"_s, u"share/quillmoor/new-only.py"_s,
                               u"share/quillmoor/installed-files"_s}));
        EXPECT_TRUE(QDir(prefix).entryList({u".quillmoor-update-*"_s}, QDir::Dirs | QDir::Hidden).isEmpty());
    }
}

// Lines are compared in one written form ("./x", "a//x" and "a/./x" are "a/x"): the list
// an archive writes with "./" installs, the old program is never removed as "dropped",
// and a new list that names one file twice is refused before anything is touched.
TEST(UpdateInstallerTest, ListLinesAreNormalisedAndANewListNamingAFileTwiceIsRefused) {
    // The old list is put into the prefix and the new one into the archive; the program in the
    // archive is the same in all the rows.
    struct ListCase {
        const char* name;
        QByteArray oldList;
        QByteArray newList;
        std::optional<QString> failure;  // none: installed
    };
    const QByteArray plainOld = "bin/Quillmoor\nshare/quillmoor/installed-files\n";
    const QString twice = u"The update's list of files names one file twice."_s;
    // Compared as plain text, the first row's "./bin/Quillmoor" would not match the old
    // "bin/Quillmoor", and the freshly installed program would be deleted as dropped. A repeated
    // name is refused in a new list only; an old list with one must still allow the update.
    const QList<ListCase> cases{
        {"as tar writes it", plainOld, "./bin/Quillmoor\n./share/quillmoor/installed-files\n", std::nullopt},
        {"a doubled slash", plainOld, "bin//Quillmoor\nshare/quillmoor/installed-files\n", std::nullopt},
        {"an old list naming a file twice", "bin/Quillmoor\n./bin/Quillmoor\nshare/quillmoor/installed-files\n",
         plainOld, std::nullopt},
        {"a new list naming a file twice", plainOld, "bin/Quillmoor\nbin/Quillmoor\nshare/quillmoor/installed-files\n",
         twice},
        {"the same file in two forms", plainOld, "bin/Quillmoor\nbin/./Quillmoor\nshare/quillmoor/installed-files\n",
         twice},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One case: an ASSERT ends only this case.
        [&] {
            QTemporaryDir prefixDir;
            const QString prefix = prefixDir.path();
            const auto put = [](const QString& path, const QByteArray& bytes) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            };
            put(prefix + u"/bin/Quillmoor"_s, "old program\n");
            put(prefix + u"/share/quillmoor/installed-files"_s, c.oldList);
            QTemporaryDir archiveDir;
            const QString archive = archiveDir.filePath(u"update.tar.gz"_s);
            // The list under test is itself an entry of the archive, so makeArchive() is told not
            // to add its own.
            put(archive, makeArchive({{u"./bin/Quillmoor"_s, "new program\n"},
                                      {u"./share/quillmoor/installed-files"_s, c.newList}},
                                     false));

            const auto installed = UpdateInstaller::install(archive, prefix);
            QFile program(prefix + u"/bin/Quillmoor"_s);
            ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << "the program is gone";
            if (c.failure) {
                ASSERT_FALSE(installed.has_value());
                EXPECT_EQ(installed.error(), *c.failure);
                // Refused for the repeated name, the update must not have replaced the program,
                // although the archive held a sound one.
                EXPECT_EQ(program.readAll(), QByteArray("old program\n"));
            } else {
                ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
                EXPECT_EQ(program.readAll(), QByteArray("new program\n"));
                // Reads the stored list back in its normalised form: "./bin/Quillmoor" and
                // "bin//Quillmoor" both come out as "bin/Quillmoor".
                EXPECT_EQ(UpdateInstaller::installedFiles(prefix).value_or(QStringList()),
                          (QStringList{u"bin/Quillmoor"_s, u"share/quillmoor/installed-files"_s}));
            }
            // A copy of the old program set aside during the swap would show up here as a second
            // file, after a success as well as after a refusal.
            EXPECT_EQ(QDir(prefix + u"/bin"_s).entryList(QDir::Files), QStringList{u"Quillmoor"_s}) << "no backup left";
            EXPECT_TRUE(QDir(prefix).entryList({u".quillmoor-update-*"_s}, QDir::Dirs | QDir::Hidden).isEmpty());
        }();
    }
}

TEST(UpdateInstallerTest, TheArchiveLibraryIsLoadedByTheFirstUnpackNotAtStart) {
    // A fresh process, so that no earlier test has unpacked an update yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which step failed: 1 means the library was mapped before any unpacking,
    // 9 that the archive file could not be opened for writing, 2 that unpacking failed or missed
    // the program, and 3 that the library was not mapped even after unpacking. Only 0 passes.
    EXPECT_EXIT(
        {
            if (LoadableLibrary::mapped(UpdateArchive::kLibrary))
                std::_Exit(1);
            QTemporaryDir dir;
            const QString archive = dir.filePath(u"update.tar.gz"_s);
            QFile file(archive);
            if (!file.open(QIODevice::WriteOnly))
                std::_Exit(9);
            file.write(makeArchive({{u"bin/Quillmoor"_s, "new program\n"}}));
            file.close();
            const auto files = UpdateInstaller::unpack(archive, dir.filePath(u"staging"_s));
            if (!files || !files->contains(u"bin/Quillmoor"_s))
                std::_Exit(2);
            std::_Exit(LoadableLibrary::mapped(UpdateArchive::kLibrary) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UpdateEngineTest, TheRelaunchWaitsForAnsweredApprovals) {
    testing::TempHome home;
    const KeyPair keys;
    QTemporaryDir prefixDir;
    const QString prefix = prefixDir.path();
    QDir().mkpath(prefix + u"/bin"_s);
    QDir().mkpath(prefix + u"/share/quillmoor"_s);
    QFile program(prefix + u"/bin/Quillmoor"_s);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("old\n");
    // Closed by hand, as the file objects live until the end of the test and buffered bytes would
    // otherwise not be on disk when the update starts.
    program.close();
    QFile list(prefix + u"/share/quillmoor/installed-files"_s);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("bin/Quillmoor\n");
    list.close();
    testing::LoopbackHttpServer server;
    const QByteArray archive = makeArchive({{u"bin/Quillmoor"_s, "new\n"}});
    QJsonObject item;
    item.insert(u"version"_s, u"9.0"_s);
    item.insert(u"build"_s, u"2"_s);
    item.insert(u"arch"_s, UpdateEngine::currentArch());
    item.insert(u"url"_s, QString(server.origin().toString() + u"/a.tar.gz"_s));
    item.insert(u"length"_s, qint64(archive.size()));
    item.insert(u"ed25519"_s, QString::fromLatin1(keys.sign(archive).toBase64()));
    const QByteArray feed = QJsonDocument(QJsonObject{{u"items"_s, QJsonArray{QJsonValue(item)}}}).toJson();
    server.enqueue({200, {}, feed, std::nullopt, false, false, false});
    // The signature goes out as raw bytes here, while the table of cases above serves it as
    // base64; both are expected to be accepted.
    server.enqueue({200, {}, keys.sign(feed), std::nullopt, false, false, false});
    server.enqueue({200, {}, archive, std::nullopt, false, false, false});
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers;
    UpdateController::Configuration configuration;
    configuration.feed = QUrl(server.origin().toString() + u"/feed.json"_s);
    configuration.publicKey = keys.publicKey;
    configuration.installPrefix = prefix;
    configuration.cacheDirectory = home.path() + u"/.cache/Quillmoor/updates"_s;
    UpdateController controller(defaults, configuration, &timers);
    controller.start();
    bool waiting = true;
    // Approvals wait from before the check until the flag is cleared near the end, so the relaunch
    // is held through both cycles.
    controller.approvalsWaiting = [&] { return waiting; };
    int relaunches = 0;
    UpdateEngine::Presenter presenter;
    presenter.offer = [](const UpdateEngine::Offer&, std::function<void(bool)> answer) { answer(true); };
    presenter.relaunch = [&](const QString&) { ++relaunches; };
    UpdateEngine engine(controller, presenter);
    engine.check(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !engine.busy(); }, 60));
    // The engine is idle again while the controller still holds the relaunch: being busy covers
    // the cycle, not the wait after it.
    EXPECT_TRUE(controller.holding());
    timers.advance(10);
    EXPECT_EQ(relaunches, 0);
    // A later check that fails (the feed answers 500) must not drop the relaunch the user
    // asked for: the ready update is still there to install.
    server.enqueue({500, {}, "down", std::nullopt, false, false, false});
    // The error is the only response queued, so this cycle ends at its first request. It records a
    // failure, and the hold must outlive it.
    engine.check(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !engine.busy(); }, 60));
    EXPECT_TRUE(controller.lastFailure().has_value());
    EXPECT_TRUE(controller.holding());
    waiting = false;
    // Two seconds are enough to reach the next tick, which finds nothing waiting and lets the
    // relaunch go ahead.
    timers.advance(2);
    EXPECT_EQ(relaunches, 1);
    // Two further minutes show that the hold was released and does not relaunch again.
    timers.advance(120);
    EXPECT_EQ(relaunches, 1);
}

// An installed copy in a temporary prefix, fed by a signed feed on 127.0.0.1 that offers
// build 2 of version 9.0; the controller and engine run on a fake clock.
struct InstalledCopy {
    // The order of the members matters. The home comes first because file-backed preferences are
    // opened in it, prefix is read from prefixDir, and the controller and engine come last, so
    // they are destroyed before the preferences, timers and server they use.
    testing::TempHome home;
    KeyPair keys;
    QTemporaryDir prefixDir;
    QString prefix = prefixDir.path();
    testing::LoopbackHttpServer server;
    QByteArray archive = makeArchive({{u"bin/Quillmoor"_s, "new\n"}});
    QByteArray feed;
    Preferences defaults;
    FakeTimers timers;
    std::unique_ptr<UpdateController> controller;
    std::unique_ptr<UpdateEngine> engine;
    // Read by the controller through a callback, so a test changes it while work is held and the
    // next tick sees the new value.
    bool waiting = false;
    int offers = 0;
    int relaunches = 0;
    bool acceptOffers = true;  // false: "Later"

    // The app's defaults file in the temporary home, or memory only.
    explicit InstalledCopy(bool fileDefaults = false)
        : defaults(fileDefaults ? Preferences() : Preferences::inMemory()) {
        // Lays out the old copy before the controller starts: the program and a list that names
        // it, which the installer later compares with the new one.
        QDir().mkpath(prefix + u"/bin"_s);
        QDir().mkpath(prefix + u"/share/quillmoor"_s);
        write(u"bin/Quillmoor"_s, "old\n");
        write(u"share/quillmoor/installed-files"_s, "bin/Quillmoor\n");
        QJsonObject item;
        item.insert(u"version"_s, u"9.0"_s);
        item.insert(u"build"_s, u"2"_s);
        item.insert(u"arch"_s, UpdateEngine::currentArch());
        item.insert(u"url"_s, QString(server.origin().toString() + u"/a.tar.gz"_s));
        item.insert(u"length"_s, qint64(archive.size()));
        // The signature is made over the very bytes that serve() sends, with the pair whose public
        // key is configured below.
        item.insert(u"ed25519"_s, QString::fromLatin1(keys.sign(archive).toBase64()));
        feed = QJsonDocument(QJsonObject{{u"items"_s, QJsonArray{QJsonValue(item)}}}).toJson();
        UpdateController::Configuration configuration;
        configuration.feed = QUrl(server.origin().toString() + u"/feed.json"_s);
        configuration.publicKey = keys.publicKey;
        configuration.installPrefix = prefix;
        configuration.cacheDirectory = home.path() + u"/.cache/Quillmoor/updates"_s;
        controller = std::make_unique<UpdateController>(defaults, configuration, &timers);
        controller->start();
        // The callbacks hold a pointer to this object, so it must stay where it was created; the
        // tests keep it as a local and do not move it.
        controller->approvalsWaiting = [this] { return waiting; };
        UpdateEngine::Presenter presenter;
        presenter.offer = [this](const UpdateEngine::Offer&, std::function<void(bool)> answer) {
            ++offers;
            answer(acceptOffers);  // Install and Relaunch, or Later
        };
        presenter.relaunch = [this](const QString&) { ++relaunches; };
        engine = std::make_unique<UpdateEngine>(*controller, presenter);
    }

    void write(const QString& path, const QByteArray& bytes) {
        QFile file(prefix + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Serves `other` (a feed in place of the usual one) and its signature.
    void serveFeed(const QByteArray& other) {
        server.enqueue({200, {}, other, std::nullopt, false, false, false});
        server.enqueue({200, {}, keys.sign(other), std::nullopt, false, false, false});
    }
    // Serves the feed and its signature, and the archive when `withArchive`.
    void serve(bool withArchive) {
        // The order has to match the engine's requests: feed, signature, archive. Without the
        // archive, a cycle can only succeed if it does not download anything.
        server.enqueue({200, {}, feed, std::nullopt, false, false, false});
        server.enqueue({200, {}, keys.sign(feed), std::nullopt, false, false, false});
        if (withArchive)
            server.enqueue({200, {}, archive, std::nullopt, false, false, false});
    }
    void cycle(bool userInitiated) {
        // True stands for a check the user asked for, false for a scheduled one. On return the
        // engine is idle, but the controller may still be holding an install or relaunch.
        engine->check(userInitiated);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !engine->busy(); }, 60));
    }
    QByteArray program() const {
        // Gives empty bytes if the program is missing or has been turned into a folder, since
        // neither can be opened for reading as a file.
        QFile file(prefix + u"/bin/Quillmoor"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// "Install and Relaunch" is the relaunch question, whatever the automatic-download switch
// says, and nothing in the installed copy changes while the relaunch waits.
TEST(UpdateEngineTest, InstallAndRelaunchSwapsOnlyWhenTheRelaunchGoesAhead) {
    struct Case {
        const char* name;
        bool downloadsOn;
        bool waitingAtFirst;
        // Approvals clear at 5 s, between two ticks, so the relaunch follows at 6. The switch for
        // automatic downloads makes no difference to either time.
        std::optional<double> relaunchAt;  // on the fake clock; none: at once
    };
    const QList<Case> cases{
        {"nothing waits", false, false, std::nullopt},
        {"nothing waits, automatic downloads on", true, false, std::nullopt},
        {"approvals answered at 5 s", false, true, 6},
        {"approvals answered at 5 s, automatic downloads on", true, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledCopy copy;
        copy.controller->setAutomaticallyDownloads(c.downloadsOn);
        copy.waiting = c.waitingAtFirst;
        copy.serve(true);
        copy.cycle(true);
        EXPECT_EQ(copy.offers, 1);
        // With nothing waiting, the swap and the relaunch both happen within the cycle itself, so
        // the fake clock is not needed and no hold remains.
        if (!c.relaunchAt) {
            EXPECT_EQ(copy.relaunches, 1);
            EXPECT_EQ(copy.program(), "new\n");
            EXPECT_FALSE(copy.controller->holding());
            continue;
        }
        EXPECT_TRUE(copy.controller->holding());
        for (int second = 1; second <= 60; ++second) {
            copy.timers.advance(1);
            // Cleared after the clock has reached 5, so a tick in that same second would still
            // find approvals waiting.
            if (copy.timers.now() >= 5)
                copy.waiting = false;
            // Checked at each second before 6: neither the relaunch nor the swap of the program
            // may come early, as a running copy would otherwise find its files replaced.
            if (copy.timers.now() < *c.relaunchAt) {
                ASSERT_EQ(copy.relaunches, 0) << "at " << copy.timers.now();
                ASSERT_EQ(copy.program(), "old\n") << "replaced while the relaunch waits";
            }
        }
        EXPECT_EQ(copy.relaunches, 1);
        EXPECT_EQ(copy.program(), "new\n");
        EXPECT_FALSE(copy.controller->lastFailure().has_value());
        // Once installed, the archive is no longer offered for the quit, which would install it a
        // second time.
        EXPECT_FALSE(copy.engine->readyArchive().has_value());
    }
}

// An "Install and Relaunch" held while approvals wait survives a later scheduled check
// that finds no update, or a newer one the user puts off: it runs once they are answered.
TEST(UpdateEngineTest, AHeldInstallAndRelaunchSurvivesALaterCheck) {
    struct Case {
        const char* name;
        bool newerBuild;  // the later feed offers build 3 (turned down); else nothing
    };
    for (const Case& c : {Case{"the feed offers nothing now", false}, Case{"a newer build, put off", true}}) {
        SCOPED_TRACE(c.name);
        InstalledCopy copy;
        // Set before the cycle so that the accepted update ends up held. The flag stays on through
        // the second check.
        copy.waiting = true;
        copy.serve(true);
        copy.cycle(true);
        ASSERT_TRUE(copy.controller->holding());
        ASSERT_EQ(copy.offers, 1);

        // Left empty, this makes a correctly signed feed without items, which means that nothing
        // is offered now.
        QJsonArray items;
        if (c.newerBuild) {
            // Takes the original item and changes only version and build. Its archive is not
            // queued, as the offer is turned down and nothing should be downloaded.
            QJsonObject newer = QJsonDocument::fromJson(copy.feed).object().value(u"items"_s).toArray().first().toObject();
            newer.insert(u"version"_s, u"9.1"_s);
            newer.insert(u"build"_s, u"3"_s);
            items.append(newer);
        }
        copy.acceptOffers = false;
        copy.serveFeed(QJsonDocument(QJsonObject{{u"items"_s, items}}).toJson());
        copy.cycle(false);
        // The newer build is shown as a second offer even though an older update is already held;
        // an empty feed shows nothing.
        EXPECT_EQ(copy.offers, c.newerBuild ? 2 : 1);
        EXPECT_TRUE(copy.controller->holding());
        EXPECT_TRUE(copy.engine->readyArchive().has_value()) << "the held update was dropped";
        // The path alone is not enough: the file must still exist, because the held install
        // unpacks it only when it runs.
        EXPECT_TRUE(QFileInfo::exists(copy.engine->readyArchive().value_or(QString())));

        copy.waiting = false;
        // One tick after the approvals clear, the held build 2 is installed from the archive kept
        // since the first cycle.
        copy.timers.advance(2);
        EXPECT_EQ(copy.relaunches, 1);
        EXPECT_EQ(copy.program(), "new\n");
        EXPECT_FALSE(copy.controller->lastFailure().has_value());
    }
}

// A scheduled check with automatic downloads on makes the update ready for the quit and
// offers the controller to install it sooner; nothing is shown.
TEST(UpdateEngineTest, AScheduledDownloadIsReadyForTheQuitAndOfferedToTheHold) {
    struct Case {
        const char* name;
        bool approvalsClear;   // approvals are answered at 5 s
        // Turning the switch off makes the controller decline the second hand-off, but the hold
        // taken over in the first cycle has to stay.
        bool downloadsOffThenRecheck;  // the switch goes off and a second scheduled check runs
        bool quitAt20;
        // A file cannot take the place of a folder, so the swap fails whoever runs the tests,
        // without relying on permissions.
        bool breakInstall;     // the installed program turns into a folder: the swap fails
        // Expected:
        int relaunches;
        QByteArray program;
        bool failure;
    };
    const QList<Case> cases{
        {"taken over and run once approvals clear", true, false, false, false, 1, "new\n", false},
        {"declined on a recheck: the earlier hold still runs", true, true, false, false, 1, "new\n", false},
        {"the quit installs it while approvals wait, without a relaunch", false, false, true, false, 0, "new\n",
         false},
        {"a failed held install is the cycle's failure, run once", true, false, false, true, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledCopy copy;
        copy.controller->setAutomaticallyDownloads(true);
        // Approvals wait during the download, so the row's own steps below happen while the
        // install is held.
        copy.waiting = true;
        copy.serve(true);
        copy.cycle(false);
        // A scheduled check with automatic downloads on asks nothing: the archive is ready and
        // held, and the program is still the old one.
        EXPECT_EQ(copy.offers, 0);
        ASSERT_TRUE(copy.engine->readyArchive().has_value());
        EXPECT_TRUE(QFileInfo::exists(*copy.engine->readyArchive()));
        EXPECT_TRUE(copy.controller->holding());
        EXPECT_EQ(copy.program(), "old\n");
        if (c.downloadsOffThenRecheck) {
            copy.controller->setAutomaticallyDownloads(false);
            copy.serve(false);  // the ready update is not fetched again
            copy.cycle(false);
            EXPECT_EQ(copy.offers, 0);
            EXPECT_TRUE(copy.controller->holding());
        }
        if (c.breakInstall) {
            // Done after the download, so the cycle itself succeeds and the failure arises only
            // when the held install runs.
            QFile::remove(copy.prefix + u"/bin/Quillmoor"_s);
            QDir().mkpath(copy.prefix + u"/bin/Quillmoor"_s);
        }
        // For the first row, approvals clear at 5 s and the install follows at the next tick. For
        // the quit, they go on waiting and the install happens at second 20; the 100 seconds after
        // it show that the hold does not install or relaunch again.
        for (int second = 1; second <= 120; ++second) {
            copy.timers.advance(1);
            if (c.approvalsClear && copy.timers.now() >= 5)
                copy.waiting = false;
            if (c.quitAt20 && second == 20)
                copy.engine->installAtQuit();
        }
        EXPECT_EQ(copy.relaunches, c.relaunches);
        // In the broken case a folder stands where the program was, so there are no bytes to
        // compare.
        if (!c.breakInstall) {
            EXPECT_EQ(copy.program(), c.program);
        }
        EXPECT_EQ(copy.controller->lastFailure().has_value(), c.failure);
        if (c.failure) {
            EXPECT_EQ(*copy.controller->lastFailure(), u"The update could not be installed."_s);
        }
        // Also expected after the failed install: the update is given up and not tried again at
        // the quit.
        EXPECT_FALSE(copy.engine->readyArchive().has_value());
        // The archive goes once it was used.
        EXPECT_TRUE(QDir(copy.home.path() + u"/.cache/Quillmoor/updates"_s).entryList(QDir::Files).isEmpty());
        // Once done, the quit has nothing left to install.
        copy.engine->installAtQuit();
        if (!c.breakInstall) {
            EXPECT_EQ(copy.program(), c.program);
        }
    }
}

// A quit's install that fails is written to the defaults file before the process ends:
// no event loop runs after the quit to write it later.
TEST(UpdateEngineTest, AFailedInstallAtQuitIsOnDiskForTheNextLaunch) {
    // True selects preferences kept in a file in the temporary home. With the in-memory ones there
    // would be no file to look at below.
    InstalledCopy copy(true);
    copy.controller->setAutomaticallyDownloads(true);
    // Keeps the install held, so that it is the quit and not a tick of the timer that runs it.
    copy.waiting = true;
    copy.serve(true);
    copy.cycle(false);
    ASSERT_TRUE(copy.engine->readyArchive().has_value());
    // As in the broken case above, a folder in place of the program makes the swap fail after the
    // archive was made ready.
    QFile::remove(copy.prefix + u"/bin/Quillmoor"_s);
    QDir().mkpath(copy.prefix + u"/bin/Quillmoor"_s);
    copy.engine->installAtQuit();
    // Reads the file itself directly after the quit's install, with no event loop turn in between.
    // Asking the Preferences object would also succeed for a value that is still only in memory.
    QFile file(copy.defaults.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("updateLastFailure=")) << stored.constData();
    EXPECT_EQ(copy.controller->lastFailure(), std::optional(u"The update could not be installed."_s));
    // An install at the quit does not start the app again, and a failed one is no exception.
    EXPECT_EQ(copy.relaunches, 0);
}

}  // namespace
}  // namespace quillmoor
