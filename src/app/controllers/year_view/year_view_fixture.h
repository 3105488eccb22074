#pragma once

// What a self-check render of the Perspective pane fixes instead of the live state: the
// moment, the calendar and the lens. The running app never sets one.

#include "core/foundation/calendar.h"

namespace quillmoor {

// The two ways the Perspective pane looks at time, in the order the switch shows them.
enum class PerspectiveLens : quint8 { year, life };

struct PerspectiveFixture {
    double now = 0;  // seconds since 1970
    Calendar calendar;
    PerspectiveLens lens = PerspectiveLens::year;
};

}  // namespace quillmoor
