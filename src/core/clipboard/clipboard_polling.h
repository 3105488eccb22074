#pragma once

// How often the clipboard monitor looks for a change: often while copies come in,
// rarely once the clipboard has been quiet for a minute.

namespace quillmoor::ClipboardPolling {

inline constexpr double active = 0.75;  // seconds between polls while changes are recent
inline constexpr double idle = 2;
inline constexpr double idleAfter = 60;  // seconds without a change before polling turns idle

// A value that is not a number counts as recent.
constexpr double interval(double sinceChange) {
    return sinceChange >= idleAfter ? idle : active;
}

}  // namespace quillmoor::ClipboardPolling
