#pragma once

// "5 minutes ago", "yesterday", "last week": how long ago something happened, in words,
// with the largest unit that fits. Worked out once, not ticking.

#include <QtCore/QString>

namespace quillmoor::RelativeTimeText {

// `then` and `now` in seconds since 1970. A time in the future (a clock set back)
// reads as "now", as does anything under a second ago.
QString ago(double then, double now);

}  // namespace quillmoor::RelativeTimeText
