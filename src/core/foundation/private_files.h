#pragma once

// Reading and writing files in folders the user's programs (and so anyone acting as the
// user) can change. A read never follows a link, never waits on a FIFO or device and
// never takes more than its cap; a write is owner-only from the first byte: created
// 0600 under a temporary name, synced, then renamed over the target.

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::PrivateFiles {

// Why a read gave no bytes.
enum class ReadFailure : quint8 {
    missing,     // nothing at the path (or a folder on the way is missing)
    notRegular,  // a link, FIFO, device, socket or folder
    foreign,     // another user's file, where only the user's own is taken
    tooLarge,    // longer than the cap, before or while reading
    unreadable,  // no permission or a read error
};

enum class Owner : quint8 { anyone, currentUser };

// The whole file at `path`, at most `limit` bytes: opened with O_NOFOLLOW | O_NONBLOCK,
// checked as a regular file (and its owner, when asked) on the open handle, and read to
// one byte past the cap so a file that grows meanwhile is still refused.
std::expected<QByteArray, ReadFailure> read(const QString& path, qint64 limit, Owner owner = Owner::anyone);
// The first `count` bytes (fewer when the file is shorter), opened and checked as read()
// does; a longer file is no failure.
std::expected<QByteArray, ReadFailure> readHead(const QString& path, qint64 count);

// For the user's own places (the preferences file), which may be a link the user made: as
// read(), but a link owned by the user is followed when it leads to a regular file the
// user owns (opened non-blocking, checked on the handle, within the cap). Any other link
// (dangling, to a FIFO, device or folder, or another user's) is notRegular or foreign.
std::expected<QByteArray, ReadFailure> readUserFile(const QString& path, qint64 limit);

// Writes `bytes` to `path` atomically with mode 0600. False when any step failed, or
// when something other than a regular file (a link, FIFO, device, folder) holds the
// name; the previous file (if any) is then left as it was and no temporary file remains.
bool write(const QByteArray& bytes, const QString& path);
// The same through a temporary name the caller chose (a peer may know it), created
// afresh: an existing file of that name makes the write fail.
bool write(const QByteArray& bytes, const QString& path, const QString& temporaryPath);

// As write(), with the new file given `mode` (the mode of a file of the user's that a link
// leads to stays as the user set it).
bool writeWithMode(const QByteArray& bytes, const QString& path, unsigned mode);

// Removes the name `path` without following a link. False when it could not be
// removed (a missing file counts as removed).
bool remove(const QString& path);

// Removes what interrupted writes to `path` left behind: regular files named
// "<name>.tmp-<hex>" beside it that were last changed at least `minimumAge` seconds ago
// (younger ones may belong to a write in progress). Returns how many were removed.
int sweepLeftovers(const QString& path, double minimumAge = 60);

enum class ExistingFolder : quint8 {
    makeOwnerOnly,  // the app's own folder: an existing one is brought to 0700
    keepMode,       // a folder the user may have made (and shared): never narrowed
};

// Creates `path` and its missing parents; the folder itself is created with mode 0700
// (never wider, not even for a moment), and an existing one is set to 0700 (unless
// `existing` says keepMode) through a handle opened without following a link. A link at
// `path` that the user owns and that leads to a folder the user owns (data moved to
// another disk, a dotfiles manager's link) is used as it is, unless `links` says refuse:
// nothing changes its mode through a link. Another user's link or folder, or a link to no folder, is refused,
// with a log line and errno EPERM or ENOTDIR.
enum class FolderLink : quint8 {
    followOwn,  // the user's own link to the user's own folder is used as it is
    refuse,     // a link at the path is refused (errno ELOOP)
};

bool makePrivateFolder(const QString& path, ExistingFolder existing = ExistingFolder::makeOwnerOnly,
                       FolderLink links = FolderLink::followOwn);

// Moves whatever holds the name `path` aside, without opening it, to the first free
// "<base>.unreadable<ext>" name ("<base>.unreadable-2<ext>", "-3", ... after it) and
// returns that name; none when nothing moved (errno set).
std::optional<QString> setAside(const QString& path);

// For files the app alone writes: write() after setting aside anything but a regular
// file (a link, FIFO, device, folder) that holds the name, so an odd entry never
// blocks the file for good and nothing is written through it. `setAsideAs`, when
// given, gets the name such an entry was moved to.
bool writeOwn(const QByteArray& bytes, const QString& path, std::optional<QString>* setAsideAs = nullptr);

// Keeps a byte-exact copy of `bytes` (what was read from `path`) beside it, owner-only,
// under the first free "<base>.unreadable<ext>" name, never replacing a file there.
// Returns that name; none when nothing could be written.
std::optional<QString> keepCopyAside(const QByteArray& bytes, const QString& path);

// For logs the app alone writes: appends `bytes` to `path`, creating it 0600. An odd
// entry (a link, FIFO, device, folder) at the name is set aside unopened first, and the
// file is opened without following a link and without waiting.
bool appendOwn(const QByteArray& bytes, const QString& path);

// Moves `from` to `to` only when nothing holds the name `to`: an existing file there is
// never replaced (errno EEXIST). Falls back to link and unlink on file systems without
// the no-replace rename. False, with errno set, when nothing moved.
bool moveWithoutReplacing(const QString& from, const QString& to);

// Why a write into `folder` (and over `file` in it, when given) fails, as far as the
// file system tells without writing: checked with the effective user's rights.
enum class WriteBlock : quint8 {
    none,        // nothing found in the way
    full,        // no space left on the folder's file system
    readOnly,    // a read-only mount, or a file or folder marked immutable
    otherOwner,  // the file or folder belongs to another user (an earlier run as root)
    denied,      // the user's own, without write permission
    missing,     // the folder is not there
};
struct WriteCheck {
    WriteBlock block = WriteBlock::none;
    QString owner;  // the other user's name (or number), for otherOwner
    QString path;   // what is in the way: the folder or the file
    bool operator==(const WriteCheck&) const = default;
};
WriteCheck whyUnwritable(const QString& folder, const QString& file = {});

}  // namespace quillmoor::PrivateFiles
