/*
 * Builds shelf items from dropped files, links, text and image data, and keeps the index and the
 * shelf's own copies on disk. Text and image data take one path: checks, folder preparation, then
 * write(), which puts the bytes in a new folder and returns an item with their digest. The index
 * learns of that item only when the caller saves a shelf holding it. Saving first reads the index
 * on disk again, so that an unreadable one is moved aside, not overwritten. File-system failures
 * are worded from errno, which has to be read before another call changes it.
 */
#include "core/shelf/shelf_store.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QMimeDatabase>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUuid>

#include "core/foundation/json.h"
#include "core/foundation/kept_files.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/foundation/text.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor {

namespace {

constexpr qsizetype kTitleCharacters = 40;
// Leaves room for ".txt" within the 255-byte limit of a file name.
constexpr qsizetype kTitleBytes = 200;

// Call it straight after the failing call: any file work in between can replace errno and so the
// reason shown.
ShelfStoreError lastSystemError(const QString& path) {
    return ShelfStoreError::fileSystem(qt_error_string(errno), path);
}

QByteArray encodeCompact(const QJsonValue& value) {
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The longest prefix of whole characters within `limit` UTF-8 bytes.
QString withinUtf8Bytes(const QString& text, qsizetype limit) {
    // Works grapheme by grapheme, so neither a surrogate pair nor a joined emoji is split. With a
    // limit of 200 and emoji of 25 bytes each, eight fit exactly; the ninth would make 225 and is
    // left out whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        bytes += QStringView(text).sliced(start, next - start).toUtf8().size();
        if (bytes > limit)
            break;
        end = next;
        start = next;
    }
    return text.left(end);
}

}  // namespace

ShelfStoreError ShelfStoreError::fileSystem(const QString& reason, const QString& path) {
    // Both texts go in with one arg call, so a "%1" or "%2" inside the reason or the path is not
    // taken for a placeholder.
    return ShelfStoreError(Kind::fileSystem, QStringLiteral("%1 (%2)").arg(reason, path));
}

QString ShelfStoreError::description() const {
    switch (m_kind) {
    case Kind::tooLarge: return QStringLiteral("That is too large to keep on the shelf.");
    case Kind::empty: return QStringLiteral("There was nothing to keep.");
    case Kind::unencodable: return QStringLiteral("The shelf could not be saved because an item's time is not a number.");
    case Kind::fileSystem: return m_text;
    }
    return m_text;
}

ShelfStore::ShelfStore(QString directory) : m_directory(std::move(directory)) {}

ShelfStore ShelfStore::standard() {
    return ShelfStore(paths::supportDirectory() + QStringLiteral("/Shelf"));
}

QString ShelfStore::indexPath() const {
    return m_directory + QStringLiteral("/shelf.json");
}

ShelfStore::Loaded ShelfStore::load() const {
    // Never waits on a FIFO or follows a link put in its place, and holds only what the file holds.
    const auto bytes = PrivateFiles::read(indexPath(), maximumIndexBytes - 1);
    // Missing is kept apart from unreadable because save() sets aside only an index that is there
    // but cannot be used.
    if (!bytes)
        return {Shelf(), bytes.error() == PrivateFiles::ReadFailure::missing ? IndexState::missing
                                                                             : IndexState::unreadable};
    auto shelf = json::decode<Shelf>(*bytes, json::KeyStyle::Exact);
    if (!shelf)
        return {Shelf(), IndexState::unreadable};
    return {std::move(*shelf), IndexState::read};
}

std::expected<void, ShelfStoreError> ShelfStore::save(const Shelf& shelf) const {
    // JSON has no such numbers; written as null they would cost the item at the next load.
    if (!std::ranges::all_of(shelf.items, [](const ShelfItem& item) { return std::isfinite(item.addedAt); }))
        return std::unexpected(ShelfStoreError::unencodable());
    // Encoding and the size check come before any file work, so a refused shelf leaves the index
    // on disk as it was.
    const QByteArray bytes = encodeCompact(shelf.toJson());
    if (bytes.size() >= maximumIndexBytes)
        return std::unexpected(ShelfStoreError::tooLarge());
    if (auto prepared = prepareDirectory(); !prepared)
        return prepared;
    // Looks at the disk now instead of relying on an earlier load, as the file may have changed
    // since.
    if (load().state == IndexState::unreadable) {
        if (auto aside = setAsideUnreadableIndex(); !aside)
            return aside;
    }
    PrivateFiles::sweepLeftovers(indexPath());
    // Only the app writes the index: a link or FIFO put in its place goes aside.
    if (!KeptFiles::write(bytes, indexPath()))
        return std::unexpected(lastSystemError(indexPath()));
    return {};
}

