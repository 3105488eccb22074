#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>

#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/odd_entries.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

// What QSettings cannot read in place of the preferences file (a FIFO it would wait on
// for ever, a dangling link or one to a FIFO, a folder, a file far past any preferences)
// is moved aside unopened, and settings go on in a fresh file; what a link points to is
// never touched.
TEST(Preferences, AnUnreadableFileIsSetAsideAndAFreshOneStarted) {
    testing::TempHome home;
    const QString file = paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain));
    const QByteArray name = QFile::encodeName(file);
    const QString aside = QFileInfo(file).absolutePath() + QStringLiteral("/app.quillmoor.unreadable.conf");
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.conf");
    const QByteArray fifo = QFile::encodeName(home.path() + QStringLiteral("/fifo"));
    QList<testing::OddEntry> cases;
    for (const testing::OddEntry& entry : testing::oddEntries(file, elsewhere)) {
        if (QByteArray(entry.kind) != "link")  // a link to the user's own file is followed
            cases += entry;
    }
    cases += QList<testing::OddEntry>{
        {"dangling link", [&] { return ::symlink("/nonexistent/app.quillmoor.conf", name.constData()); }, S_IFLNK},
        {"link to a fifo",
         [&] { return ::mkfifo(fifo.constData(), 0600) == 0 ? ::symlink(fifo.constData(), name.constData()) : -1; },
         S_IFLNK},
        {"oversized", [&] { return ::truncate(name.constData(), 64 * 1024 * 1024 + 1); }, S_IFREG},
        {"broken", [&] { return QFile(elsewhere).copy(file) ? ::truncate(name.constData(), 5) : -1; }, S_IFREG},  // "[Gene"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
        ::unlink(fifo.constData());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile other(elsewhere);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("[General]\ndemoMode=true\n");
            other.close();
            if (QByteArray(c.kind) == "oversized") {
                ASSERT_TRUE(QFile(elsewhere).copy(file));  // the start of a readable file
            }
        }
        ASSERT_EQ(c.make(), 0);
        {
            const testing::HangGuard guard("opening the preferences");
            Preferences defaults;
            EXPECT_FALSE(defaults.contains(QStringLiteral("demoMode")));
            defaults.setValue(QStringLiteral("demoMode"), false);
            EXPECT_TRUE(defaults.sync());
        }
        struct stat info {};
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(Preferences().boolean(QStringLiteral("demoMode")), false);
        struct stat set {};
        ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &set), 0);
        EXPECT_EQ(set.st_mode & S_IFMT, c.type);
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("[General]\ndemoMode=true\n"));
    }
}

QByteArray preferencesBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A dotfiles manager keeps the preferences file (or its whole folder) as a link to a
// file of the user's: it is read, and written through with the link kept and the mode
// of what it leads to left alone.
TEST(Preferences, TheUsersOwnLinkIsReadAndWrittenThrough) {
    const struct {
        const char* kind;
        bool linkFolder;
    } cases[] = {{"file link", false}, {"folder link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::TempHome home;
        const QString file = paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain));
        const QString folder = QFileInfo(file).absolutePath();
        const QString dotfiles = home.path() + QStringLiteral("/dotfiles");
        ASSERT_TRUE(QDir().mkpath(dotfiles));
        const QString kept = dotfiles + u'/' + QFileInfo(file).fileName();
        {
            QFile target(kept);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write("[General]\ndemoMode=true\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0644), 0);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
        const QString link = c.linkFolder ? folder : file;
        if (!c.linkFolder)
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(c.linkFolder ? dotfiles : kept, link));
        {
            const testing::HangGuard guard("opening linked preferences");
            Preferences prefs;
            EXPECT_EQ(prefs.boolean(QStringLiteral("demoMode")), true);
            prefs.setValue(QStringLiteral("shelfCapacity"), 50);
            EXPECT_TRUE(prefs.sync());
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(preferencesBytes(kept), QByteArray("[General]\ndemoMode=true\nshelfCapacity=50\n"));
        if (!c.linkFolder) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0644u);  // no mode changes through a link
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("unreadable")),
                  QStringList());
        EXPECT_EQ(Preferences().number(QStringLiteral("shelfCapacity")), 50);
    }
}

