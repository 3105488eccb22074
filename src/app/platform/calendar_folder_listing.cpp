/*
 * Takes a cheap stamp of a folder with one lstat, or walks the folder once and returns its
 * smallest .ics names with a count of the rest. Both ways build the stamp through the same helper,
 * so a stored listing's stamp can be compared with a fresh one. Failures before the walk leave the
 * listing's kind as missing.
 */
#include "app/platform/calendar_folder_listing.h"

#include <cstring>
#include <ctime>
#include <queue>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>

namespace quillmoor {

namespace {

// Seconds a modification time must lie back before a listing of it is trusted again: file
// system clocks tick coarsely, so two changes within one tick leave one time.
constexpr qint64 calendarFolderSettle = 2;

qint64 calendarFolderNanoseconds(const struct timespec& at) {
    return qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

bool calendarFolderIcsName(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 4)
        return false;
    // Setting bit 0x20 lowers an ASCII letter, so 'I' (0x49) matches 'i' (0x69). A file named just
    // ".ics" passes too.
    const char* end = name + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'i' && (end[2] | 0x20) == 'c' && (end[3] | 0x20) == 's';
}

CalendarFolderListing::Stamp calendarFolderStamp(const struct stat& info) {
    CalendarFolderListing::Stamp stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.modified = calendarFolderNanoseconds(info.st_mtim);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are compared: a change at 10.9 s counts as settled at 12.0 s. A time in the
    // future gives a negative difference and stays unsettled.
    stamp.settled = now.tv_sec - info.st_mtim.tv_sec >= calendarFolderSettle;
    return stamp;
}

}  // namespace

std::optional<CalendarFolderListing::Stamp> CalendarFolderListing::stampOf(const QString& folder) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return calendarFolderStamp(info);
}

CalendarFolderListing CalendarFolderListing::list(const QString& folder, int limit) {
    CalendarFolderListing listing;
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return listing;
    if (S_ISLNK(info.st_mode)) {
        listing.kind = Kind::link;
        return listing;
    }
    if (!S_ISDIR(info.st_mode))
        return listing;
    // Opened without following a link, so the folder walked is the one looked at.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return listing;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return listing;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return listing;
    }
    listing.kind = Kind::folder;
    // Taken from the open descriptor before the walk, so a name added meanwhile leaves the stamp
    // older than the folder.
    listing.stamp = calendarFolderStamp(info);
    // The largest kept name on top, so a smaller one can take its place.
    std::priority_queue<QString> kept;
    qsizetype total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!calendarFolderIcsName(entry->d_name))
            continue;
        unsigned char type = entry->d_type;
        // Some file systems report no type here. If the lookup fails as well, the name is kept.
        if (type == DT_UNKNOWN) {
            struct stat entryInfo {};
            if (::fstatat(::dirfd(dir), entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(entryInfo.st_mode))
                type = DT_DIR;
        }
        if (type == DT_DIR)
            continue;
        ++total;
        QString name = QFile::decodeName(entry->d_name);
        // With limit 2 and names c, a, b: c and a are kept, then b replaces c, and `more` ends as
        // 1. A limit of 0 must not reach top() on the empty queue.
        if (qsizetype(kept.size()) < limit) {
            kept.push(std::move(name));
        } else if (limit > 0 && name < kept.top()) {
            kept.pop();
            kept.push(std::move(name));
        }
    }
    ::closedir(dir);
    listing.more = total - qsizetype(kept.size());
    listing.names.resize(qsizetype(kept.size()));
    // The queue gives up its largest name first, so filling from the back leaves ascending order.
    for (qsizetype i = listing.names.size() - 1; i >= 0; --i) {
        listing.names[i] = kept.top();
        kept.pop();
    }
    return listing;
}

}  // namespace quillmoor