// Tries "shelf.json.unreadable", then "-2" up to "-1000", and never replaces a file set aside
// earlier. The index counts as moved only once a rename has succeeded; any failure is returned,
// and save() then stops before writing.
std::expected<void, ShelfStoreError> ShelfStore::setAsideUnreadableIndex() const {
    const QByteArray from = QFile::encodeName(indexPath());
    for (int n = 1; n <= 1000; ++n) {
        QString target = indexPath() + QStringLiteral(".unreadable");
        if (n > 1)
            target += u'-' + QString::number(n);
        const QByteArray to = QFile::encodeName(target);
        // What the user had in its place is told, with where it went, where the app's
        // storage troubles are shown.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            KeptFiles::recordSetAside(indexPath(), target);
            return {};
        }
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL)
            return std::unexpected(lastSystemError(indexPath()));
        // A file system without no-replace renames: the serial queue makes check-then-move safe.
        struct stat info {};
        // lstat, not stat: a dangling link also occupies the name, and the plain rename below
        // would replace it.
        if (::lstat(to.constData(), &info) == 0)
            continue;
        if (::rename(from.constData(), to.constData()) == 0) {
            KeptFiles::recordSetAside(indexPath(), target);
            return {};
        }
        return std::unexpected(lastSystemError(indexPath()));
    }
    // All names were taken. Set by hand, so that the error text gives this reason whatever the
    // last call left in errno.
    errno = EEXIST;
    return std::unexpected(lastSystemError(indexPath()));
}

std::expected<void, ShelfStoreError> ShelfStore::prepareDirectory() const {
    if (!PrivateFiles::makePrivateFolder(m_directory))
        return std::unexpected(lastSystemError(m_directory));
    return {};
}

std::optional<ShelfItem> ShelfStore::reference(const QUrl& url, double addedAt) {
    if (!url.isLocalFile())
        return std::nullopt;
    // Cleaning also drops a trailing slash; without that, fileName() below would be empty for a
    // folder given as "/a/b/".
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return std::nullopt;
    ShelfItem item;
    item.id = QUuid::createUuid();
    item.addedAt = addedAt;
    // A folder gets no byte count, since the size of a directory entry says nothing about its
    // contents.
    if (info.isDir()) {
        item.kind = ShelfItemKind::folder;
    } else {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        item.kind = type.name().startsWith(QLatin1StringView("image/")) ? ShelfItemKind::image : ShelfItemKind::file;
        item.byteCount = info.size();
    }
    item.name = path == u'/' ? path : info.fileName();
    item.path = path;
    return item;
}

std::optional<ShelfItem> ShelfStore::link(const QUrl& url, double addedAt) {
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    const QString absolute = url.toString(QUrl::FullyEncoded);
    // A cheap early refusal; the check at the end measures the whole item, in which the name can
    // repeat the URL. A URL of 40,000 bytes without a host passes here but fails there, with over
    // 80,000.
    if (absolute.toUtf8().size() > maximumLinkMetadataBytes)
        return std::nullopt;
    ShelfItem item;
    item.id = QUuid::createUuid();
    item.kind = ShelfItemKind::link;
    item.addedAt = addedAt;
    item.link = absolute;
    const QString host = url.host();
    if (host.isEmpty()) {
        item.name = absolute;
    } else {
        QString path = url.path(QUrl::FullyDecoded);
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        item.name = host + path;
    }
    if (!std::isfinite(addedAt) || encodeCompact(item.toJson()).size() > maximumLinkMetadataBytes)
        return std::nullopt;
    return item;
}

QString ShelfStore::digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Has to give the same key as ShelfItem::identity() for a stored copy: same prefix, and the digest
// of the same UTF-8 bytes that store() writes. A repeat can thus be recognised without writing a
// copy.
QString ShelfStore::identityOfText(const QString& text) {
    return QStringLiteral("content:") + digest(text.toUtf8());
}

QString ShelfStore::identityOfData(const QByteArray& data) {
    return QStringLiteral("content:") + digest(data);
}

QString ShelfStore::title(const QString& text) {
    const QString fallback = QStringLiteral("Text");
    QString line;
    qsizetype start = 0;
    // Runs one step past the last character, so that a final line without a newline is examined
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text.at(i).unicode()))
            continue;
        const QString candidate = text.sliced(start, i - start);
        start = i + 1;
        if (!candidate.trimmed().isEmpty()) {
            line = candidate;
            break;
        }
    }
    if (line.isEmpty())
        return fallback;
    line = trimmedSpacesAndTabs(line).toString();
    // A slash would split the name into two path components, and a NUL would cut it short in the
    // system calls. "  a/b: c " becomes "a-b- c".
    line.replace(u'/', u'-');
    line.replace(u':', u'-');
    line.removeIf([](QChar c) { return c == u'\0' || isNewline(c.unicode()); });
    line = withinUtf8Bytes(firstGraphemes(line, kTitleCharacters), kTitleBytes);
    // Trimmed again because the cut may have left a space at the end.
    line = trimmedSpacesAndTabs(line).toString();
    // A leading dot would make the copy a hidden file, so ".profile" is titled "Text".
    if (line.isEmpty() || line.startsWith(u'.'))
        return fallback;
    return line;
}

