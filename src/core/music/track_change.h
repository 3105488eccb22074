#pragma once

// Whether a freshly read track is a change worth announcing. A track's identity is its
// title, the unit separator (U+001F) and its artist.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::TrackChange {

// True for a playing, non-empty current identity that differs from the previous one
// (or follows none); a paused or stopped player never announces.
bool announces(const std::optional<QString>& previous, const std::optional<QString>& current, bool playing);

}  // namespace quillmoor::TrackChange
