#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>

#include "core/foundation/kept_files.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/odd_entries.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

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
            defaults.setValue("demoMode", false);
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
        if (!c.linkFolder) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        ASSERT_TRUE(QFile::link(c.linkFolder ? dotfiles : kept, link));
        {
            const testing::HangGuard guard("opening linked preferences");
            Preferences prefs;
            EXPECT_EQ(prefs.boolean(QStringLiteral("demoMode")), true);
            prefs.setValue("soundVolume", 50);
            EXPECT_TRUE(prefs.sync());
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(preferencesBytes(kept), QByteArray("[General]\ndemoMode=true\nsoundVolume=50\n"));
        if (!c.linkFolder) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0644u);  // no mode changes through a link
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("unreadable")),
                  QStringList());
        EXPECT_EQ(Preferences().number(QStringLiteral("soundVolume")), 50);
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
        {"junk after the keys", QByteArray("[General]\ndemoMode=true\nsoundVolume=50\n") + junk},
        {"a stray line", QByteArray("[General]\ndemoMode=true\nstray line of text\nsoundVolume=50\n")},
        {"junk sections and keys",
         QByteArray("[General]\ndemoMode=true\nsoundVolume=50\n[%00%3C%UFFFD]\nk=1\n[General]\nx=2\n") + junk},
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
            EXPECT_EQ(prefs.number(QStringLiteral("soundVolume")), 50);
            EXPECT_FALSE(QFileInfo::exists(aside));  // nothing is moved before a write
            prefs.setValue("welcomeCompleted", true);
            EXPECT_TRUE(prefs.sync());
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(preferencesBytes(aside) == c.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(logged.filter(aside).size(), 1) << logged.join(u'\n').toStdString();

        // The rewritten file holds the keys the app knows and nothing the damage made.
        QStringList rewritten = QSettings(file, QSettings::IniFormat).allKeys();
        rewritten.sort();
        EXPECT_EQ(rewritten, (QStringList{u"demoMode"_s, u"soundVolume"_s, u"welcomeCompleted"_s}));
        EXPECT_LT(QFileInfo(file).size(), 100);

        Preferences again;
        EXPECT_EQ(again.boolean(QStringLiteral("demoMode")), true);
        EXPECT_EQ(again.number(QStringLiteral("soundVolume")), 50);
        EXPECT_EQ(again.boolean(QStringLiteral("welcomeCompleted")), true);
        again.setValue("demoMode", false);
        EXPECT_TRUE(again.sync());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath() +
                                       QStringLiteral("/app.quillmoor.unreadable-2.conf")));
    }
}

// What the log says about the preferences while a test runs.
QStringList& preferencesLog() {
    static QStringList lines;
    return lines;
}

class PreferencesLog {
public:
    PreferencesLog() {
        preferencesLog().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { preferencesLog() << message; });
    }
    ~PreferencesLog() { qInstallMessageHandler(m_previous); }
    qsizetype count(const QString& part) const { return preferencesLog().filter(part).size(); }
    QString all() const { return preferencesLog().join(u'\n'); }

private:
    QtMessageHandler m_previous;
};

const QByteArray kGoodPreferences = "[General]\ndemoMode=true\nsoundTheme=glass\nsoundVolume=0.5\n";

// The preferences' folder and the good file the user had before trouble started.
QString writeGoodPreferences() {
    const QString file = paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile good(file);
    good.open(QIODevice::WriteOnly | QIODevice::Truncate);
    good.write(kGoodPreferences);
    return file;
}

