// Resolution of shelf items to files, deletion of owned copies and the clean-up pass.

#include "core/shelf/shelf_store.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include "core/foundation/paths.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor {

namespace {

// Unlinks a file or a symbolic link; only a real folder is removed with its content
// (removing a link's target recursively would reach outside the shelf).
void removeEntry(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // An entry that is already gone, or that cannot be inspected, is passed over in silence, so
    // asking for the same removal twice does no harm.
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(name.constData());
}

// Accepts .Trash, .Trashes and .Trash- followed by digits: .Trash-1000 matches, while .Trash-old
// does not.
bool isTrashComponent(QStringView part) {
    if (part == u".Trash" || part == u".Trashes")
        return true;
    const QStringView prefix = u".Trash-";
    // The bare prefix has to be refused here, because all_of is true for an empty range.
    if (!part.startsWith(prefix) || part.size() == prefix.size())
        return false;
    const QStringView uid = part.sliced(prefix.size());
    return std::ranges::all_of(uid, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isSetAsideIndex(const QString& name) {
    return name.startsWith(QLatin1StringView("shelf.json.unreadable"));
}

}  // namespace

// The name must split into exactly two parts, a UUID folder and a file name, so absolute and
// deeper paths are refused. Whether the file exists is left to the caller.
std::optional<QString> ShelfStore::copyPath(const QString& storedName) const {
    const QStringList parts = storedName.split(u'/');
    if (parts.size() != 2 || !uuidFromText(parts.at(0)))
        return std::nullopt;
    const QString& file = parts.at(1);
    // "." and ".." would lead to the UUID folder or the shelf folder instead of a file, and a NUL
    // would end the path early in system calls.
    if (file.isEmpty() || file == u'.' || file == QLatin1StringView("..") || file.contains(QChar(u'\0')))
        return std::nullopt;
    return m_directory + u'/' + storedName;
}

bool ShelfStore::isInTrash(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString trash = QDir::cleanPath(paths::xdgDataHome() + QStringLiteral("/Trash"));
    // The added slash keeps a sibling such as Trash2 from matching. The comparison is on cleaned
    // text, so symbolic links are not followed.
    if (clean == trash || clean.startsWith(trash + u'/'))
        return true;
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    return std::ranges::any_of(parts, [](const QString& part) { return isTrashComponent(part); });
}

std::optional<ShelfStore::Resolution> ShelfStore::resolve(const ShelfItem& item) const {
    // Once a stored name is set it decides alone: a missing copy does not fall back to the item's
    // path.
    if (item.storedName) {
        const auto path = copyPath(*item.storedName);
        if (!path || !QFileInfo::exists(*path))
            return std::nullopt;
        return Resolution{QUrl::fromLocalFile(*path), std::nullopt};
    }
    if (item.link)
        return std::nullopt;
    // Bookmarks are kept but never resolved here: the stored path is the reference.
    if (!item.path || item.path->isEmpty())
        return std::nullopt;
    const QString& path = *item.path;
    if (!QFileInfo::exists(path) || isInTrash(path))
        return std::nullopt;
    return Resolution{QUrl::fromLocalFile(path), std::nullopt};
}

// resolve() yields nothing for a link, so without the first test cleanUp() would drop links as
// missing files.
bool ShelfStore::exists(const ShelfItem& item) const {
    return item.link.has_value() || resolve(item).has_value();
}

void ShelfStore::discard(const QList<ShelfItem>& items) const {
    for (const ShelfItem& item : items) {
        if (!item.storedName || !copyPath(*item.storedName))
            continue;
        // Removes the whole UUID folder, not just the file in it. The copyPath() test above
        // ensures that the first part is a UUID; an empty one would aim the removal at the shelf
        // folder itself.
        removeEntry(m_directory + u'/' + item.storedName->section(u'/', 0, 0));
    }
}

bool ShelfStore::holdsUnreadableIndex() const {
    return load().state == IndexState::unreadable;
}

void ShelfStore::removeOrphans(const Shelf& shelf) const {
    QSet<QString> referenced;
    for (const ShelfItem& item : shelf.items) {
        if (!item.storedName)
            continue;
        // Looser than copyPath(): a name with three parts is rejected there, yet still protects
        // its first folder here.
        const QStringList parts = item.storedName->split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            referenced.insert(parts.first());
    }
    const QDir folder(m_directory);
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The copies an unreadable index names are unknown: keep them all until it is recovered.
    if (std::ranges::any_of(names, isSetAsideIndex) || holdsUnreadableIndex())
        return;
    for (const QString& name : names) {
        // Entries not named by a UUID, the index among them, are left alone.
        if (!uuidFromText(name) || referenced.contains(name))
            continue;
        removeEntry(m_directory + u'/' + name);
    }
}

ShelfStore::CleanUp ShelfStore::cleanUp(const Shelf& shelf, double now, const ShelfPreferences& preferences) const {
    Shelf cleaned = shelf;
    // Trimming comes last, so it counts a list already free of expired and missing items.
    QList<ShelfItem> removed = cleaned.expire(now, preferences.autoClearDays());
    removed += cleaned.removeMissing([this](const ShelfItem& item) { return !exists(item); });
    removed += cleaned.trim(preferences.capacity());
    // Copies go only once the index that no longer names them is written.
    if (!save(cleaned))
        return {shelf, false};
    discard(removed);
    removeOrphans(cleaned);
    // The flag reports removed items; deleting orphans alone leaves it false.
    return {std::move(cleaned), !removed.isEmpty()};
}

}  // namespace quillmoor
