/*
 * Proves the timelapse path on painted frames: grey images pass the idle filter, the kept ones are
 * written as JPEGs, a job compiles them into a movie, and the result is measured and inspected.
 * Frame making runs at once in the caller, and its diagnostic failures are turned into a failed
 * future. The verdict on the movie comes later on the application object's thread, where a throw
 * fails the returned future.
 */
#include "app/diagnostics/timelapse_diagnostics.h"

#include <array>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/recording_pool.h"
#include "app/controllers/recording/timelapse_compiler.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/recording/idle_frame_filter.h"
#include "core/recording/timelapse_plan.h"

namespace quillmoor::TimelapseDiagnostics {

namespace {

constexpr int kTimelapseCheckWidth = 640;
constexpr int kTimelapseCheckHeight = 360;
constexpr qint64 kTimelapseCheckFrameRate = 24;
// Traced through the greys below: the first 40 is kept, 40 and 41 are idle, 200 is kept, its
// repeat is idle, and 90 is kept, which makes 3.
constexpr qint64 kTimelapseCheckExpectedKept = 3;
// A drift of one level (40 to 41) must stay idle; 200 and 90 are real changes.
constexpr std::array<int, 6> kTimelapseCheckGreys{40, 40, 41, 200, 200, 90};

// Does not return, which is why callers may dereference the thumbnail or the compiled result right
// after their check.
[[noreturn]] void failWith(const ScreenRecordingError& error) {
    ModuleDiagnostics::fail(error.description());
}

QString uuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

QFuture<QString> checkCompile(const QString& folder, Compile compile) {
    // An empty function means the real compiler; the installed step takes this path, and a caller
    // can pass its own instead.
    if (!compile)
        compile = TimelapseCompiler::compile;
    const QString framesFolder = QDir(folder).filePath(QStringLiteral("timelapse-frames-") + uuidText());
    const QString movie = QDir(folder).filePath(QStringLiteral("timelapse-") + uuidText() + QStringLiteral(".mp4"));
    try {
        if (!QDir().mkpath(framesFolder))
            ModuleDiagnostics::fail(QStringLiteral("The folder %1 could not be created.").arg(framesFolder));
        IdleFrameFilter filter(IdleFrameSensitivity::medium);
        qint64 kept = 0;
        for (const int grey : kTimelapseCheckGreys) {
            QImage frame(kTimelapseCheckWidth, kTimelapseCheckHeight, QImage::Format_RGB32);
            if (frame.isNull())
                failWith(ScreenRecordingError::invalidOutput());
            frame.fill(QColor(grey, grey, grey));
            const auto thumbnail = TimelapseStorage::thumbnail(frame);
            if (!thumbnail)
                failWith(ScreenRecordingError::invalidOutput());
            if (!filter.admit(*thumbnail))
                continue;
            // Counted before naming, so the file names are built from 1, 2, 3 without gaps where
            // idle frames were dropped.
            ++kept;
            if (const auto written =
                    TimelapseStorage::writeJPEG(frame, QDir(framesFolder).filePath(TimelapseStorage::frameName(kept)));
                !written)
                failWith(written.error());
        }
        // Checked before compiling, so a filter that keeps too much or too little is not reported
        // as a wrong movie length.
        if (kept != kTimelapseCheckExpectedKept)
            failWith(ScreenRecordingError::encoder(
                QStringLiteral("The idle frame filter kept %1 of six synthetic frames, expected 3.").arg(kept)));
    } catch (const DiagnosticFailure& failure) {
        return ModuleDiagnostics::failedCheck(failure.message());
    }

    const QStringList frames = TimelapseStorage::frames(framesFolder);
    // The job captures copies, because this function returns the future without waiting for it.
    return runRecordingJob([compile, frames, movie] { return compile(frames, kTimelapseCheckFrameRate, movie); })
        .then(QCoreApplication::instance(), [framesFolder](const std::expected<ScreenRecordingFile, ScreenRecordingError>& compiled) {
            if (!compiled)
                failWith(compiled.error());
            const double expected = double(kTimelapseCheckExpectedKept) /
                                    double(TimelapsePlan(2, kTimelapseCheckFrameRate).framesPerSecond());
            // Three frames at 24 per second last 0.125 s. The tolerance of 0.01 s is below one
            // frame's 0.042 s, so one frame more or less fails.
            if (std::fabs(compiled->duration - expected) >= 0.01)
                failWith(ScreenRecordingError::encoder(QString::asprintf(
                    "The timelapse lasts %.3f seconds, expected 0.125.", compiled->duration)));
            const auto inspection = inspectMovie(compiled->path);
            if (!inspection)
                ModuleDiagnostics::fail(inspection.error());
            if (inspection->videoStreams != 1 || !inspection->h264 || inspection->audioStreams != 0 ||
                inspection->size != QSize(kTimelapseCheckWidth, kTimelapseCheckHeight))
                failWith(ScreenRecordingError::invalidOutput());
            // Reached only when the movie has passed; the movie itself stays, as the answer names
            // its path.
            QDir(framesFolder).removeRecursively();
            return QStringLiteral("Synthetic timelapse: six frames, three kept by the Medium idle filter, compiled to "
                                  "%1; %2 seconds at 24 frames per second, 640×360, MP4 with no audio. No screen "
                                  "access or permission request.")
                .arg(compiled->path, QString::asprintf("%.3f", compiled->duration));
        });
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::screenRecordingTimelapse,
                             [](const QString& folder) { return checkCompile(folder); });
}

}  // namespace quillmoor::TimelapseDiagnostics
