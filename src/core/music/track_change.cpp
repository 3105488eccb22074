/*
 * Compares two track identities, and the player's state, to decide on an announcement; remembering
 * the previous identity is the caller's task.
 */
#include "core/music/track_change.h"

namespace quillmoor::TrackChange {

bool announces(const std::optional<QString>& previous, const std::optional<QString>& current, bool playing) {
    if (!playing || !current || current->isEmpty())
        return false;
    // Testing for a missing previous identity first keeps the dereference valid.
    return !previous || *previous != *current;
}

}  // namespace quillmoor::TrackChange
