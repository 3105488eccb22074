#pragma once

// The timelapse back end without the screen: six synthetic grey frames through the real
// idle filter at Medium, stored as a run stores its frames, compiled by the real
// compiler and the movie read back. No capture and no permission.

#include <QtCore/QFuture>
#include <QtCore/QString>

namespace quillmoor::TimelapseDiagnostics {

// Works inside `folder`; answers the summary line naming the movie, or fails with the
// recorder's own sentences. Main thread; the compile runs on the recording pool.
QFuture<QString> checkCompile(const QString& folder);

// Ends `--check-screen-recording` with this check.
void install();

}  // namespace quillmoor::TimelapseDiagnostics
