#pragma once

// Turns the kept frames of a timelapse run into an H.264 MPEG-4 movie: written as
// "<name>.partial.mp4", read back to check it plays, then moved to its final name
// (never over an existing file), with the outcome noted in the run's manifest. Blocking;
// the callers run it on the thread pool.

#include <expected>

#include <QtCore/QStringList>

#include "core/recording/screen_recording_error.h"
#include "core/recording/timelapse_manifest.h"

namespace quillmoor::TimelapseCompiler {

// `manifest` and its run folder: done runs leave only their movie behind; a failed
// compile keeps the frames and marks the manifest failed so the run is offered again.
std::expected<ScreenRecordingFile, ScreenRecordingError> finish(TimelapseManifest manifest, const QString& folder);

// The frames in order at `framesPerSecond` into `outputPath`; unreadable frames are
// skipped without leaving a gap.
std::expected<ScreenRecordingFile, ScreenRecordingError> compile(const QStringList& frames, qint64 framesPerSecond,
                                                                 const QString& outputPath);

// "<name>.partial.mp4" beside "<name>.mp4".
QString partialPath(const QString& outputPath);

}  // namespace quillmoor::TimelapseCompiler
