/*
 * Keeps one in-memory, mutex-guarded record of the files whose last save failed and the entries
 * that were set aside. A save made here reports its own outcome, while code with its own writer
 * calls the record functions directly. Changes to either list go through update(), which then
 * tells the observer; the queries read under the same lock.
 */
#include "core/foundation/kept_files.h"

#include <algorithm>
#include <cerrno>

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>

namespace quillmoor::KeptFiles {

namespace {

Q_LOGGING_CATEGORY(lcKeptFiles, "app.quillmoor.Files")

// Only a handful of files are kept; a run meets few odd entries.
constexpr qsizetype kMaxNotices = 16;

struct Registry {
    QMutex mutex;
    QList<Failure> failures;
    QList<SetAside> notices;
    std::function<void()> observer;
};

// Never destroyed: a save may still be recorded at exit.
Registry& registry() {
    static auto* kept = new Registry;
    return *kept;
}

// Applies `change` under the lock; the observer hears of it when it changed anything.
template <typename Change>
void update(Change change) {
    std::function<void()> observer;
    {
        Registry& kept = registry();
        const QMutexLocker lock(&kept.mutex);
        if (!change(kept))
            return;
        // Copied so that it runs after the lock is released: QMutex is not recursive, so an
        // observer that calls failures() under the lock would deadlock.
        observer = kept.observer;
    }
    if (observer)
        observer();
}

}  // namespace

bool write(const QByteArray& bytes, const QString& path) {
    std::optional<QString> aside;
    const bool written = PrivateFiles::writeOwn(bytes, path, &aside);
    const int error = errno;  // the caller may name it
    if (aside)
        recordSetAside(path, *aside);
    if (!written) {
        recordFailed(path);
        // Recording may run calls that overwrite errno, so the value taken right after the write
        // is put back last.
        errno = error;
        return false;
    }
    recordSaved(path);
    return true;
}

void recordSaved(const QString& path) {
    update([&](Registry& kept) {
        // An ordinary save of a file with no recorded failure removes nothing, so it neither logs
        // nor notifies.
        if (kept.failures.removeIf([&](const Failure& failure) { return failure.file == path; }) == 0)
            return false;
        qCInfo(lcKeptFiles, "%s is saved again", qUtf8Printable(path));
        return true;
    });
}

void recordFailed(const QString& path) {
    recordFailed(path, PrivateFiles::whyUnwritable(QFileInfo(path).absolutePath(), path));
}

namespace {

void recordFailure(const Failure& now) {
    update([&](Registry& kept) {
        for (Failure& failure : kept.failures) {
            if (failure.file != now.file)
                continue;
            // A retry that fails for the same reason stays silent; a different reason replaces the
            // entry in place, so each file has one entry and keeps its position.
            if (failure == now)
                return false;
            failure = now;
            return true;
        }
        kept.failures.append(now);
        qCWarning(lcKeptFiles, "%s could not be saved: what it keeps stays in memory and is saved again later",
                  qUtf8Printable(now.file));
        return true;
    });
}

}  // namespace

void recordFailed(const QString& path, const PrivateFiles::WriteCheck& why) {
    recordFailure({path, why, false});
}

void recordTooLarge(const QString& path) {
    recordFailure({path, {}, true});
}

void recordSetAside(const QString& path, const QString& aside) {
    update([&](Registry& kept) {
        // The oldest notice makes room: with 16 held, the 17th drops the first.
        if (kept.notices.size() >= kMaxNotices)
            kept.notices.removeFirst();
        kept.notices.append({path, aside});
        return true;
    });
}

QList<Failure> failures() {
    Registry& kept = registry();
    const QMutexLocker lock(&kept.mutex);
    return kept.failures;
}

bool failed(const QString& path) {
    Registry& kept = registry();
    const QMutexLocker lock(&kept.mutex);
    return std::any_of(kept.failures.cbegin(), kept.failures.cend(),
                       [&](const Failure& failure) { return failure.file == path; });
}

QList<SetAside> setAside() {
    Registry& kept = registry();
    const QMutexLocker lock(&kept.mutex);
    return kept.notices;
}

void setObserver(std::function<void()> observer) {
    Registry& kept = registry();
    const QMutexLocker lock(&kept.mutex);
    // Does not call the new observer; a copy of the previous one already taken by update() may
    // still run after this returns.
    kept.observer = std::move(observer);
}

void reset() {
    // The observer stays set and is called even if both lists were already empty.
    update([](Registry& kept) {
        kept.failures.clear();
        kept.notices.clear();
        return true;
    });
}

}  // namespace quillmoor::KeptFiles
