#pragma once

// The timelapse back end without the screen: six synthetic grey frames through the real
// idle filter at Medium, stored as a run stores its frames, compiled by the real
// compiler and the movie read back. No capture and no permission.

#include <expected>
#include <functional>

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/recording/screen_recording_error.h"

namespace quillmoor::TimelapseDiagnostics {

// Turns the kept frames into the movie at a frame rate; the real compiler unless a test
// hands the check a broken one.
using Compile = std::function<std::expected<ScreenRecordingFile, ScreenRecordingError>(
    const QStringList& frames, qint64 framesPerSecond, const QString& movie)>;

// Works inside `folder`; answers the summary line naming the movie, or fails with the
// recorder's own sentences. Main thread; the compile runs on the recording pool.
QFuture<QString> checkCompile(const QString& folder, Compile compile = {});

// Ends `--check-screen-recording` with this check.
void install();

}  // namespace quillmoor::TimelapseDiagnostics
