#pragma once

// A length of time in one abbreviated unit, such as "6 hr" or "40 min": hours from an
// hour on, else minutes, rounded to the nearest whole unit (half up) and never with a
// fraction. For short running texts like the weekly summary line.

#include <QtCore/QString>

namespace quillmoor::ShortDuration {

// A negative or non-finite length counts as 0 ("0 min"); a huge one is capped.
QString text(double seconds);

}  // namespace quillmoor::ShortDuration
