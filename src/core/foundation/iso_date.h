#pragma once

// The one strict ISO 8601 date-time reader and writer. Qt's ISODate also takes a time
// without a zone as local time, which would make stored or fetched times depend on the
// machine's zone; this reader insists on "Z" or a ±hh:mm offset.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor::isodate {

enum class Fraction : bool {
    refused,  // "2025-03-07T09:05:02Z" only
    allowed,  // also "2025-03-07T09:05:02.123Z" (any number of digits)
};

// Reads "yyyy-MM-ddTHH:mm:ss" followed by "Z" or "+hh:mm"/"-hh:mm" into seconds since
// 1970. Calendar dates and times must exist (no 30 February, no hour 24, no leap
// second). Anything else, surrounding white space included, gives none.
std::optional<double> parse(QStringView text, Fraction fraction = Fraction::refused);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC; the fraction of a second is dropped (rounded toward
// the past). None for a time that is not finite or outside years 1–9999.
std::optional<QString> formatUtc(double secondsSince1970);

}  // namespace quillmoor::isodate
