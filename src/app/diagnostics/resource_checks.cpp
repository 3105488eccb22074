/*
 * Answers four front-door checks, each with one line of text, an empty result or a failure
 * sentence. Resources, thread link and Codex thread answer before they return. The recording check
 * hands back a future instead and passes one shared promise along its steps: still frame,
 * cancellation, then the timelapse if a step is registered. Whichever step ends that chain settles
 * the promise, through finishScreenRecording or failScreenRecording.
 */
#include "app/diagnostics/resource_checks.h"

#include <memory>

#include <sys/stat.h>

#include <QtCore/QFile>
#include <QtCore/QCoreApplication>
#include <QtCore/QPromise>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/platform/workspace.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/sources/codex_bridge.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_brand.h"
#include "core/sources/snapshot.h"

namespace quillmoor::ResourceChecks {

namespace {

// A regular file at the path itself, not through a link.
bool resourceIsRegularFile(const QString& path) {
    // lstat describes a link itself, so a link to a good file fails S_ISREG. A missing path fails
    // the first test, and st_mode is then not consulted.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

using ScreenRecordingPromise = std::shared_ptr<QPromise<QString>>;

// The result goes in before finish(), since a finished promise takes no more results.
void finishScreenRecording(const ScreenRecordingPromise& promise, const QStringList& lines) {
    promise->addResult(lines.join(QLatin1Char('\n')));
    promise->finish();
}

// The stored exception is rethrown by the future's result(); finish() is still needed for waiting
// continuations to run.
void failScreenRecording(const ScreenRecordingPromise& promise, const QString& sentence) {
    promise->setException(DiagnosticFailure(sentence));
    promise->finish();
}

// The timelapse compile, when an area has built it in, after the two recording checks.
void runTimelapseStep(const ScreenRecordingPromise& promise, const QString& folder, const QStringList& lines) {
    const DiagnosticSlots::StepCheck* timelapse = DiagnosticSlots::step(DiagnosticSlots::Step::screenRecordingTimelapse);
    if (!timelapse) {
        finishScreenRecording(promise, lines);
        return;
    }
    // A continuation taking the future sees its result or its failure.
    (*timelapse)(folder).then(QCoreApplication::instance(), [promise, lines](QFuture<QString> compiled) {
        // result() rethrows the step's failure here, which passes on its sentence alone; the two
        // earlier lines are then dropped.
        try {
            finishScreenRecording(promise, lines + QStringList{compiled.result()});
        } catch (const DiagnosticFailure& failure) {
            failScreenRecording(promise, failure.message());
        }
    });
}

}  // namespace

std::optional<QString> resources(const QString& folder) {
    if (!resourceIsRegularFile(folder + QStringLiteral("/quillmoor_collector.py")))
        return std::nullopt;
    if (!QuillmoorBrand::resourcesValid(folder))
        return std::nullopt;
    return QStringLiteral("Quillmoor resources: valid; brand optical PNGs: valid; demo machine: ") +
           Snapshot::demo().machine.hostname;
}

std::expected<QString, QString> threadLink(const QString& threadID, Workspace& workspace) {
    const QString unavailable = QStringLiteral("No Codex link handler is available.");
    const QuillmoorStore store(true);
    const std::optional<QUrl> url = store.threadURL(threadID);
    if (!url || !url->isValid())
        return std::unexpected(unavailable);
    const QString handler = workspace.handler(*url);
    if (handler.isEmpty())
        return std::unexpected(unavailable);
    // The two-argument arg() fills both places in one pass, so an escape such as %20 in the
    // encoded URL is not mistaken for a place marker. Chained arg() calls would lose that.
    return QStringLiteral("Thread link: %1; handler: %2").arg(url->toString(QUrl::FullyEncoded), handler);
}

QFuture<QString> screenRecording(const QString& folder) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const std::expected<QString, QString> still = ScreenRecordingController::checkStillFrame(folder);
    // A failed still frame answers with a future that is already finished, and the cancellation
    // check is not started.
    if (!still) {
        failScreenRecording(promise, still.error());
        return future;
    }
    // The callback may run after this function has returned, so it holds copies of the promise,
    // the folder and the first line.
    ScreenRecordingController::checkStartingCancellation(
        folder, [promise, folder, first = *still](const std::expected<QString, QString>& cancellation) {
            if (!cancellation) {
                failScreenRecording(promise, cancellation.error());
                return;
            }
            runTimelapseStep(promise, folder, {first, *cancellation});
        });
    return future;
}

std::expected<QString, QString> codexThread(const QString& destination, const QString& threadID) {
    const CodexBridge::Reply reply = CodexBridge::inspectSync(destination, threadID);
    if (!reply)
        return std::unexpected(reply.error());
    return QStringLiteral("Codex thread state: ") + *reply;
}

}  // namespace quillmoor::ResourceChecks