QStringList entriesBeside(const QString& file) {
    return QDir(QFileInfo(file).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Every key the app stores survives the rewrite of a damaged file: the keys the store's
// parts declare far from the others (the approval wait, the machines the hooks went to,
// the Codex hook record, the removal reason, the usage alerts) and a second copy of notes
// that could not be read, as much as the rest.
TEST(Preferences, ADamagedFileKeepsEveryDeclaredKey) {
    testing::TempHome home;
    const QString file = paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QStringList declared;
    for (const std::string_view key : preference_keys::kDeclared)
        declared << QString::fromLatin1(key.data(), qsizetype(key.size()));
    declared << u"quickNotesUnreadable2"_s;
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        QByteArray text = "[General]\n";
        for (const QString& key : std::as_const(declared))
            text += key.toLatin1() + "=kept-" + key.toLatin1() + "\nstray line of text\n";
        damaged.write(text + "junkKey=1\n");
    }
    {
        const PreferencesLog log;
        Preferences prefs;
        prefs.setValue("welcomeCompleted", u"kept-welcomeCompleted"_s);
        EXPECT_TRUE(prefs.sync());
    }
    const QSettings rewritten(file, QSettings::IniFormat);
    QStringList kept = rewritten.allKeys();
    kept.sort();
    declared.sort();
    EXPECT_EQ(kept, declared);
    for (const QString& key : std::as_const(declared))
        EXPECT_EQ(rewritten.value(key).toString(), u"kept-"_s + key) << key.toStdString();
    EXPECT_FALSE(isKnownPreferenceKey(u"quickNotesUnreadable1"_s));
    EXPECT_FALSE(isKnownPreferenceKey(u"quickNotesUnreadable02"_s));
    EXPECT_FALSE(isKnownPreferenceKey(u"quickNotesUnreadablex"_s));
    EXPECT_FALSE(PreferenceKey::declared(u"junkKey"_s).has_value());
    EXPECT_EQ(PreferenceKey::declared(u"approvalWaitSeconds"_s), PreferenceKey("approvalWaitSeconds"));
}

// Something put in place of the preferences file while the app runs (a FIFO, a dangling
// link, a folder) is set aside unopened at the next save, a fresh file holds every
// setting, and the user is told where the odd entry went.
TEST(Preferences, AnOddEntryPutInPlaceOfTheFileWhileRunningIsSetAside) {
    for (const char* kind : {"fifo", "dangling link", "folder"}) {
        SCOPED_TRACE(kind);
        testing::TempHome home;
        KeptFiles::reset();
        const QString file = writeGoodPreferences();
        const QString aside = QFileInfo(file).absolutePath() + u"/app.quillmoor.unreadable.conf"_s;
        const QByteArray name = QFile::encodeName(file);
        {
            const testing::HangGuard guard("saving over an odd entry");
            Preferences prefs;
            ASSERT_EQ(prefs.boolean(u"demoMode"_s), true);
            ASSERT_EQ(::unlink(name.constData()), 0);
            if (kind == std::string_view("fifo"))
                ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            else if (kind == std::string_view("folder"))
                ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
            else
                ASSERT_EQ(::symlink("nowhere.conf", name.constData()), 0);
            prefs.setValue("soundTheme", u"chime"_s);
            EXPECT_TRUE(prefs.sync());
            EXPECT_FALSE(Preferences::problem().has_value());
        }
        struct stat info {};
        ASSERT_EQ(::lstat(name.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        const QSettings saved(file, QSettings::IniFormat);
        EXPECT_EQ(saved.value(u"soundTheme"_s).toString(), u"chime"_s);
        EXPECT_EQ(saved.value(u"demoMode"_s).toString(), u"true"_s);
        ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        const QList<KeptFiles::SetAside> told = KeptFiles::setAside();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0], (KeptFiles::SetAside{file, aside}));
    }
    KeptFiles::reset();
}

// With the disk full, a change cannot be saved: the good file stays byte for byte, nothing
// is set aside (not even by another part of the app opening the preferences meanwhile,
// which sees the unsaved changes), the user hears of it once, and the first change once
// there is room saves everything. A disk with one block left used to end the file at 0
// bytes: QSettings' lock file took the block, and Qt lost the error of its last flush and
// put the empty file in place.
TEST(Preferences, AFullDiskKeepsTheFileAndTheChangesUntilThereIsRoom) {
    testing::TempHome home;
    testing::SmallDisk disk(home.path() + u"/.config"_s, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    const QString file = writeGoodPreferences();
    const PreferencesLog log;
    int told = 0;
    Preferences::setProblemObserver([&told] { ++told; });
    const QByteArray actions(6000, 'a');  // two blocks, where one is left
    {
        Preferences prefs;
        disk.fill(4096);
        prefs.remove(u"soundVolume"_s);
        prefs.setData("customActions", actions);
        EXPECT_FALSE(prefs.sync());
        EXPECT_EQ(preferencesBytes(file), kGoodPreferences);
        const auto problem = Preferences::problem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->file, file);
        EXPECT_FALSE(problem->unread);
        EXPECT_EQ(problem->why.block, PrivateFiles::WriteBlock::full);

        // Another part of the app opens the preferences meanwhile.
        Preferences other;
        EXPECT_EQ(other.boolean(u"demoMode"_s), true);
        EXPECT_FALSE(other.contains(u"soundVolume"_s));
        EXPECT_EQ(other.data(u"customActions"_s), actions);
        other.setValue("musicEnabled", true);
        EXPECT_FALSE(other.sync());
        prefs.setValue("soundTheme", u"chime"_s);
        EXPECT_FALSE(prefs.sync());
        EXPECT_EQ(other.string(u"soundTheme"_s), u"chime"_s);
        EXPECT_EQ(preferencesBytes(file), kGoodPreferences);
        EXPECT_EQ(entriesBeside(file), QStringList{u"app.quillmoor.conf"_s}) << log.all().toStdString();
        EXPECT_EQ(log.count(u"could not be saved"_s), 1) << log.all().toStdString();
        EXPECT_EQ(told, 1);

        disk.drain();
        prefs.setValue("soundEnabled", false);
        EXPECT_TRUE(prefs.sync());
        EXPECT_FALSE(Preferences::problem().has_value());
        EXPECT_EQ(told, 2);
    }
    Preferences::setProblemObserver(nullptr);
    Preferences again;
    EXPECT_EQ(again.boolean(u"demoMode"_s), true);
    EXPECT_EQ(again.string(u"soundTheme"_s), u"chime"_s);
    EXPECT_FALSE(again.contains(u"soundVolume"_s));
    EXPECT_EQ(again.data(u"customActions"_s), actions);
    EXPECT_EQ(again.boolean(u"musicEnabled"_s), true);
    EXPECT_EQ(again.boolean(u"soundEnabled"_s), false);
    EXPECT_EQ(entriesBeside(file), QStringList{u"app.quillmoor.conf"_s});
}

// The new text is made beside the file it replaces: a full temporary folder, with room
// where the preferences are, saves every change.
TEST(Preferences, AFullTemporaryFolderDoesNotStopASave) {
    testing::TempHome home;
    testing::SmallDisk scratch(home.path() + u"/tmp"_s, 64 * 1024);
    if (!scratch.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    scratch.fill();
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(home.path() + u"/tmp"_s));
    const auto restore = qScopeGuard([&] {
        if (previous.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    });
    ASSERT_EQ(QDir::tempPath(), home.path() + u"/tmp"_s);
    const QString file = writeGoodPreferences();
    {
        Preferences prefs;
        prefs.setValue("soundTheme", u"chime"_s);
        EXPECT_TRUE(prefs.sync());
        EXPECT_FALSE(Preferences::problem().has_value());
    }
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(u"soundTheme"_s).toString(), u"chime"_s);
    EXPECT_EQ(entriesBeside(file), QStringList{u"app.quillmoor.conf"_s});
}

// A file or folder the user cannot write (a read-only mount, the file an earlier run as
// root left behind, readable but not writable) is kept as it is with the changes in
// memory; once it can be written, the next change saves them all.
TEST(Preferences, AFileThatCannotBeWrittenIsKeptAndTheChangesSavedLater) {
    const struct {
        const char* kind;
        PrivateFiles::WriteBlock block;
    } cases[] = {{"read-only mount", PrivateFiles::WriteBlock::readOnly},
                 {"root's file", PrivateFiles::WriteBlock::otherOwner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::TempHome home;
        const bool readOnly = c.block == PrivateFiles::WriteBlock::readOnly;
        testing::SmallDisk disk(home.path() + u"/.config"_s, 256 * 1024, testing::AsOrdinaryUser::kUser);
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small disk needs root";
        const QString file = writeGoodPreferences();
        testing::AsOrdinaryUser::giveAway(home.path());
        const QByteArray name = QFile::encodeName(file);
        if (!readOnly) {
            ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
            ASSERT_EQ(::chmod(name.constData(), 0644), 0);
        }
        const PreferencesLog log;
        {
            const testing::AsOrdinaryUser user;
            ASSERT_TRUE(user.switched());
            if (readOnly) {
                ASSERT_EQ(::seteuid(0), 0);
                ASSERT_TRUE(disk.setReadOnly(true));
                ASSERT_EQ(::seteuid(testing::AsOrdinaryUser::kUser), 0);
            }
            Preferences prefs;
            EXPECT_EQ(prefs.string(u"soundTheme"_s), u"glass"_s);
            prefs.setValue("soundTheme", u"chime"_s);
            EXPECT_FALSE(prefs.sync());
            prefs.setValue("soundVolume", 0.25);
            EXPECT_FALSE(prefs.sync());
            EXPECT_EQ(preferencesBytes(file), kGoodPreferences);
            EXPECT_EQ(Preferences().string(u"soundTheme"_s), u"chime"_s);
            const auto problem = Preferences::problem();
            ASSERT_TRUE(problem.has_value());
            EXPECT_FALSE(problem->unread);
            EXPECT_EQ(problem->why.block, c.block);
            if (!readOnly) {
                EXPECT_EQ(problem->why.owner, u"root"_s);
            }
            EXPECT_EQ(log.count(u"could not be saved"_s), 1) << log.all().toStdString();

            // The user mends it (as root does for them).
            ASSERT_EQ(::seteuid(0), 0);
            if (readOnly)
                ASSERT_TRUE(disk.setReadOnly(false));
            else
                ASSERT_EQ(::chown(name.constData(), testing::AsOrdinaryUser::kUser, testing::AsOrdinaryUser::kGroup), 0);
            ASSERT_EQ(::seteuid(testing::AsOrdinaryUser::kUser), 0);
            prefs.setValue("musicEnabled", true);
            EXPECT_TRUE(prefs.sync());
            EXPECT_FALSE(Preferences::problem().has_value());
        }
        Preferences again;
        EXPECT_EQ(again.boolean(u"demoMode"_s), true);
        EXPECT_EQ(again.string(u"soundTheme"_s), u"chime"_s);
        EXPECT_EQ(again.number(u"soundVolume"_s), 0.25);
        EXPECT_EQ(again.boolean(u"musicEnabled"_s), true);
        EXPECT_EQ(entriesBeside(file), QStringList{u"app.quillmoor.conf"_s});
    }
}

// The file an earlier run as root left owner-only cannot even be read: it holds the
// user's settings, so it is neither set aside nor written over. The app runs on what it
// is given meanwhile, and once the file is the user's again, the next change takes it
// up with those changes on top; a damaged one keeps its readable keys too, with a copy
// of it aside.
TEST(Preferences, AFileTheUserCannotReadIsLeftAsItIs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the file to root needs root";
    const struct {
        const char* kind;
        QByteArray bytes;
        QStringList beside;
    } cases[] = {
        {"a good file", kGoodPreferences, {u"app.quillmoor.conf"_s}},
        {"a damaged file",
         "[General]\ndemoMode=true\nstray line of text\nsoundTheme=glass\nsoundVolume=0.5\n[%00%3C%UFFFD]\nk=1\n",
         {u"app.quillmoor.conf"_s, u"app.quillmoor.unreadable.conf"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::TempHome home;
        const QString file = writeGoodPreferences();
        {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(c.bytes);
        }
        testing::AsOrdinaryUser::giveAway(home.path());
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(name.constData(), 0600), 0);
        const PreferencesLog log;
        {
            const testing::AsOrdinaryUser user;
            ASSERT_TRUE(user.switched());
            ASSERT_EQ(::chown(name.constData(), 0, 0), -1);  // still root's
            Preferences prefs;
            EXPECT_FALSE(prefs.contains(u"demoMode"_s));
            const auto problem = Preferences::problem();
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(problem->unread);
            EXPECT_EQ(problem->why.block, PrivateFiles::WriteBlock::otherOwner);
            EXPECT_EQ(problem->why.owner, u"root"_s);
            prefs.setValue("soundTheme", u"chime"_s);
            prefs.remove(u"soundVolume"_s);
            EXPECT_FALSE(prefs.sync());
            EXPECT_EQ(prefs.string(u"soundTheme"_s), u"chime"_s);
            EXPECT_EQ(entriesBeside(file), QStringList{u"app.quillmoor.conf"_s});
            EXPECT_EQ(log.count(u"cannot be read"_s), 1) << log.all().toStdString();

            ASSERT_EQ(::seteuid(0), 0);
            ASSERT_EQ(::chown(name.constData(), testing::AsOrdinaryUser::kUser, testing::AsOrdinaryUser::kGroup), 0);
            ASSERT_EQ(::seteuid(testing::AsOrdinaryUser::kUser), 0);
            prefs.setValue("musicEnabled", true);
            EXPECT_TRUE(prefs.sync());
            EXPECT_FALSE(Preferences::problem().has_value());
            EXPECT_EQ(prefs.boolean(u"demoMode"_s), true);
            EXPECT_FALSE(prefs.contains(u"soundVolume"_s));
        }
        ASSERT_EQ(::geteuid(), 0u);
        EXPECT_EQ(preferencesBytes(file).toStdString(), "[General]\ndemoMode=true\nmusicEnabled=true\nsoundTheme=chime\n");
        EXPECT_EQ(entriesBeside(file), c.beside);
        if (c.beside.size() > 1) {
            EXPECT_TRUE(preferencesBytes(QFileInfo(file).absolutePath() + u'/' + c.beside[1]) == c.bytes);
        }
    }
}

TEST(Preferences, KeepTypesAcrossReopeningAndStayOwnerOnly) {
    testing::TempHome home;
    {
        Preferences prefs(QStringLiteral("test.domain"));
        prefs.setData("shortcuts", QByteArray(R"({"bindings":[]})"));
        prefs.setValue("sshDestination", QStringLiteral("my-server"));
        prefs.setValue("demoMode", true);
        prefs.setValue("soundVolume", 4.5);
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
    EXPECT_EQ(again.number(QStringLiteral("soundVolume")), 4.5);
    EXPECT_FALSE(again.contains(QStringLiteral("missing")));
    EXPECT_EQ(again.number(QStringLiteral("missing")), std::nullopt);
    QStringList keys = again.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("demoMode"), QStringLiteral("shortcuts"), QStringLiteral("soundVolume"),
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
            prefs.setValue("demoMode", true);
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

// A launch holds the writes of its first changes until its first frame is out: a held
// change waits for the last release (or a sync, which writes at once), not for the
// event loop's next turn.
TEST(Preferences, AHeldChangeWaitsForTheLastReleaseOrASync) {
    testing::TempHome home;
    Preferences prefs(QStringLiteral("test.domain"));
    const QString file = prefs.fileName();
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    const auto written = [&file](const char* key) {
        return QSettings(file, QSettings::IniFormat).value(QLatin1StringView(key));
    };

    Preferences::releaseFlushes();  // a release without a hold holds nothing back later
    Preferences::holdFlushes();
    Preferences::holdFlushes();
    prefs.setValue("soundEnabled", 1);
    settle();
    EXPECT_FALSE(QFileInfo::exists(file));
    Preferences::releaseFlushes();
    settle();
    EXPECT_FALSE(QFileInfo::exists(file));

    prefs.setValue("musicEnabled", 2);
    ASSERT_TRUE(prefs.sync());
    EXPECT_EQ(written("musicEnabled").toInt(), 2);
    prefs.setValue("soundTheme", 3);
    settle();
    EXPECT_FALSE(written("soundTheme").isValid());

    Preferences::releaseFlushes();
    EXPECT_FALSE(written("soundTheme").isValid());  // queued, not written inside the release
    settle();
    EXPECT_EQ(written("soundTheme").toInt(), 3);
    prefs.setValue("soundVolume", 4);
    settle();
    EXPECT_EQ(written("soundVolume").toInt(), 4);
}

TEST(Preferences, InMemoryStoreWritesNothingAndOverridesShadow) {
    testing::TempHome home;
    Preferences prefs = Preferences::inMemory();
    prefs.setValue("soundVolume", 1);
    prefs.setOverride(QStringLiteral("soundVolume"), 2);
    EXPECT_EQ(prefs.value(QStringLiteral("soundVolume")).toInt(), 2);
    EXPECT_TRUE(prefs.sync());
    EXPECT_TRUE(prefs.fileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(paths::xdgConfigHome() + QStringLiteral("/Quillmoor")));
}

}  // namespace
}  // namespace quillmoor
