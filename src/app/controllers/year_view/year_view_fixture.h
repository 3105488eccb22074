#pragma once

// What a self-check render of the year view pane fixes instead of the live state: the
// moment, the calendar and the lens. The running app never sets one.

#include "core/foundation/calendar.h"

namespace quillmoor {

// The two ways the year view pane looks at time, in the order the switch shows them.
enum class YearViewLens : quint8 { year, life };

struct YearViewFixture {
    double now = 0;  // seconds since 1970
    Calendar calendar;
    YearViewLens lens = YearViewLens::year;
};

}  // namespace quillmoor
