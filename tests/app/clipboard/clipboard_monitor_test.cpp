#include <future>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/lifecycle/storage_health.h"
#include "app/platform/own_pasteboard.h"
#include "app/platform/session_presence.h"
#include "core/foundation/json.h"
#include "core/foundation/kept_files.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/odd_entries.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr double kStart = 1'800'000'000;

class ClipboardFakePresence final : public SessionPresence {
public:
    void report(bool away) { Q_EMIT awayChanged(away); }
};

// The desktop as the monitor sees it: a change counter, the owner's offer, the active
// window, and logs of what the monitor wrote, raised and typed.
struct ClipboardFakeDesktop {
    int count = 1;
    X11ClipboardReader::Snapshot offer;
    std::optional<PasteTarget> active;
    bool xtest = true;
    QStringList written;
    // PRIMARY: the user's selection, the texts lent to pastes, what was given back, and
    // how the target's read of the lent text is reported.
    std::optional<QString> selection = u"the user's selection"_s;
    QStringList primary;
    QList<std::optional<QString>> restored;
    std::function<void()> primaryRead;
    QList<quint32> raised;
    QList<X11Keystrokes::PasteChord> keys;
    ClipboardFakePresence* presence = nullptr;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>(kStart);

    // A copy made in `app`'s window.
    void copy(const QString& text, std::optional<PasteTarget> window = std::nullopt) {
        ++count;
        offer = {{u"TARGETS"_s, u"UTF8_STRING"_s}, {}, text};
        active = std::move(window);
    }

    ClipboardMonitor::Platform platform() {
        ClipboardMonitor::Platform platform;
        platform.changeCount = [this] { return count; };
        platform.readOffer = [this](auto done) { done(offer); };
        platform.activeWindow = [this] { return active; };
        platform.canPostKeys = [this] { return xtest; };
        platform.writeText = [this](const QString& text) {
            ++count;
            written << text;
        };
        platform.readPrimary = [this](auto done) { done(selection); };
        platform.lendPrimary = [this](const QString& text, std::function<void()> read) {
            primary << text;
            primaryRead = std::move(read);
        };
        platform.restorePrimary = [this](const std::optional<QString>& given) { restored << given; };
        platform.raise = [this](quint32 window) { raised << window; };
        platform.postKeys = [this](X11Keystrokes::PasteChord chord) {
            keys << chord;
            return true;
        };
        platform.presence = [this] {
            auto made = std::make_unique<ClipboardFakePresence>();
            presence = made.get();
            return made;
        };
        platform.timers = timers;
        platform.clock = [timers = timers] { return timers->now(); };
        return platform;
    }
};

PasteTarget window(quint32 id, const QString& instance, const QString& className, const QString& name) {
    return PasteTarget{id, instance, className, name};
}

const PasteTarget kFirefox = window(0x400001, u"Navigator"_s, u"firefox-esr"_s, u"Firefox ESR"_s);
const PasteTarget kEditor = window(0x400002, u"gedit"_s, u"org.gnome.gedit"_s, u"Text Editor"_s);
const PasteTarget kTerminal = window(0x400003, u"gnome-terminal-server"_s, u"Gnome-terminal"_s, u"GNOME Terminal"_s);
const PasteTarget kXterm = window(0x400004, u"xterm"_s, u"XTerm"_s, u"XTerm"_s);
const PasteTarget kKeePass = window(0x400005, u"keepassxc"_s, u"KeePassXC"_s, u"KeePassXC"_s);

// Runs queued events until `done` holds; the file thread reports back through them.
template <typename Condition>
void waitFor(Condition done, const char* what) {
    testing::HangGuard guard(what);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

ClipboardHistory historyOf(const QList<std::pair<QString, bool>>& texts) {
    ClipboardHistory history;
    double at = 100;
    for (const auto& [text, pinned] : texts) {
        history.record(text, at += 10, std::nullopt);
        if (pinned)
            history.togglePin(history.items().first().id());
    }
    return history;
}

// "a (pinned) | b", newest first.
std::string textsOf(const ClipboardHistory& history) {
    QStringList texts;
    for (const ClipboardItem& item : history.items())
        texts << item.text() + (item.pinned() ? u" (pinned)"_s : QString());
    return texts.join(u" | "_s).toStdString();
}

class ClipboardMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { OwnPasteboard::changeCount().reset(); }

    std::unique_ptr<ClipboardMonitor> monitor(ClipboardMonitor::HistoryReader reader = {}) {
        return std::make_unique<ClipboardMonitor>(m_home.path() + u"/support"_s, m_defaults, std::move(reader),
                                                  m_desktop.platform());
    }
    // A monitor once its first read of the file has ended.
    std::unique_ptr<ClipboardMonitor> loadedMonitor() {
        auto clipboard = monitor();
        waitFor([&] { return !clipboard->loading(); }, "the first load");
        return clipboard;
    }
    QString file() const { return m_home.path() + u"/support/clipboard.json"_s; }
    std::optional<ClipboardHistory> stored() const { return ClipboardMonitor::read(file()); }

    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    ClipboardFakeDesktop m_desktop;
};