// A time that is not finite, or is too far away, leaves every part at zero and gives "0-00-00 at
// 00.00.00", so an image still gets a name.
QString ShelfStore::stamp(double secondsSince1970) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // About ±30 million years: well inside what the calendar can break down.
    if (std::isfinite(secondsSince1970) && std::fabs(secondsSince1970) < 1e15) {
        // Rounds down before scaling, so -0.5 belongs to second -1, not 0. Below the limit of 1e15
        // seconds the product stays under 1e18 and fits in a qint64.
        const auto ms = qint64(std::floor(secondsSince1970)) * 1000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        if (local.isValid()) {
            // Qt counts the years before 1 as negative, with no year 0; the Gregorian
            // calendar's year component runs 1, 2, … back from 1 BC.
            const int qtYear = local.date().year();
            year = qtYear < 0 ? -qtYear : qtYear;
            month = local.date().month();
            day = local.date().day();
            hour = local.time().hour();
            minute = local.time().minute();
            second = local.time().second();
        }
    }
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QString::number(year) + u'-' + two(month) + u'-' + two(day) + QStringLiteral(" at ") + two(hour) + u'.'
           + two(minute) + u'.' + two(second);
}

std::expected<ShelfItem, ShelfStoreError> ShelfStore::store(const QString& text, double addedAt) const {
    // Trimming serves only this test; the text is stored with its outer white space.
    if (text.trimmed().isEmpty())
        return std::unexpected(ShelfStoreError::empty());
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > maximumTextBytes)
        return std::unexpected(ShelfStoreError::tooLarge());
    const QString display = title(text);
    if (auto prepared = prepareDirectory(); !prepared)
        return std::unexpected(prepared.error());
    return write(bytes, display + QStringLiteral(".txt"), ShelfItemKind::text, display, addedAt);
}

std::expected<ShelfItem, ShelfStoreError> ShelfStore::store(const QByteArray& imageData,
                                                            const std::optional<QString>& mimeType,
                                                            double addedAt) const {
    // Empty or oversized data is refused before the folder is prepared, so a refusal leaves
    // nothing on disk.
    if (imageData.isEmpty())
        return std::unexpected(ShelfStoreError::empty());
    if (imageData.size() > maximumImageBytes)
        return std::unexpected(ShelfStoreError::tooLarge());
    QString extension = QStringLiteral("png");
    if (mimeType) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(*mimeType);
        if (type.isValid() && !type.preferredSuffix().isEmpty())
            extension = type.preferredSuffix();
    }
    // Two images from the same second share this name without clashing, as each copy lies in a
    // folder of its own.
    const QString display = QStringLiteral("Image ") + stamp(addedAt);
    if (auto prepared = prepareDirectory(); !prepared)
        return std::unexpected(prepared.error());
    return write(imageData, display + u'.' + extension, ShelfItemKind::image, display, addedAt);
}

// Expects prepareDirectory() to have succeeded, since mkdir creates no parent folders. One new
// UUID names both the folder and the item, which ties the copy to its owner. mkdir also fails on
// an existing folder, so no other item's copy is written over.
std::expected<ShelfItem, ShelfStoreError> ShelfStore::write(const QByteArray& bytes, const QString& fileName,
                                                            ShelfItemKind kind, const QString& display,
                                                            double addedAt) const {
    const QUuid id = QUuid::createUuid();
    const QString folder = m_directory + u'/' + uuidText(id);
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0700) != 0)
        return std::unexpected(lastSystemError(folder));
    const QString target = folder + u'/' + fileName;
    // The umask can only take bits away; 0700 exactly, whatever it is.
    if (::chmod(folderName.constData(), 0700) != 0 || !PrivateFiles::write(bytes, target)) {
        // Taken before the removal below, whose own file work can change errno. The half-made
        // folder then goes, so a failed store leaves no copy without an item.
        const ShelfStoreError error = lastSystemError(target);
        QDir(folder).removeRecursively();
        return std::unexpected(error);
    }
    ShelfItem item;
    item.id = id;
    item.kind = kind;
    item.name = display;
    item.addedAt = addedAt;
    item.byteCount = bytes.size();
    // Relative to the shelf folder, so the index does not depend on where that folder lies.
    item.storedName = uuidText(id) + u'/' + fileName;
    item.fingerprint = digest(bytes);
    return item;
}

}  // namespace quillmoor
