#include "app/store/quillmoor_stored_data.h"

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include "core/foundation/json.h"
#include "core/foundation/text.h"
#include "core/mcp/status_files.h"

namespace quillmoor::QuillmoorStoredData {

namespace {

constexpr int kSetAsideAttempts = 32;

// Reads at most `limit` bytes, in chunks so that a small file costs a small buffer;
// none on a read error.
std::optional<QByteArray> readAtMost(int fd, qint64 limit) {
    QByteArray bytes;
    char chunk[65536];
    while (bytes.size() < limit) {
        const qint64 want = qMin<qint64>(qint64(sizeof chunk), limit - bytes.size());
        const ssize_t got = ::read(fd, chunk, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    return bytes;
}

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::optional<QuillmoorEvent> readCard(const QString& folder, const QString& name, double now) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from blocking the worker.
    OpenFile file{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > kCardMaxBytes)
        return std::nullopt;
    // One byte more than allowed shows a file that grew after fstat.
    const auto bytes = readAtMost(file.fd, kCardMaxBytes + 1);
    if (!bytes || bytes->size() > kCardMaxBytes)
        return std::nullopt;
    const auto document = json::parse(*bytes);
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject card = document->toObject();
    const QJsonValue createdAt = card.value(QLatin1StringView("createdAt"));
    const QJsonValue title = card.value(QLatin1StringView("title"));
    const QJsonValue detail = card.value(QLatin1StringView("detail"));
    if (!createdAt.isDouble() || !title.isString() || !detail.isString())
        return std::nullopt;
    const double created = createdAt.toDouble();
    const double age = now - created;
    if (!std::isfinite(created) || !(age >= -kCardMaxLead && age < kCardMaxAge))
        return std::nullopt;
    const QString titleText = title.toString();
    const QString detailText = detail.toString();
    if (graphemeCount(titleText) > kCardTitleMaxCharacters ||
        graphemeCount(detailText) > kCardDetailMaxCharacters)
        return std::nullopt;
    QuillmoorEvent event;
    event.id = name;
    event.kind = QuillmoorEventKind::completed;
    event.title = titleText;
    event.detail = detailText;
    event.occurredAt = created;
    return event;
}

// Renames without ever replacing an existing file; falls back to link and unlink on
// file systems without the no-replace rename.
bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

ActivityLoad setAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
        if (renameNoReplace(from, QFile::encodeName(setAsideName(path, attempt))))
            return {ActivityLoad::Outcome::setAside, std::nullopt};
        if (errno != EEXIST)
            break;
    }
    return {ActivityLoad::Outcome::unavailable, std::nullopt};
}

// Removes the half-written card `name` of `folder` when it is a regular file old enough
// that no server can still be writing it.
bool removeOldTemporary(const QString& folder, const QString& name, double now) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const double changed = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return now - changed >= kCardTemporaryMaxAge && ::unlink(path.constData()) == 0;
}

}  // namespace

int sweepCardTemporaries(const QString& folder, double now) {
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        if (mcp::isCardTemporaryName(name) && removeOldTemporary(folder, name, now))
            ++removed;
    }
    return removed;
}

bool isCardName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.json$"));
    return pattern.match(name).hasMatch();
}

QList<QuillmoorEvent> readCards(const QString& folder, double now, QSet<QString>& stuck) {
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Every kind of entry, links and FIFOs included, in the file system's order.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    QSet<QString> present;
    QStringList taken;
    for (const QString& name : names) {
        if (mcp::isCardTemporaryName(name))
            removeOldTemporary(folder, name, now);
        if (!isCardName(name))
            continue;
        present.insert(name);
        if (stuck.contains(name) || taken.size() >= kCardsPerRead)
            continue;
        taken.append(name);
    }
    // Forget stuck names that have gone away.
    for (auto it = stuck.begin(); it != stuck.end();) {
        if (present.contains(*it))
            ++it;
        else
            it = stuck.erase(it);
    }

    QList<QuillmoorEvent> events;
    for (const QString& name : taken) {
        if (auto event = readCard(folder, name, now))
            events.append(std::move(*event));
        // unlink removes the name itself, never what a link points to.
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        if (::unlink(path.constData()) != 0 && errno != ENOENT && stuck.size() < kStuckCardLimit)
            stuck.insert(name);
    }
    return events;
}

QString setAsideName(const QString& path, int attempt) {
    const QFileInfo info(path);
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString suffix = attempt <= 1 ? QStringLiteral(".unreadable.json")
                                        : QStringLiteral(".unreadable-%1.json").arg(attempt);
    return info.absolutePath() + QLatin1Char('/') + base + suffix;
}

ActivityLoad loadActivity(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // The app alone writes this file: anything but a regular file at the name (a link,
    // dangling or not, a FIFO, a device, a folder) is set aside unopened, so the next
    // save writes a fresh file instead of being refused for good.
    struct stat seen {};
    if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
        return setAside(path);
    OpenFile file{::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return {ActivityLoad::Outcome::missing, std::nullopt};
        if (errno == ELOOP || errno == ENXIO)  // an odd entry took the name meanwhile
            return setAside(path);
        // The file may be fine and only out of reach now: leave it and never save over it.
        return {ActivityLoad::Outcome::unavailable, std::nullopt};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return {ActivityLoad::Outcome::unavailable, std::nullopt};
    if (!S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size >= kActivityMaxBytes)
        return setAside(path);
    const auto bytes = readAtMost(file.fd, kActivityMaxBytes);
    if (!bytes || bytes->size() >= kActivityMaxBytes)
        return setAside(path);
    auto history = ActivityHistory::decode(*bytes);
    if (!history)
        return setAside(path);
    return {ActivityLoad::Outcome::loaded, std::move(*history)};
}

}  // namespace quillmoor::QuillmoorStoredData
