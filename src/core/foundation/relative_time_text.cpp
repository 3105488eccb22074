#include "core/foundation/relative_time_text.h"

#include <cmath>

#include <QtCore/QCoreApplication>

#include "core/foundation/count_text.h"

namespace quillmoor::RelativeTimeText {

QString ago(double then, double now) {
    const double elapsed = now - then;
    if (!std::isfinite(elapsed) || elapsed < 1)
        //: A moment ago, as in a clipboard row's copy time.
        return QCoreApplication::translate("Quillmoor", "now");
    const auto whole = [elapsed](double unit) { return qint64(std::floor(elapsed / unit)); };
    constexpr double minute = 60, hour = 3600, day = 86400, week = 7 * day;
    constexpr double month = 30.436875 * day, year = 365.2425 * day;
    if (elapsed < minute)
        return countText("Quillmoor", "%n second(s) ago", whole(1), "Time since a copy.");
    if (elapsed < hour)
        return countText("Quillmoor", "%n minute(s) ago", whole(minute), "Time since a copy.");
    if (elapsed < day)
        return countText("Quillmoor", "%n hour(s) ago", whole(hour), "Time since a copy.");
    if (elapsed < week) {
        if (whole(day) == 1)
            //: The day before today, as a copy time.
            return QCoreApplication::translate("Quillmoor", "yesterday");
        return countText("Quillmoor", "%n day(s) ago", whole(day), "Time since a copy.");
    }
    if (elapsed < month) {
        if (whole(week) == 1)
            //: A copy time one week back.
            return QCoreApplication::translate("Quillmoor", "last week");
        return countText("Quillmoor", "%n week(s) ago", whole(week), "Time since a copy.");
    }
    if (elapsed < year) {
        if (whole(month) == 1)
            //: A copy time one month back.
            return QCoreApplication::translate("Quillmoor", "last month");
        return countText("Quillmoor", "%n month(s) ago", whole(month), "Time since a copy.");
    }
    if (whole(year) == 1)
        //: A copy time one year back.
        return QCoreApplication::translate("Quillmoor", "last year");
    return countText("Quillmoor", "%n year(s) ago", whole(year), "Time since a copy.");
}

}  // namespace quillmoor::RelativeTimeText
