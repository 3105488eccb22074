#pragma once

// The one elapsed-time text of the app: "1:15" under an hour, "1:02:05" from an hour
// on. Used by the recording clock, the focus dial and other running clocks.

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace quillmoor::ElapsedFormat {

// Whole seconds only: a fraction is dropped, a negative or non-finite count is 0 and a
// count above 2^62 is capped. `padsMinutes` widens the minutes to two digits below an
// hour ("01:15"). The separator is ":", as in English; the locale is accepted for the
// callers' sake and does not change the text.
QString text(double seconds, bool padsMinutes = false, const QLocale& locale = QLocale());

}  // namespace quillmoor::ElapsedFormat
