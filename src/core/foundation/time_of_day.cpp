#include "core/foundation/time_of_day.h"

#include <QtCore/QRegularExpression>

namespace quillmoor {

QString timeOfDayFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A seconds field with the separator before it ("HH:mm:ss", "h.mm.ss a"); quoted
    // literals are left alone.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z' ]?s+"));
    format.remove(seconds);
    return format.trimmed();
}

QString timeOfDayText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, timeOfDayFormat(locale));
}

}  // namespace quillmoor