TEST_F(ClipboardMonitorTest, KeepsACopyWithItsSourceAppAndWritesItTwoSecondsLater) {
    auto clipboard = loadedMonitor();
    clipboard->start();
    m_desktop.copy(u"https://example.org/a"_s, kFirefox);
    m_desktop.timers->advance(0.75);
    ASSERT_EQ(clipboard->history().items().size(), 1);
    EXPECT_EQ(clipboard->history().items().first().sourceApp(), u"Firefox ESR"_s);

    // A burst of copies gives one write, 2 s after the last.
    m_desktop.timers->advance(1.9);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_FALSE(QFile::exists(file()));
    m_desktop.timers->advance(0.2);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    ASSERT_TRUE(QFile::exists(file()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(stored(), clipboard->history());
}

// Data moved to another disk, with the data folder a link of the user's to a folder of
// the user's: the history is written through it like every other file, and the folder
// keeps the mode the user gave it.
TEST_F(ClipboardMonitorTest, TheHistoryIsWrittenThroughTheUsersLinkedDataFolder) {
    const QString moved = m_home.path() + u"/other-disk/Quillmoor"_s;
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_EQ(::chmod(QFile::encodeName(moved).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(moved, m_home.path() + u"/support"_s));
    auto clipboard = loadedMonitor();
    clipboard->start();
    m_desktop.copy(u"kept on the other disk"_s, kFirefox);
    m_desktop.timers->advance(0.75);
    m_desktop.timers->advance(2.1);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_TRUE(QFileInfo(m_home.path() + u"/support"_s).isSymLink());
    ASSERT_TRUE(QFile::exists(moved + u"/clipboard.json"_s));
    EXPECT_EQ(stored(), clipboard->history());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(moved).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(ClipboardMonitorTest, WhatIsNeverKept) {
    const struct {
        const char* name;
        std::function<void(ClipboardMonitor&, ClipboardFakeDesktop&)> change;
    } cases[] = {
        {"a copy while paused, also after resuming",
         [](ClipboardMonitor& clipboard, ClipboardFakeDesktop& desktop) {
             clipboard.setPaused(true);
             desktop.copy(u"while paused"_s);
             desktop.timers->advance(2);
             clipboard.setPaused(false);
             desktop.timers->advance(2);
         }},
        {"the app's own write",
         [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) {
             desktop.copy(u"own"_s);
             OwnPasteboard::changeCount() = desktop.count;
         }},
        {"a password manager's secret",
         [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) {
             desktop.copy(u"hunter2"_s);
             desktop.offer.types << u"x-kde-passwordManagerHint"_s;
             desktop.offer.passwordManagerHint = "secret";
         }},
        {"KeePassXC active", [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) { desktop.copy(u"pw"_s, kKeePass); }},
        {"an image alone",
         [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) {
             ++desktop.count;
             desktop.offer = {{u"TARGETS"_s, u"image/png"_s}, {}, std::nullopt};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnPasteboard::changeCount().reset();
        auto clipboard = loadedMonitor();
        clipboard->start();
        // A minute of quiet slows polling down; the skipped change speeds it up again.
        m_desktop.timers->advance(61);
        ASSERT_EQ(clipboard->pollInterval(), 2.0);
        c.change(*clipboard, m_desktop);
        m_desktop.timers->advance(2);
        EXPECT_TRUE(clipboard->history().items().isEmpty());
        EXPECT_EQ(clipboard->pollInterval(), 0.75);
        // The next copy is kept again.
        m_desktop.copy(u"next"_s, kEditor);
        m_desktop.timers->advance(0.75);
        EXPECT_EQ(textsOf(clipboard->history()), "next");
        clipboard->stop();
        QFile::remove(file());
    }
}

TEST_F(ClipboardMonitorTest, PollsEveryThreeQuartersOfASecondThenEveryTwoAfterAQuietMinute) {
    auto clipboard = monitor();
    EXPECT_EQ(clipboard->pollInterval(), std::nullopt);
    clipboard->start();
    clipboard->start();
    EXPECT_EQ(m_desktop.timers->pending(), 1);
    m_desktop.timers->advance(59.9);
    EXPECT_EQ(clipboard->pollInterval(), 0.75);
    m_desktop.timers->advance(0.9);
    EXPECT_EQ(clipboard->pollInterval(), 2.0);
    m_desktop.copy(u"x"_s);
    m_desktop.timers->advance(2);
    EXPECT_EQ(clipboard->pollInterval(), 0.75);
    clipboard->stop();
    EXPECT_EQ(clipboard->pollInterval(), std::nullopt);
}

TEST_F(ClipboardMonitorTest, NoPollingWhileAwayAndACheckOnReturn) {
    auto clipboard = monitor();
    clipboard->start();
    ASSERT_NE(m_desktop.presence, nullptr);
    m_desktop.presence->report(true);
    EXPECT_TRUE(clipboard->away());
    EXPECT_EQ(clipboard->pollInterval(), std::nullopt);
    m_desktop.copy(u"copied while locked"_s);
    m_desktop.timers->advance(30);
    EXPECT_TRUE(clipboard->history().items().isEmpty());
    m_desktop.presence->report(false);
    EXPECT_EQ(textsOf(clipboard->history()), "copied while locked");
    EXPECT_EQ(clipboard->pollInterval(), 0.75);
    clipboard->stop();
}

// A reader that hands back `saved` only when the test lets it, so edits can be made
// while the first load runs.
struct HeldReader {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ClipboardHistory saved;

    ClipboardMonitor::HistoryReader reader() {
        return [gate = released, saved = saved](const QString&) -> std::optional<ClipboardHistory> {
            gate.wait();
            return saved;
        };
    }
};

TEST_F(ClipboardMonitorTest, EditsDuringTheFirstLoadSurviveTheMerge) {
    const struct {
        const char* name;
        std::function<void(ClipboardMonitor&)> edit;
        std::string merged;
    } cases[] = {
        {"pin a fresh copy that is also saved",
         [](ClipboardMonitor& clipboard) { clipboard.togglePin(clipboard.history().items().first()); },
         "fresh (pinned) | saved pin (pinned) | saved"},
        {"remove a fresh copy that is also saved",
         [](ClipboardMonitor& clipboard) { clipboard.remove(clipboard.history().items().first()); },
         "saved pin (pinned) | saved"},
        {"clear", [](ClipboardMonitor& clipboard) { clipboard.clear(); }, "saved pin (pinned)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldReader held;
        held.saved = historyOf({{u"fresh"_s, false}, {u"saved"_s, false}, {u"saved pin"_s, true}});
        auto clipboard = monitor(held.reader());
        ASSERT_TRUE(clipboard->loading());
        clipboard->start();
        m_desktop.copy(u"fresh"_s);
        m_desktop.timers->advance(0.75);
        c.edit(*clipboard);
        held.release.set_value();
        waitFor([&] { return !clipboard->loading(); }, "the first load");
        EXPECT_EQ(textsOf(clipboard->history()), c.merged);
        // The save asked for meanwhile happens right after the merge.
        ASSERT_TRUE(clipboard->waitForFileJobs());
        ASSERT_TRUE(stored().has_value());
        EXPECT_EQ(textsOf(*stored()), c.merged);
        clipboard->stop();
        QFile::remove(file());
    }
}

TEST_F(ClipboardMonitorTest, KeepOffDeletesTheFileAndDropsTheLoadForGood) {
    ASSERT_TRUE(QDir().mkpath(m_home.path() + u"/support"_s));
    ASSERT_TRUE(ClipboardFile::write(historyOf({{u"saved"_s, false}}), file()));
    HeldReader held;
    held.saved = historyOf({{u"saved"_s, false}});
    auto clipboard = monitor(held.reader());
    clipboard->setKeepAcrossRestarts(false);
    clipboard->setKeepAcrossRestarts(true);
    EXPECT_EQ(m_defaults.boolean(u"clipboardKeep"_s), true);
    held.release.set_value();
    waitFor([&] { return !clipboard->loading(); }, "the first load");
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_TRUE(clipboard->history().items().isEmpty());
    clipboard->setKeepAcrossRestarts(false);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(m_defaults.boolean(u"clipboardKeep"_s), false);

    // Off at start: nothing is read at all.
    bool read = false;
    auto later = monitor([&read](const QString&) {
        read = true;
        return std::optional<ClipboardHistory>();
    });
    EXPECT_FALSE(later->loading());
    ASSERT_TRUE(later->waitForFileJobs());
    EXPECT_FALSE(read);
}

TEST_F(ClipboardMonitorTest, AFileOf32MiBIsIgnoredAndOneByteLessIsRead) {
    ASSERT_TRUE(QDir().mkpath(m_home.path() + u"/support"_s));
    const QByteArray body = R"({"items":[{"text":"kept","copiedAt":5}]})";
    for (const qint64 size : {qint64(33'554'431), qint64(33'554'432)}) {
        SCOPED_TRACE(size);
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(body + QByteArray(size - body.size(), ' '));
        out.close();
        ASSERT_EQ(QFileInfo(file()).size(), size);
        const std::optional<ClipboardHistory> history = ClipboardMonitor::read(file());
        EXPECT_EQ(history.has_value(), size < 33'554'432);
        if (history) {
            EXPECT_EQ(textsOf(*history), "kept");
        }
    }
}

// A write cut short leaves a copy of the whole history beside the file. Each later write
// takes such copies away, however young, and so do clearing the history and turning
// keeping off, which write or remove the file.
TEST_F(ClipboardMonitorTest, CopiesLeftByInterruptedWritesGoWithEveryWrite) {
    ASSERT_TRUE(QDir().mkpath(m_home.path() + u"/support"_s));
    const auto leaveCopy = [&] {
        ASSERT_TRUE(ClipboardFile::write(historyOf({{u"hunter2"_s, false}}), file() + u".tmp-1f3a"_s));
    };
    const auto leftovers = [&] {
        return QDir(m_home.path() + u"/support"_s)
            .entryList({u"clipboard.json.tmp-*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    };
    auto clipboard = loadedMonitor();
    clipboard->start();

    leaveCopy();
    m_desktop.copy(u"hello"_s);
    m_desktop.timers->advance(0.75);
    m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(leftovers(), QStringList()) << "a copy's write";
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(textsOf(*stored()), "hello");

    leaveCopy();
    clipboard->clear();
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(leftovers(), QStringList()) << "clearing the history";
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(textsOf(*stored()), "");

    leaveCopy();
    clipboard->setKeepAcrossRestarts(false);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(leftovers(), QStringList()) << "turning keeping off";
    EXPECT_FALSE(QFile::exists(file()));
    clipboard->stop();
}

// The storage line the panel and the settings window show, once what the file thread
// reported has reached the main thread.
std::optional<QString> storageLine() {
    QCoreApplication::sendPostedEvents();
    return StorageHealth::shared().line();
}

// Copies that keep coming less than the save's delay apart still reach the disk that
// delay after the first: a new copy joins the waiting save instead of putting it off, so
// a crash in a busy stretch loses no more than the last two seconds.
TEST_F(ClipboardMonitorTest, ASteadyStreamOfCopiesIsSavedTheDelayAfterTheFirst) {
    auto clipboard = loadedMonitor();
    clipboard->start();
    for (const QString& text : {u"one"_s, u"two"_s, u"three"_s, u"four"_s}) {
        m_desktop.copy(text, kFirefox);
        m_desktop.timers->advance(0.75);
    }
    ASSERT_TRUE(clipboard->waitForFileJobs());
    ASSERT_TRUE(stored().has_value()) << "nothing saved 2.25 s after the first copy";
    EXPECT_EQ(textsOf(*stored()), "three | two | one");
    clipboard->stop();
    EXPECT_EQ(textsOf(*stored()), "four | three | two | one");
}

// A history save that fails while the app runs (the disk fills) is told at once where
// the user looks; the history stays in memory, is tried again on a timer and at the next
// copy, and the line goes with the first save that succeeds.
TEST_F(ClipboardMonitorTest, AFailedSaveIsToldAtOnceAndTriedAgainUntilItSucceeds) {
    testing::SmallDisk disk(m_home.path() + u"/support"_s, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    KeptFiles::reset();
    const auto retries = std::make_shared<FakeTimers>(kStart);
    StorageHealth::shared().setTimerSource(retries);
    auto clipboard = monitor();
    // As the store does: every owner of a kept file answers the retry.
    QObject::connect(&StorageHealth::shared(), &StorageHealth::retrySaves, clipboard.get(),
                     [&clipboard] { clipboard->saveAgainIfUnsaved(); });
    waitFor([&] { return !clipboard->loading(); }, "the first load");
    clipboard->start();
    const auto copyAndSave = [&](const QString& text) {
        m_desktop.copy(text, kFirefox);
        m_desktop.timers->advance(0.75);
        m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
        ASSERT_TRUE(clipboard->waitForFileJobs());
    };
    copyAndSave(u"first"_s);
    ASSERT_EQ(textsOf(*stored()), "first");
    EXPECT_EQ(storageLine(), std::nullopt);

    disk.fill();
    copyAndSave(u"second, while the disk is full"_s);
    EXPECT_EQ(textsOf(*stored()), "first");
    EXPECT_EQ(storageLine(), u"~/support/clipboard.json isn’t saved: the disk is full"_s);
    EXPECT_EQ(clipboard->history().items().size(), 2);

    // Still full: the timer's retry fails, and the line stays.
    retries->advance(StorageHealth::kFirstRetry);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(textsOf(*stored()), "first");
    EXPECT_TRUE(storageLine().has_value());

    // Room again: the next retry (twice as late) writes what was only in memory.
    disk.drain();
    retries->advance(StorageHealth::kFirstRetry * 2);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(textsOf(*stored()), "second, while the disk is full | first");
    EXPECT_EQ(storageLine(), std::nullopt);

    // And at the next change: a failure, then a copy once there is room.
    disk.fill();
    copyAndSave(u"third"_s);
    EXPECT_TRUE(storageLine().has_value());
    disk.drain();
    copyAndSave(u"fourth"_s);
    EXPECT_EQ(textsOf(*stored()), "fourth | third | second, while the disk is full | first");
    EXPECT_EQ(storageLine(), std::nullopt);
    clipboard->stop();
    StorageHealth::shared().setTimerSource(nullptr);
}

// Only the app writes the history: a FIFO, a link or a folder put in its place while the
// app runs is set aside unopened (what a link points to is left alone), a fresh regular
// file holds the history, and the user is told where the odd entry went.
TEST_F(ClipboardMonitorTest, AnOddEntryInPlaceOfTheHistoryIsSetAsideAndTold) {
    const QString elsewhere = m_home.path() + u"/elsewhere.json"_s;
    ASSERT_TRUE(QDir().mkpath(m_home.path() + u"/support"_s));
    for (const testing::OddEntry& odd : testing::oddEntries(file(), elsewhere)) {
        SCOPED_TRACE(odd.kind);
        KeptFiles::reset();
        QFile::remove(m_home.path() + u"/support/clipboard.unreadable.json"_s);
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("not the app's");
        }
        auto clipboard = loadedMonitor();
        clipboard->start();
        ASSERT_TRUE(QFile::remove(file()) || !QFileInfo::exists(file()));
        ASSERT_EQ(odd.make(), 0);
        m_desktop.copy(u"kept"_s + QString::fromLatin1(odd.kind), kFirefox);
        m_desktop.timers->advance(0.75);
        m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
        ASSERT_TRUE(clipboard->waitForFileJobs());
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(file()).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        ASSERT_TRUE(stored().has_value());
        EXPECT_EQ(clipboard->history(), *stored());
        const QString aside = m_home.path() + u"/support/clipboard.unreadable.json"_s;
        ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, odd.type);
        EXPECT_EQ(storageLine(), u"Something else was in the place of ~/support/clipboard.json: it was moved to "
                                 u"~/support/clipboard.unreadable.json"_s);
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "not the app's");
        clipboard->stop();
        QDir(aside).removeRecursively();
        QFile::remove(aside);
    }
    KeptFiles::reset();
    EXPECT_EQ(storageLine(), std::nullopt);
}

// A copy as long as a copy may be whose every character is written as a six-byte escape
// in the file: some forty of them fill it.
QString clipboardHeavyCopy(int number) {
    const QString prefix = QString::number(number).rightJustified(3, u'0');
    return prefix + QString(ClipboardHistory::maximumBytes - prefix.size(), QChar(1));
}

qint64 clipboardJsonBytes(const ClipboardItem& item) {
    return json::toBytes(item.toJson()).size();
}

// Past the file's cap, the oldest unpinned copies leave the file and the panel, just so
// many that the rest fits; what is pinned and the newest stay, and come back at the next
// start. Pins alone past the cap leave the last file as it was and say so where the user
// looks, until some are taken away.
TEST_F(ClipboardMonitorTest, AHistoryPastTheFilesCapKeepsTheNewestAndThePinned) {
    KeptFiles::reset();
    std::optional<ClipboardHistory> firstSaved;
    {
        auto clipboard = loadedMonitor();
        clipboard->start();
        m_desktop.copy(u"a pinned note"_s);
        m_desktop.timers->advance(0.75);
        clipboard->togglePin(clipboard->history().items().first());
        constexpr int copies = 50;
        for (int i = 0; i < copies; ++i) {
            m_desktop.copy(clipboardHeavyCopy(i));
            m_desktop.timers->advance(0.75);
        }
        ASSERT_EQ(clipboard->history().items().size(), copies + 1);
        m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
        ASSERT_TRUE(clipboard->waitForFileJobs());
        const qint64 size = QFileInfo(file()).size();
        EXPECT_LE(size, ClipboardMonitor::maximumFileBytes);
        const std::optional<ClipboardHistory> saved = stored();
        ASSERT_TRUE(saved.has_value());
        const QList<ClipboardItem>& items = saved->items();
        // No more went than had to: one more copy would not have fitted.
        EXPECT_GT(size + clipboardJsonBytes(items.first()) + 1, ClipboardMonitor::maximumFileBytes);
        ASSERT_GT(items.size(), 30);
        ASSERT_LT(items.size(), copies + 1);
        EXPECT_EQ(items.first().text(), clipboardHeavyCopy(copies - 1));
        for (qsizetype i = 0; i + 1 < items.size(); ++i)
            EXPECT_EQ(items.at(i).text(), clipboardHeavyCopy(copies - 1 - int(i))) << i;
        EXPECT_EQ(items.constLast().text(), u"a pinned note"_s);
        EXPECT_TRUE(items.constLast().pinned());
        waitFor([&] { return clipboard->history() == *saved; }, "the panel dropping what the file left out");
        EXPECT_EQ(storageLine(), std::nullopt);
        clipboard->stop();
        // The write at stop may outlast its own wait when the file thread is slow.
        ASSERT_TRUE(clipboard->waitForFileJobs());
        firstSaved = saved;
    }
    {
        auto reopened = monitor();
        waitFor([&] { return !reopened->loading(); }, "the load after a restart");
        EXPECT_EQ(reopened->history(), *firstSaved);
    }

    // Forty-five pinned copies of that size are more than the file holds.
    const QByteArray before = [&] {
        QFile kept(file());
        return kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    }();
    QJsonArray pins;
    for (int i = 0; i < 45; ++i)
        pins.append(ClipboardItem(QUuid::createUuid(), clipboardHeavyCopy(100 + i), 100 - i, true, std::nullopt).toJson());
    const auto pinned = json::decode<ClipboardHistory>(json::toBytes(QJsonObject{{u"items"_s, pins}}), json::KeyStyle::Exact);
    ASSERT_TRUE(pinned.has_value());
    auto clipboard = monitor([pinned = *pinned](const QString&) { return std::optional(pinned); });
    waitFor([&] { return !clipboard->loading(); }, "the load of the pins");
    clipboard->start();
    m_desktop.copy(u"small"_s);
    m_desktop.timers->advance(0.75);
    m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    EXPECT_EQ(storageLine(),
              u"~/support/clipboard.json isn’t saved: the pinned items are too large to keep; unpin or remove some"_s);
    {
        QFile kept(file());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), before);
    }
    EXPECT_EQ(clipboard->history().items().size(), 46);
    for (int i = 0; i < 3; ++i) {
        clipboard->remove(clipboard->history().items().constLast());
        ASSERT_TRUE(clipboard->waitForFileJobs());
    }
    EXPECT_EQ(storageLine(), std::nullopt);
    const std::optional<ClipboardHistory> saved = stored();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, clipboard->history());
    EXPECT_EQ(saved->items().first().text(), u"small"_s);
    clipboard->stop();
    KeptFiles::reset();
}

// A save decides what leaves on the list as it was when the save began; when the file
// thread is slow the user may have taken items away, or copied a left-out one again, before
// that decision reaches the panel. Then no more goes than the list as it is needs.
TEST_F(ClipboardMonitorTest, ADropDecidedBeforeLaterEditsTakesNoMoreThanTheListThenNeeds) {
    const struct {
        const char* name;
        std::function<void(ClipboardMonitor&, ClipboardFakeDesktop&)> edit;
        QStringList expected;  // newest first, the pinned note last
    } cases[] = {
        {"ten newest taken away",
         [](ClipboardMonitor& clipboard, ClipboardFakeDesktop&) {
             for (int i = 0; i < 10; ++i)
                 clipboard.remove(clipboard.history().items().first());
         },
         [] {
             QStringList texts;
             for (int i = 39; i >= 0; --i)
                 texts << clipboardHeavyCopy(i);
             return texts << u"a pinned note"_s;
         }()},
        {"the oldest copied again",
         [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) {
             desktop.copy(clipboardHeavyCopy(0));
             desktop.timers->advance(0.75);
             desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
         },
         [] {
             QStringList texts{clipboardHeavyCopy(0)};
             for (int i = 49; i >= 9; --i)
                 texts << clipboardHeavyCopy(i);
             return texts << u"a pinned note"_s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        auto clipboard = loadedMonitor();
        clipboard->start();
        m_desktop.copy(u"a pinned note"_s);
        m_desktop.timers->advance(0.75);
        clipboard->togglePin(clipboard->history().items().first());
        ASSERT_TRUE(clipboard->waitForFileJobs());
        // The file thread is held while the copies and their saves pile up, as under load.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        clipboard->runOnFileThread([released] { released.wait(); });
        for (int i = 0; i < 50; ++i) {
            m_desktop.copy(clipboardHeavyCopy(i));
            m_desktop.timers->advance(0.75);
        }
        m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
        c.edit(*clipboard, m_desktop);
        release.set_value();
        // Some thirty saves of a full file are queued: a slow machine needs more than a minute.
        ASSERT_TRUE(clipboard->waitForFileJobs(5 * 60'000));
        // What the saves sent back reaches the panel; a save it asks for again runs too.
        QCoreApplication::processEvents();
        m_desktop.timers->advance(ClipboardMonitor::saveDelay + 0.1);
        ASSERT_TRUE(clipboard->waitForFileJobs());
        QCoreApplication::processEvents();
        QStringList listed;
        for (const ClipboardItem& item : clipboard->history().items())
            listed << item.text();
        EXPECT_EQ(listed.size(), c.expected.size());
        EXPECT_TRUE(listed == c.expected);
        const std::optional<ClipboardHistory> saved = stored();
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(*saved, clipboard->history());
        clipboard->stop();
        // The write at stop may outlast its own wait when the file thread is slow.
        ASSERT_TRUE(clipboard->waitForFileJobs());
    }
}

TEST_F(ClipboardMonitorTest, QuittingRightAfterACopyStillWritesIt) {
    auto clipboard = loadedMonitor();
    clipboard->start();
    m_desktop.copy(u"last words"_s);
    m_desktop.timers->advance(0.75);
    clipboard->stop();
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(textsOf(*stored()), "last words");
}

TEST_F(ClipboardMonitorTest, PasteRisk) {
    const QString threeLines = u"ls\nrm -rf build\nmake\n"_s;
    const struct {
        const char* name;
        bool xtest;
        std::optional<PasteTarget> target;
        QString text;
        std::optional<PasteRisk> risk;
    } cases[] = {
        {"three lines into a terminal", true, kTerminal, threeLines, PasteRisk{3, false, u"GNOME Terminal"_s}},
        {"three lines into an editor", true, kEditor, threeLines, std::nullopt},
        {"one line and its line break", true, kTerminal, u"ls -l\n"_s, std::nullopt},
        {"one line with a direction mark", true, kTerminal, u"echo \u202Eabc"_s,
         PasteRisk{1, true, u"GNOME Terminal"_s}},
        {"no XTEST: only a copy", false, kTerminal, threeLines, std::nullopt},
        {"no target", true, std::nullopt, threeLines, std::nullopt},
        {"an unnamed terminal", true, window(7, u"xterm"_s, u"XTerm"_s, QString()), threeLines,
         PasteRisk{3, false, u"this app"_s}},
    };
    auto clipboard = monitor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.xtest = c.xtest;
        clipboard->pasteTarget = c.target;
        EXPECT_EQ(clipboard->pasteRisk(ClipboardItem(QUuid::createUuid(), c.text, 1, false, std::nullopt)), c.risk);
    }
}

TEST_F(ClipboardMonitorTest, UsingAnItemPastesOnlyIntoTheTargetOnceItIsActive) {
    using Chord = X11Keystrokes::PasteChord;
    const struct {
        const char* name;
        std::optional<PasteTarget> target;
        std::optional<PasteTarget> activeAtPost;
        bool xtest;
        QList<Chord> keys;
        bool primary;
    } cases[] = {
        {"an editor: Ctrl+V", kEditor, kEditor, true, {Chord::controlV}, false},
        {"a terminal: Ctrl+Shift+V", kTerminal, kTerminal, true, {Chord::controlShiftV}, false},
        {"xterm: Shift+Insert with PRIMARY", kXterm, kXterm, true, {Chord::shiftInsert}, true},
        {"another window active at post time: no keys", kEditor, kFirefox, true, {}, false},
        {"nothing active at post time: no keys", kEditor, std::nullopt, true, {}, false},
        {"no target: a copy only", std::nullopt, kEditor, true, {}, false},
        {"no XTEST: a copy only", kEditor, kEditor, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop = ClipboardFakeDesktop();
        OwnPasteboard::changeCount().reset();
        auto clipboard = loadedMonitor();
        clipboard->start();
        m_desktop.copy(u"second"_s);
        m_desktop.timers->advance(0.75);
        m_desktop.copy(u"first"_s);
        m_desktop.timers->advance(0.75);
        clipboard->togglePin(clipboard->history().items().last());
        const ClipboardItem second = clipboard->history().items().last();
        ASSERT_EQ(second.text(), u"second"_s);

        m_desktop.xtest = c.xtest;
        clipboard->pasteTarget = c.target;
        m_desktop.active = std::nullopt;
        clipboard->use(second, true);
        EXPECT_EQ(m_desktop.written, QStringList{u"second"_s});
        EXPECT_EQ(m_desktop.primary, c.primary ? QStringList{u"second"_s} : QStringList());
        EXPECT_EQ(m_desktop.raised.isEmpty(), !(c.target && c.xtest));
        m_desktop.active = c.activeAtPost;
        m_desktop.timers->advance(0.17);
        EXPECT_TRUE(m_desktop.keys.isEmpty());
        m_desktop.timers->advance(0.02);
        EXPECT_EQ(m_desktop.keys, c.keys);

        // The write is the app's own: the next poll keeps the history as it is, with the
        // used item once, on top, still pinned.
        m_desktop.offer = {{u"UTF8_STRING"_s}, {}, u"second"_s};
        m_desktop.timers->advance(0.75);
        EXPECT_EQ(textsOf(clipboard->history()), "second (pinned) | first");
        clipboard->stop();
        QFile::remove(file());
    }
}

TEST_F(ClipboardMonitorTest, APrimaryPasteGivesTheUsersSelectionBack) {
    using Step = std::function<void(ClipboardMonitor&, ClipboardFakeDesktop&)>;
    const ClipboardItem lent(QUuid::createUuid(), u"make deploy"_s, 1, false, std::nullopt);
    const ClipboardItem later(QUuid::createUuid(), u"git push"_s, 1, false, std::nullopt);
    const Step keys = [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) {
        desktop.timers->advance(ClipboardMonitor::pasteDelay + 0.01);
    };
    const Step targetReads = [](ClipboardMonitor&, ClipboardFakeDesktop& desktop) { desktop.primaryRead(); };
    const struct {
        const char* name;
        std::optional<QString> selection;
        std::optional<PasteTarget> activeAtPost;
        QList<Step> steps;
        QStringList primary;
        QList<std::optional<QString>> restored;
    } cases[] = {
        {"the target reads it after the keys", u"picked words"_s, kXterm, {keys, targetReads},
         {u"make deploy"_s}, {u"picked words"_s}},
        {"nothing was selected", std::nullopt, kXterm, {keys, targetReads}, {u"make deploy"_s}, {std::nullopt}},
        {"a read before the keys is not the target's", u"picked words"_s, kXterm, {targetReads}, {u"make deploy"_s}, {}},
        {"the target never reads it", u"picked words"_s, kXterm,
         {keys, [](ClipboardMonitor&, ClipboardFakeDesktop& d) { d.timers->advance(ClipboardMonitor::primaryLoanSeconds); }},
         {u"make deploy"_s}, {u"picked words"_s}},
        {"another window is active when the keys are due", u"picked words"_s, kEditor, {keys}, {u"make deploy"_s},
         {u"picked words"_s}},
        {"a second paste before the first was read", u"picked words"_s, kXterm,
         {keys, [&later](ClipboardMonitor& monitor, ClipboardFakeDesktop&) { monitor.use(later, true); }, keys, targetReads},
         {u"make deploy"_s, u"git push"_s}, {u"picked words"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop = ClipboardFakeDesktop();
        m_desktop.selection = c.selection;
        auto clipboard = loadedMonitor();
        clipboard->pasteTarget = kXterm;
        m_desktop.active = c.activeAtPost;
        clipboard->use(lent, true);
        EXPECT_TRUE(clipboard->lendingPrimary());
        for (const Step& step : c.steps)
            step(*clipboard, m_desktop);
        EXPECT_EQ(m_desktop.primary, c.primary);
        EXPECT_EQ(m_desktop.restored, c.restored);
        EXPECT_EQ(clipboard->lendingPrimary(), c.restored.isEmpty());
        // However it went, the loan ends within its bound, and only once.
        m_desktop.timers->advance(ClipboardMonitor::primaryLoanSeconds);
        EXPECT_FALSE(clipboard->lendingPrimary());
        EXPECT_EQ(m_desktop.restored.size(), 1);
        QFile::remove(file());
    }
}

}  // namespace
}  // namespace quillmoor
