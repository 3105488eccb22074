#pragma once

// The offer to move the app into an Applications folder. It is for an app bundle run
// from a translocated or read-only location; a Linux program is never such a bundle, so
// the offer is never shown here, but the rule stays callable.

#include <QtCore/QString>

namespace quillmoor {

namespace AppPlacement {

// True for a path containing "/AppTranslocation/".
bool isTranslocated(const QString& path);

// A path not ending in ".app" never needs a move; a translocated one does; otherwise one
// under "/Volumes/" does when its volume is read-only.
bool needsMove(const QString& bundlePath, bool onReadOnlyVolume);

}  // namespace AppPlacement

namespace MoveToApplicationsPrompt {

// Whether the offer would be shown for this program; nothing is stored, so the check is
// repeated at every launch.
bool presentIfNeeded(const QString& programPath);

}  // namespace MoveToApplicationsPrompt
}  // namespace quillmoor
