#pragma once

// The time of day as every text of the app shows it: hours and minutes in the locale's
// short form, never the seconds that some locales' short form (the C locale's among them)
// carries.

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTime>

namespace quillmoor {

// The locale's short time format without its seconds field.
QString timeOfDayFormat(const QLocale& locale = QLocale());

QString timeOfDayText(const QTime& time, const QLocale& locale = QLocale());

}  // namespace quillmoor
