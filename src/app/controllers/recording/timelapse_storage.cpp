/*
 * Stores timelapse runs on disk and finds those that can still be finished. A run is a folder
 * named by its id: writeJPEG puts frames in under numbers from frameName, write puts the manifest
 * beside them, and frames and read bring both back. The scan in unfinished joins these: it reads
 * each folder's manifest, corrects its count from the files, deletes runs that cannot be recovered
 * and returns the newest of the others. The state shared between threads is the mutex-guarded set
 * of live ids; a run must be in it before its folder exists, or a scan may offer or delete that
 * run.
 */
#include "app/controllers/recording/timelapse_storage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <sys/stat.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor::TimelapseStorage {

namespace {

// lstat looks at the entry itself, so a link to a folder is refused, as is a path that cannot be
// examined.
bool isRealFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name that stays inside the folder it is joined to.
bool isPlainFileName(const QString& name) {
    // unfinished joins a name read from a manifest to the videos folder; a slash or ".." would
    // lead elsewhere, and a zero character would cut the path short in system calls.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

// The caller must have put the path through isRealFolder first. The result of the removal is
// dropped, so whatever stays behind is met again by the next scan.
void removeRun(const QString& folder) {
    // QDir removes links inside as links; the folder itself was checked as a real one.
    QDir(folder).removeRecursively();
}

}  // namespace

QString runsRoot() {
    return paths::supportDirectory() + QStringLiteral("/Timelapse");
}

QString runFolder(const QString& root, const QUuid& id) {
    return root + u'/' + uuidText(id);
}

QString outputPath(double startedAt, const QUuid& id) {
    // The name shows whole seconds, so the fraction is cut before the change to milliseconds:
    // 1000.9 becomes 1000000. Two runs begun in the same second are told apart by the six id
    // characters.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(startedAt)) * 1000);
    return paths::moviesDirectory() + QStringLiteral("/Quillmoor Timelapse ") +
           start.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + u' ' + uuidText(id).left(6) +
           QStringLiteral(".mp4");
}

QString frameName(qint64 number) {
    // Six is a minimum width: 7 gives "000007.jpg", but 1000000 keeps its seven digits, so plain
    // name order fails from there on.
    return QStringLiteral("%1.jpg").arg(number, 6, 10, QChar(u'0'));
}

std::expected<void, ScreenRecordingError> writeJPEG(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(jpegQuality);
    // The image is encoded in memory first, so a null image or a failed encoding never touches the
    // file at the path.
    if (image.isNull() || !writer.write(image) || !PrivateFiles::write(bytes, path))
        return std::unexpected(ScreenRecordingError::encoder(QStringLiteral("A timelapse frame could not be saved.")));
    return {};
}

QStringList frames(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(QStringLiteral(".jpg")))
            names.append(name);
    // By frame number: "1000000.jpg" comes after "999999.jpg"; other names after those.
    const auto number = [](const QString& name) -> std::optional<qulonglong> {
        bool ok = false;
        // Dropping the four characters of ".jpg" turns "000010.jpg" into 10, while "cover.jpg"
        // does not parse and has no number.
        const qulonglong value = QStringView(name).chopped(4).toULongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const auto na = number(a);
        const auto nb = number(b);
        // "1.jpg" and "000001.jpg" share a number; comparing their names keeps the order the same
        // on every call.
        if (na && nb)
            return *na != *nb ? *na < *nb : a < b;
        // Here at least one side has no number, so they differ just when the other has one, and
        // that one goes first.
        if (na != nb)
            return na.has_value();
        return a < b;
    });
    QStringList paths;
    for (const QString& name : std::as_const(names))
        paths.append(folder + u'/' + name);
    return paths;
}

