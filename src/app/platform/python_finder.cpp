/*
 * Runs the interpreter search as one job on a background pool and hands its answer back through a
 * future. Both entry points go through search, which asks a callback for the candidate paths, then
 * lets LocalPython::firstAccepted walk them with probe as the way to run each one. The promise is
 * shared state: the job reports its result through it, and the candidate step, the walk and each
 * probe ask it whether the caller has cancelled.
 */
#include "app/platform/python_finder.h"

#include <memory>

#include <QtCore/QFileInfo>
#include <QtCore/QPromise>
#include <QtCore/QThread>

#include "app/platform/background_pool.h"
#include "app/platform/process_runner.h"
#include "core/foundation/paths.h"
#include "core/foundation/text.h"
#include "core/sessions/local_python.h"

namespace quillmoor::PythonFinder {

namespace {

using Promise = QPromise<std::optional<QString>>;

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Runs one probe and waits for it on this pool thread, ending the child as soon as
// the search is cancelled.
std::optional<QString> probe(const Promise& search, const QString& executable, const QStringList& arguments,
                             qsizetype limit, double timeout) {
    if (search.isCanceled())
        return std::nullopt;
    QFuture<ProcessRunner::Capture> child = ProcessRunner::capture(executable, arguments, timeout, limit, false);
    // The wait is a poll, so a cancel is noticed within about 10 ms instead of after the child's
    // whole time-out.
    while (!child.isFinished()) {
        if (search.isCanceled()) {
            child.cancel();
            return std::nullopt;
        }
        QThread::msleep(10);
    }
    // A future can finish without a result, and calling result() on it then would be invalid, so
    // the count is checked first.
    if (search.isCanceled() || child.resultCount() == 0)
        return std::nullopt;
    const ProcessRunner::Capture capture = child.result();
    // Partial output counts as a failure: with a limit of 32, a program that prints 40 bytes is
    // turned down even if it exits with 0.
    if (capture.status != 0 || capture.timedOut || capture.truncated)
        return std::nullopt;
    return strictUtf8(capture.data);
}

QFuture<std::optional<QString>> search(std::function<QStringList(const Promise&)> candidates, double timeout) {
    // QPromise can't be copied, so the job holds it through a shared pointer, which also keeps it
    // alive until the job has finished.
    auto promise = std::make_shared<Promise>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    BackgroundPools::sources().start([promise, candidates = std::move(candidates), timeout] {
        const QStringList list = candidates(*promise);
        const std::optional<QString> found = LocalPython::firstAccepted(
            list, isExecutableFile,
            [&](const QString& path) {
                return probe(*promise, path, LocalPython::probeArguments(), versionLimit, timeout);
            },
            [&] { return promise->isCanceled(); });
        promise->addResult(promise->isCanceled() ? std::nullopt : found);
        promise->finish();
    });
    return future;
}

}  // namespace

QFuture<std::optional<QString>> findPython() {
    return search(
        [](const Promise& promise) {
            std::optional<QString> developerPython;
            // Only a Mac has xcode-select; elsewhere the question is not asked.
            if (isExecutableFile(LocalPython::xcodeSelect())) {
                const auto folder = probe(promise, LocalPython::xcodeSelect(), {QStringLiteral("-p")},
                                          developerFolderLimit, probeTimeout);
                developerPython = LocalPython::developerPython(folder, isExecutableFile);
            }
            // An empty list leaves the walk nothing to start.
            if (promise.isCanceled())
                return QStringList();
            const QByteArray path = qgetenv("PATH");
            // qgetenv gives an empty value both for an unset PATH and for an empty one; this check
            // keeps the two apart, passing none for unset.
            const bool hasPath = qEnvironmentVariableIsSet("PATH");
            return LocalPython::candidates(paths::home(),
                                           hasPath ? std::optional<QString>(QString::fromLocal8Bit(path)) : std::nullopt,
                                           developerPython);
        },
        probeTimeout);
}

QFuture<std::optional<QString>> firstUsable(const QStringList& candidates, double timeout) {
    // The list is captured by value because the job may run after the caller's own list is gone.
    return search([candidates](const Promise&) { return candidates; }, timeout);
}

}  // namespace quillmoor::PythonFinder
