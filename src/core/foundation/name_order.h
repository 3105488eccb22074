#pragma once

// The order in which lists of device names are shown: the file manager's order, where
// case does not matter and runs of digits compare by their value ("Headphones 2"
// before "Headphones 10").

#include <QtCore/QStringView>

namespace quillmoor {

// Negative when `a` comes first, positive when `b` does, 0 when neither does. Uses the
// default locale's collation; under the C locale, whose collation knows no numbers,
// it uses American English instead.
int localizedStandardCompare(QStringView a, QStringView b);

// The same collation without the numeric rule: case does not matter, digits compare
// as characters.
int localizedCaseInsensitiveCompare(QStringView a, QStringView b);

}  // namespace quillmoor