std::expected<void, ScreenRecordingError> write(const TimelapseManifest& manifest, const QString& folder) {
    const std::optional<QByteArray> bytes = manifest.encoded();
    const QString path = folder + u'/' + QLatin1StringView(manifestName);
    if (!bytes)
        return std::unexpected(ScreenRecordingError::system(QStringLiteral("The timelapse manifest could not be written.")));
    // A manifest that failed to encode has already returned, leaving the one on disk as it was.
    if (!PrivateFiles::write(*bytes, path))
        return std::unexpected(ScreenRecordingError::system(
            QStringLiteral("The file %1 could not be written: %2").arg(path, qt_error_string(errno))));
    return {};
}

std::optional<TimelapseManifest> read(const QString& folder) {
    const auto bytes = PrivateFiles::read(folder + u'/' + QLatin1StringView(manifestName), manifestLimit,
                                          PrivateFiles::Owner::currentUser);
    if (!bytes)
        return std::nullopt;
    auto manifest = TimelapseManifest::decode(*bytes);
    if (!manifest)
        return std::nullopt;
    return std::move(*manifest);
}

std::optional<LumaThumbnail> thumbnail(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const int width = LumaThumbnail::standardWidth;
    const int height = LumaThumbnail::height(image.width(), image.height());
    // The height already follows the image's shape, so the aspect ratio is ignored to get exactly
    // the size the pixel count below relies on.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey.isNull() || grey.width() != width || grey.height() != height)
        return std::nullopt;
    QByteArray pixels;
    pixels.reserve(width * height);
    // Rows are padded to 4 bytes in a QImage; each row is read by its own start.
    for (int row = 0; row < height; ++row)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(row)), width);
    return LumaThumbnail::make(width, height, std::move(pixels));
}

std::optional<TimelapseManifest> unfinished(const QString& root) {
    std::optional<TimelapseManifest> newest;
    const QString movies = paths::moviesDirectory();
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = root + u'/' + name;
        // The listing also includes links to folders; these are passed over before anything in
        // them is read or removed.
        if (!isRealFolder(folder))
            continue;
        std::optional<TimelapseManifest> manifest = read(folder);
        // Only a folder that is what its manifest says is ours to finish or remove, and
        // never the run a recorder is starting or recording right now.
        if (!manifest || uuidText(manifest->id) != name || isLive(manifest->id))
            continue;
        // The manifest's count may lag behind the files: 40 with 43 frames on disk becomes 43,
        // while 40 with 38 frames stays 40.
        manifest->frameCount = std::max(manifest->frameCount, qint64(frames(folder).size()));
        const bool outputExists = manifest->outputName && isPlainFileName(*manifest->outputName) &&
                                  QFileInfo::exists(movies + u'/' + *manifest->outputName);
        if (!manifest->isRecoverable(outputExists)) {
            removeRun(folder);
            continue;
        }
        // The comparison is strict, so of two runs with the same start the one listed first is
        // kept.
        if (!newest || manifest->startedAt > newest->startedAt)
            newest = std::move(manifest);
    }
    return newest;
}

namespace {

struct LiveRuns {
    std::mutex mutex;
    QSet<QUuid> ids;
};

// The set is built on first use, which C++ makes safe even when several threads arrive together.
LiveRuns& liveRuns() {
    static LiveRuns runs;
    return runs;
}

}  // namespace

void markLive(const QUuid& id) {
    LiveRuns& runs = liveRuns();
    const std::lock_guard lock(runs.mutex);
    runs.ids.insert(id);
}

void markEnded(const QUuid& id) {
    LiveRuns& runs = liveRuns();
    const std::lock_guard lock(runs.mutex);
    // Ids are not counted: one call ends a run however often it was marked, and an unknown id
    // changes nothing.
    runs.ids.remove(id);
}

// The lock covers the lookup alone, so the answer may be out of date as soon as it is returned.
bool isLive(const QUuid& id) {
    LiveRuns& runs = liveRuns();
    const std::lock_guard lock(runs.mutex);
    return runs.ids.contains(id);
}

}  // namespace quillmoor::TimelapseStorage