// QSettings reads every good key of a damaged file (junk after the keys, a stray line of
// text): those keys stay in use, and a byte-exact copy of the damaged file is kept aside,
// with a log line, before the first write replaces it.
TEST(Preferences, ADamagedFileKeepsItsReadableKeysAndACopyAside) {
    QByteArray junk(5 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    const struct {
        const char* kind;
        QByteArray bytes;
    } cases[] = {
        {"junk after the keys", QByteArray("[General]\ndemoMode=true\nshelfCapacity=50\n") + junk},
        {"a stray line", QByteArray("[General]\ndemoMode=true\nstray line of text\nshelfCapacity=50\n")},
    };
    static QStringList logged;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::TempHome home;
        const QString file = paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain));
        const QString aside = QFileInfo(file).absolutePath() + QStringLiteral("/app.quillmoor.unreadable.conf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(c.bytes);
        }
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
        {
            Preferences prefs;
            EXPECT_EQ(prefs.boolean(QStringLiteral("demoMode")), true);
            EXPECT_EQ(prefs.number(QStringLiteral("shelfCapacity")), 50);
            EXPECT_FALSE(QFileInfo::exists(aside));  // nothing is moved before a write
            prefs.setValue(QStringLiteral("launchAtLogin"), true);
            EXPECT_TRUE(prefs.sync());
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(preferencesBytes(aside) == c.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(logged.filter(aside).size(), 1) << logged.join(u'\n').toStdString();

        Preferences again;
        EXPECT_EQ(again.boolean(QStringLiteral("demoMode")), true);
        EXPECT_EQ(again.number(QStringLiteral("shelfCapacity")), 50);
        EXPECT_EQ(again.boolean(QStringLiteral("launchAtLogin")), true);
        again.setValue(QStringLiteral("demoMode"), false);
        EXPECT_TRUE(again.sync());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath() +
                                       QStringLiteral("/app.quillmoor.unreadable-2.conf")));
    }
}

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

QByteArray hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return QByteArray(host);
}

// A lock file left by a kill (empty, unreadable or naming a process that is gone) would
// make QSettings wait until it is 30 s old; a lock that may still be held stays.
TEST(Preferences, AnAbandonedLockFileIsRemovedBeforeItCanDelayAWrite) {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const struct {
        const char* label;
        QByteArray contents;
        bool removed;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"unreadable", QByteArray("\x01\x02 not a lock\n"), true},
        {"owner gone", "2147483000\nQuillmoor\n" + hostName() + '\n', true},
        {"owner alive", self + "\nQuillmoor\n" + hostName() + '\n', false},
        {"another machine", "2147483000\nQuillmoor\nsome-other-host.invalid\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempHome home;
        const QString file = paths::preferencesFile(QStringLiteral("test.domain"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile lock(file + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(c.contents);
        lock.close();

        Preferences prefs(QStringLiteral("test.domain"));
        EXPECT_EQ(QFileInfo::exists(lock.fileName()), !c.removed);
        if (c.removed) {
            prefs.setValue(QStringLiteral("demoMode"), true);
            EXPECT_TRUE(prefs.sync());
            EXPECT_EQ(Preferences(QStringLiteral("test.domain")).boolean(QStringLiteral("demoMode")), true);
        }
    }
}

TEST(Preferences, ALockHeldByALiveWriterIsLeftAlone) {
    testing::TempHome home;
    const QString file = paths::preferencesFile(QStringLiteral("test.domain"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QLockFile held(file + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock());
    // Even emptied, the file is still held: its owner is writing.
    ASSERT_TRUE(QFile(file + QStringLiteral(".lock")).resize(0));
    Preferences prefs(QStringLiteral("test.domain"));
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".lock")));
    held.unlock();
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
