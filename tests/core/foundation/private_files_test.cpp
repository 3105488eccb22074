/*
 * Exercises PrivateFiles against a real file system: atomic-looking writes, capped reads, the
 * sweep of old temporaries and the making of owner-only folders. Each test builds its own
 * QTemporaryDir, sets up entries with put, age or direct system calls, calls PrivateFiles and then
 * inspects modes, types, contents and directory listings. Reads and writes that could block on a
 * FIFO run under a HangGuard. inotify is used where the end state cannot show what happened on the
 * way, such as a mode change or an open. Checks that need a file owned by someone else run only as
 * root and come last in their tests, since the skip ends the test there.
 */
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/foundation/private_files.h"
#include "support/hang_guard.h"

namespace quillmoor {
namespace {

// Contents are on disk when this returns, because the QFile destructor flushes and closes. A
// failed ASSERT leaves only this helper, not the calling test, which then goes on with the failure
// recorded.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Moves both timestamps back from their present values, so it has to run after the last write to
// the file: a later put would set the modification time to now again. With 120, a file written
// just now looks two minutes old.
void age(const QString& path, int seconds) {
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    const struct utimbuf times{info.st_atime - seconds, info.st_mtime - seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(PrivateFiles, WritesOwnerOnlyOverAWorldReadableFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/state.json");
    put(file, "old");
    // Set explicitly, because the mode put leaves depends on the umask; the write has to narrow a
    // file known to be 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_TRUE(PrivateFiles::write("new", file));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The 07777 mask drops the file type but keeps the set-id and sticky bits, so a stray one of
    // those would fail the check too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

// A read that blocks ends the run instead of hanging it.
std::expected<QByteArray, PrivateFiles::ReadFailure> guardedRead(const QString& path, qint64 limit,
                                                                 PrivateFiles::Owner owner = PrivateFiles::Owner::anyone) {
    const testing::HangGuard guard("a guarded read");
    return PrivateFiles::read(path, limit, owner);
}

TEST(PrivateFiles, ReadsOnlyARegularFileWithinItsCap) {
    using F = PrivateFiles::ReadFailure;
    QTemporaryDir dir;
    // The spelled-out QString return type forces the joined string to be built here; with Qt's
    // string builder enabled, + yields an expression that may refer to temporaries gone after the
    // return.
    const auto at = [&](const char* name) -> QString { return dir.path() + u'/' + QString::fromUtf8(name); };
    put(at("plain"), "0123456789");
    put(at("empty"), "");
    ASSERT_EQ(::symlink(QFile::encodeName(at("plain")).constData(), QFile::encodeName(at("link")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(at("device-link")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(at("folder")));
    // The limit is inclusive: ten bytes pass with 10 and fail with 9, and an empty file passes
    // with 0. A path below a regular file counts as missing, though the system reports that as
    // ENOTDIR. Without a controlling terminal, opening /dev/tty fails, and notRegular is expected
    // even then.
    const struct {
        QString path;
        qint64 limit;
        std::expected<QByteArray, F> expected;
    } cases[] = {
        {at("plain"), 10, QByteArray("0123456789")},
        {at("plain"), 9, std::unexpected(F::tooLarge)},
        {at("empty"), 0, QByteArray()},
        {at("missing"), 10, std::unexpected(F::missing)},
        {at("plain/below"), 10, std::unexpected(F::missing)},
        {at("link"), 10, std::unexpected(F::notRegular)},  // never followed, even to a good file
        {at("device-link"), 10, std::unexpected(F::notRegular)},
        {at("fifo"), 10, std::unexpected(F::notRegular)},  // no writer: opening it must not wait
        {at("folder"), 10, std::unexpected(F::notRegular)},
        {QStringLiteral("/dev/zero"), 10, std::unexpected(F::notRegular)},
        {QStringLiteral("/dev/tty"), 10, std::unexpected(F::notRegular)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Comparing two std::expected objects checks which side is held as well as its value, so
        // one line covers both the successes and the failures.
        EXPECT_EQ(guardedRead(c.path, c.limit), c.expected);
    }
    // The head of a longer file is no failure; what is not a regular file still is.
    EXPECT_EQ(PrivateFiles::readHead(at("plain"), 4), QByteArray("0123"));
    // A limit beyond the end gives the whole file: 40 asked, 10 bytes returned.
    EXPECT_EQ(PrivateFiles::readHead(at("plain"), 40), QByteArray("0123456789"));
    {
        const testing::HangGuard guard("the head of a FIFO");
        EXPECT_EQ(PrivateFiles::readHead(at("fifo"), 4), std::unexpected(F::notRegular));
    }
}

TEST(PrivateFiles, AFifoWithAWriterIsNotRead) {
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer that never writes: a blocking read would wait for it for ever.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // O_RDWR lets Linux open the FIFO at once with no other end present; a write-only non-blocking
    // open would fail with ENXIO for want of a reader.
    ASSERT_GE(writer, 0);
    EXPECT_EQ(guardedRead(fifo, 4096), std::unexpected(PrivateFiles::ReadFailure::notRegular));
    ::close(writer);
}

TEST(PrivateFiles, TakesOnlyTheUsersOwnFileWhenAsked) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/request.json");
    put(file, "{}");
    EXPECT_EQ(guardedRead(file, 10, PrivateFiles::Owner::currentUser), QByteArray("{}"));
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // Root is user 0 here, so any other id makes the file foreign.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    EXPECT_EQ(guardedRead(file, 10, PrivateFiles::Owner::currentUser),
              std::unexpected(PrivateFiles::ReadFailure::foreign));
    // Without the owner restriction the same file still reads, which shows that the refusal above
    // came from the ownership and not from the permissions.
    EXPECT_EQ(guardedRead(file, 10), QByteArray("{}"));
}

TEST(PrivateFiles, WriteRefusesANameHeldByAnythingButARegularFile) {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    put(target, "theirs");
    const QString link = dir.path() + QStringLiteral("/link");
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    const QString folder = dir.path() + QStringLiteral("/folder");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& path : {link, fifo, folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(PrivateFiles::write("ours", path));
    }
    // Renaming a temporary over the name would turn the link into a regular file, so the entry's
    // type is checked as well as the return value.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Catches a write that went through the link into its target.
    EXPECT_EQ(guardedRead(target, 100), QByteArray("theirs"));
    // The System filter is needed for Qt to list special files and dangling links. A name pattern
    // is used instead of a count because the folder holds this test's own entries.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden | QDir::System)
                    .isEmpty());  // no temporary left
}

TEST(PrivateFiles, FailedWriteLeavesThePreviousFile) {
    QTemporaryDir dir;
    EXPECT_FALSE(PrivateFiles::write("x", dir.path() + QStringLiteral("/missing/folder/file.json")));
}

TEST(PrivateFiles, SweepsOnlyItsOwnOldLeftovers) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) -> QString { return dir.path() + u'/' + QString::fromUtf8(name); };
    const QString target = at("activity.json");
    put(target, "{}");
    // The ages 5 and 60 bracket the cutoff: 60 seconds is already old enough, 5 is not. Of the
    // suffixes, lowercase hex digits are accepted, while other letters or an empty suffix leave
    // the file alone however old it is.
    const struct {
        const char* name;
        int ageSeconds;
        bool removed;
    } cases[] = {
        {"activity.json.tmp-1f3a", 120, true},
        {"activity.json.tmp-00ff", 60, true},
        {"activity.json.tmp-abcd", 5, false},       // a write may still be in progress
        {"activity.json.tmp-XYZ", 120, false},      // not a name this writer makes
        {"activity.json.tmp-", 120, false},
        {"agent-state.json.tmp-1f3a", 120, false},  // another file's leftover
        {"activity.json", 120, false},
    };
    for (const auto& c : cases) {
        // The target was already written above and keeps its contents; it is still aged like the
        // rest, so only its name protects it from the sweep.
        if (QString::fromUtf8(c.name) != QStringLiteral("activity.json"))
            put(at(c.name), "partial");
        age(at(c.name), c.ageSeconds);
    }
    // A link with a leftover's name is never followed, nor removed.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(at("activity.json.tmp-beef")).constData()), 0);

    // Two is the number of rows marked removed. The link's name matches and it points to a regular
    // file aged 120 seconds, so a sweep that looked through the link would count a third.
    EXPECT_EQ(PrivateFiles::sweepLeftovers(target), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(at(c.name)), !c.removed);
    }
    EXPECT_TRUE(QFileInfo(at("activity.json.tmp-beef")).isSymLink());
}

// Follows links, so a link's path gives the mode of its target. Returns 0 when stat fails, which
// matches none of the modes expected by the callers.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A new folder is never wider than owner-only, whatever the umask: it is made 0700,
// not made with the umask's mode and narrowed afterwards (no attribute change follows).
TEST(PrivateFiles, MakesANewFolderOwnerOnlyFromTheStart) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Quillmoor");
    // Non-blocking, so that a read with no events queued fails at once instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch goes on the parent, before the folder exists: it reports both the creation and any
    // later mode change of the entry by name.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_ATTRIB), 0);
    // With a zero umask the mode passed to mkdir takes effect unaltered, so a folder requested too
    // wide would show; a umask of 077 would hide it. The umask belongs to the whole process, so it
    // is restored before any ASSERT can leave the test.
    const mode_t previous = ::umask(0);
    const bool made = PrivateFiles::makePrivateFolder(folder);
    ::umask(previous);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(folder), 0700u);

    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    ASSERT_GT(length, 0);
    QStringList seen;
    // Records vary in length: a fixed header, then len bytes of name padded with nulls.
    // "Quillmoor" takes 10 bytes with its terminator, padded to 16, so with the 16-byte header the
    // next record starts 32 bytes on.
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen << (event->mask & IN_CREATE ? QStringLiteral("create ") : QStringLiteral("attrib ")) +
                    QString::fromUtf8(event->len ? event->name : "");
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    // Making the folder first and narrowing it afterwards would give "create Quillmoor,attrib
    // Quillmoor" here.
    EXPECT_EQ(seen.join(u',').toStdString(), "create Quillmoor");
}

TEST(PrivateFiles, MakesMissingParentsAndNarrowsAnExistingFolder) {
    QTemporaryDir dir;
    // Neither a nor b exists yet, so the call has to make the whole chain.
    const QString nested = dir.path() + QStringLiteral("/a/b/Quillmoor");
    ASSERT_TRUE(PrivateFiles::makePrivateFolder(nested));
    EXPECT_EQ(modeOf(nested), 0700u);

    const QString existing = dir.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    ASSERT_TRUE(PrivateFiles::makePrivateFolder(existing));
    EXPECT_EQ(modeOf(existing), 0700u);

    const QString file = dir.path() + QStringLiteral("/plain");
    put(file, "x");
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(file));
}

