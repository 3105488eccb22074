#include "core/crown/alert_sound_rule.h"

#include <cmath>

namespace quillmoor {

bool AlertSoundRule::playIfSpaced(double now) {
    // A time that is no time at all would poison every later comparison.
    if (!std::isfinite(now))
        return false;
    if (lastPlayed && !(now - *lastPlayed >= interval))
        return false;
    lastPlayed = now;
    return true;
}

bool AlertSoundRule::notice(CrownNotice notice, const Conditions& conditions, double now) {
    if (notice != CrownNotice::needsYou || !conditions.enabled)
        return false;
    if (conditions.away) {
        missed = true;
        return false;
    }
    if (conditions.quiet || conditions.focus)
        return false;
    return playIfSpaced(now);
}

bool AlertSoundRule::returned(const Conditions& conditions, double now) {
    if (!missed || conditions.away)
        return false;
    missed = false;
    if (!conditions.enabled || conditions.quiet || conditions.focus)
        return false;
    return playIfSpaced(now);
}

}  // namespace quillmoor
