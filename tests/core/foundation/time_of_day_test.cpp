#include <gtest/gtest.h>

#include "core/foundation/time_of_day.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(TimeOfDay, HoursAndMinutesInEveryLocale) {
    struct Case {
        QLocale locale;
        QString shown;
    };
    const QTime time(14, 5, 42);
    for (const Case& c : QList<Case>{
             {QLocale::c(), u"14:05"_s},
             {QLocale(QLocale::English, QLocale::UnitedStates), u"2:05\u202FPM"_s},
             {QLocale(QLocale::English, QLocale::UnitedKingdom), u"14:05"_s},
             {QLocale(QLocale::German, QLocale::Germany), u"14:05"_s},
             {QLocale(QLocale::Finnish, QLocale::Finland), u"14.05"_s},
         }) {
        const QString shown = timeOfDayText(time, c.locale);
        // Some data releases use a plain space before the day period.
        EXPECT_EQ(QString(shown).replace(u' ', u'\u202F'), QString(c.shown).replace(u' ', u'\u202F'))
            << c.locale.name().toStdString();
        EXPECT_FALSE(shown.contains(u"42"_s)) << c.locale.name().toStdString();
    }
    // Every locale Qt knows: never the seconds.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry))
        EXPECT_FALSE(timeOfDayFormat(locale).contains(u's')) << locale.name().toStdString();
}

}  // namespace
}  // namespace quillmoor