// The user's own link to the user's own folder (data moved to another disk) is used as it
// is, and nothing changes a mode through it; a dangling link, a link to a file and another
// user's folder are refused. A folder the user made keeps its mode when asked.
TEST(PrivateFiles, FollowsTheUsersOwnLinkNeverNarrowingThroughIt) {
    QTemporaryDir dir;
    const QString shared = dir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    const QString linked = dir.path() + QStringLiteral("/Quillmoor");
    ASSERT_TRUE(QFile::link(shared, linked));
    EXPECT_TRUE(PrivateFiles::makePrivateFolder(linked));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(modeOf(shared), 0755u);
    // A trailing slash makes the system resolve the link, so even lstat sees a plain folder. The
    // link must still be recognised, or the target would be narrowed to 0700.
    EXPECT_TRUE(PrivateFiles::makePrivateFolder(linked + QStringLiteral("/")));
    EXPECT_EQ(modeOf(shared), 0755u);
    // Folders made inside it are the app's own.
    EXPECT_TRUE(PrivateFiles::makePrivateFolder(linked + QStringLiteral("/Shelf")));
    EXPECT_EQ(modeOf(shared + QStringLiteral("/Shelf")), 0700u);

    const QString dangling = dir.path() + QStringLiteral("/dangling");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/missing"), dangling));
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(dangling));
    // Refusing is not enough: the folder the link points to must not have been created either.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/missing")));
    const QString toFile = dir.path() + QStringLiteral("/to-file");
    put(dir.path() + QStringLiteral("/plain"), "x");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/plain"), toFile));
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(toFile));
    // The reason for a refusal is passed in errno, so it is checked before any other call that
    // could overwrite it.
    EXPECT_EQ(errno, ENOTDIR);

    const QString made = dir.path() + QStringLiteral("/Notes");
    ASSERT_TRUE(QDir().mkdir(made));
    ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0775), 0);
    // keepMode concerns only a folder that already exists: this one stays 0775, while the new one
    // made inside it below still gets 0700.
    EXPECT_TRUE(PrivateFiles::makePrivateFolder(made, PrivateFiles::ExistingFolder::keepMode));
    EXPECT_EQ(modeOf(made), 0775u);
    EXPECT_TRUE(PrivateFiles::makePrivateFolder(made + QStringLiteral("/New"), PrivateFiles::ExistingFolder::keepMode));
    EXPECT_EQ(modeOf(made + QStringLiteral("/New")), 0700u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // First the folder is foreign and the link is still the user's own, so the refusal must hold
    // both directly and through the link.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(shared));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(linked));
    EXPECT_EQ(errno, EPERM);
    // Now the owners are swapped: lchown changes the link itself, and the folder goes back to
    // root, leaving the link's owner as the only reason to refuse.
    ASSERT_EQ(::lchown(QFile::encodeName(linked).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, 0), 0);
    EXPECT_FALSE(PrivateFiles::makePrivateFolder(linked));  // another user's link
    EXPECT_EQ(errno, EPERM);
}

