#pragma once

// Short display texts for telemetry numbers. Plain, never localized: a full stop as
// the decimal separator and no digit grouping, whatever the user's locale.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::Format {

// `value` written as C's "%.*f" with `decimals` as the precision, then `suffix`.
// Absent, infinite and not-a-number values give an em dash without the suffix, and so
// does a precision above 4096, which no view asks for.
QString value(std::optional<double> value, const QString& suffix, int decimals);

// A byte count in gibibytes (2^30 bytes) with one decimal and no unit.
QString gib(std::optional<double> bytes);

// A token count in short form: "999", "1.00k", "10.0k", "1.00M".
QString tokens(std::optional<qint64> count);

}  // namespace quillmoor::Format
