/*
 * Builds time labels from several views for one fixed moment and checks that each shows hours and
 * minutes without seconds, under a default locale whose short time form includes them.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include "app/views/inbox/attention_card.h"
#include "app/views/inbox/inbox_pane.h"
#include "app/views/signals/signals_overview_view.h"
#include "app/views/today/day_plan_card.h"
#include "app/views/weather/weather_forecast_chart.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Under LANG=C the short time form is "HH:mm:ss": every label of a time of day must still
// read hours and minutes only.
TEST(TimeLabels, EveryTimeOfDayReadsHoursAndMinutesInTheCLocale) {
    const QLocale c = QLocale::c();
    // laterTime() below takes no locale argument, so the default is set as well as passing c to
    // the others.
    QLocale::setDefault(c);
    const QDateTime at(QDate(2026, 12, 15), QTime(14, 5, 42));
    const double seconds = double(at.toSecsSinceEpoch());
    InboxItem item;
    item.lastSeen = seconds;
    struct Label {
        const char* name;
        QString text;
    };
    for (const Label& label : QList<Label>{
             {"watch note", InboxRowText::watchNote(item, c).value_or(QString())},
             {"lost link", InboxPane::lostLink(u"Desk"_s, SourceFreshness::Link::disconnected(seconds), c)},
             {"integration update", SignalsOverviewView::updatedText(seconds, c, QTimeZone::systemTimeZone())},
             {"forecast hour", weatherShortTime(c, at.time())},
             {"day plan later", DayPlanCard::laterTime()},
         }) {
        static const QRegularExpression hoursAndMinutes(u"\\b\\d{1,2}:\\d{2}\\b(?!:)"_s);
        EXPECT_TRUE(hoursAndMinutes.match(label.text).hasMatch()) << label.name << ": " << label.text.toStdString();
        // The first pattern alone would accept "14:05:42" through its tail "05:42", so this second
        // search rejects a text with a seconds part.
        EXPECT_FALSE(label.text.contains(QRegularExpression(u"\\d:\\d\\d:\\d\\d"_s)))
            << label.name << ": " << label.text.toStdString();
    }
    // The default locale is process-wide, so later tests get US English instead of the C locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace
}  // namespace quillmoor