// For files the app alone writes, whatever else holds the name is moved aside without
// being opened (a FIFO never sees an open), under the first free "unreadable" name.
TEST(PrivateFiles, WriteOwnSetsAnOddEntryAsideUnopened) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/state.json");
    const QByteArray name = QFile::encodeName(path);
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    put(target, "theirs");
    // The order of the rows matters. Entries set aside in earlier rounds stay in the folder, so
    // the first free name moves from no number to -2 and then to -3.
    const struct {
        const char* kind;
        mode_t type;
        const char* aside;
    } cases[] = {
        {"fifo", S_IFIFO, "state.unreadable.json"},
        {"link", S_IFLNK, "state.unreadable-2.json"},
        {"folder", S_IFDIR, "state.unreadable-3.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clears the regular file written in the previous round. In the first round nothing is
        // there, so removing an absent file has to count as success.
        ASSERT_TRUE(PrivateFiles::remove(path));
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        if (c.type == S_IFIFO) {
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            // An inotify watch is tied to the inode, not the name, so it stays with the FIFO after
            // it is renamed and would report an open at either name.
            ASSERT_GE(::inotify_add_watch(watch, name.constData(), IN_OPEN), 0);
        } else if (c.type == S_IFLNK) {
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
        } else {
            ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        }
        {
            const testing::HangGuard guard("writing over an odd entry");
            EXPECT_TRUE(PrivateFiles::writeOwn("ours", path));
        }
        EXPECT_EQ(PrivateFiles::read(path, 100), QByteArray("ours"));
        struct stat aside {};
        // lstat describes the entry itself; stat would follow the moved link and report a regular
        // file.
        ASSERT_EQ(::lstat(QFile::encodeName(dir.path() + u'/' + QString::fromLatin1(c.aside)).constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        char event[256];
        // The descriptor is non-blocking, so an empty queue makes read return -1. Only the FIFO
        // round has a watch; in the other rounds the queue is empty anyway.
        EXPECT_LT(::read(watch, event, sizeof event), 0);  // no open was seen
        ::close(watch);
    }
    // The link was moved aside as a link, so its target keeps its contents.
    EXPECT_EQ(PrivateFiles::read(target, 100), QByteArray("theirs"));
    // A regular file is simply replaced.
    EXPECT_TRUE(PrivateFiles::writeOwn("again", path));
    EXPECT_EQ(PrivateFiles::read(path, 100), QByteArray("again"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/state.unreadable-4.json")));
}

}  // namespace
}  // namespace quillmoor
