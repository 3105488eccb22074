#pragma once

// The one "%" text of the app: a fraction as a whole percent in the user's locale
// ("42%"). Every view that shows a percentage goes through here.

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace quillmoor::PercentText {

// 0.42 → "42%". A value that is not a number gives "–"; a huge one is capped.
QString format(double fraction, const QLocale& locale = QLocale());

}  // namespace quillmoor::PercentText
