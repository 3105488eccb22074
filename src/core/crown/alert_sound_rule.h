#pragma once

// Whether the needs-you sound plays now: only when sounds are on, never during a call,
// share, recording or take, nor during a system Focus, at most once every 30 seconds,
// and once on return for what came while the user was away.

#include <optional>

#include "core/notices/crown_notice.h"

namespace quillmoor {

struct AlertSoundRule {
    struct Conditions {
        bool enabled = true;  // alert sounds are switched on
        bool quiet = false;   // the privacy curtain holds one of its triggers
        bool focus = false;   // a system Focus is on
        bool away = false;    // the screen is locked or the login session inactive

        bool operator==(const Conditions&) const = default;
    };

    // Least spacing between two sounds, in seconds.
    static constexpr double interval = 30;

    std::optional<double> lastPlayed;  // seconds since 1970
    bool missed = false;               // a needs-you notice came while away, not yet made up for

    // True when the sound plays now for this notice.
    bool notice(CrownNotice notice, const Conditions& conditions, double now);
    // Called when the user has just come back; true when the missed sound plays now.
    bool returned(const Conditions& conditions, double now);

    bool operator==(const AlertSoundRule&) const = default;

private:
    // Plays unless the last sound is less than `interval` ago (or in the future).
    bool playIfSpaced(double now);
};

}  // namespace quillmoor
