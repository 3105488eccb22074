#pragma once

// The front door's small checks of one production mechanism each against the real
// machine: the resources an installed copy carries, an agent thread's deep link and the
// application that would open it, the screen-recording pipeline with synthetic frames,
// and a Codex thread's live state over SSH. Main thread only.

#include <expected>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QString>

namespace quillmoor {

class Workspace;

namespace ResourceChecks {

// `--check-resources` over the resources folder (share/quillmoor beside bin/): "Quillmoor
// resources: valid; brand optical PNGs: valid; demo machine: <host>", or none when the
// collector script is missing or the two brand marks are not two valid, different
// pictures (the process then ends with status 1 and says nothing).
std::optional<QString> resources(const QString& folder);

// `--check-thread-link ID`: "Thread link: <url>; handler: <desktop id>", or the failure
// "No Codex link handler is available." when a self-check store has no link for the id
// or no application is registered for it.
std::expected<QString, QString> threadLink(const QString& threadID, Workspace& workspace);

// `--check-screen-recording DIR`: the still-frame and starting-cancellation checks, then
// the timelapse compile when it is built in; their sentences joined by line feeds.
QFuture<QString> screenRecording(const QString& folder);

// `--check-codex DESTINATION ID`: "Codex thread state: <state>" or the bridge's error.
std::expected<QString, QString> codexThread(const QString& destination, const QString& threadID);

}  // namespace ResourceChecks
}  // namespace quillmoor
