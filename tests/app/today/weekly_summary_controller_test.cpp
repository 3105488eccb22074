/*
 * Checks the line that sums up last week when the panel is first opened in a new one. The
 * controller reads time and calendar through lambdas, so a test records counts on one date, moves
 * m_now into the following week and reports the panel as opened. Counts, setting and the mark for
 * a week already used live in shared in-memory preferences; a second make() on them therefore acts
 * as a restart. The clock has to be moved before the call it should affect.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "app/controllers/today/weekly_summary_controller.h"
#include "core/foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Local time is UTC+1 all year. 14 December 2026 is a Monday.
double summaryLocal(int month, int day, int hour) {
    return double(QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone(3600)).toSecsSinceEpoch());
}

class WeeklySummaryControllerTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    // A Wednesday, in the week from 7 to 13 December when weeks begin on Monday.
    double m_now = summaryLocal(12, 9, 12);
    Calendar m_calendar{QTimeZone(3600), Qt::Monday};

    // The lambdas look up m_now and m_calendar at each call, so a controller already built sees
    // later changes to them.
    std::unique_ptr<WeeklySummaryController> make() {
        return std::make_unique<WeeklySummaryController>(
            m_defaults, [this] { return m_now; }, [this] { return m_calendar; });
    }
};

TEST_F(WeeklySummaryControllerTest, TheFirstOpeningOfAWeekOffersLastWeekOnceAndClosingWithdrawsIt) {
    auto weekly = make();
    for (int i = 0; i < 4; ++i)
        weekly->recordAnswer();
    // Three tasks ticked and one unticked leave 3 − 1 = 2, the number the line must give.
    weekly->recordTask(true);
    weekly->recordTask(true);
    weekly->recordTask(true);
    weekly->recordTask(false);
    m_now = summaryLocal(12, 14, 9);
    int changes = 0;
    // Connected only after the counts are recorded, so the single change counted is the line being
    // offered.
    QObject::connect(weekly.get(), &WeeklySummaryController::changed, [&] { ++changes; });
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_EQ(weekly->line(), u"Last week: 4 requests answered from the notch · 2 tasks done"_s);
    EXPECT_EQ(changes, 1);
    weekly->panelVisibilityChanged(false, FocusHistory());
    EXPECT_FALSE(weekly->line().has_value());
    // A later opening that week, also after a restart, offers nothing.
    m_now = summaryLocal(12, 18, 9);
    auto restarted = make();
    restarted->panelVisibilityChanged(true, FocusHistory());
    EXPECT_FALSE(restarted->line().has_value());
    // The mark names the week of the opening, not the week summed up: 14 December 2026 falls in
    // week 51.
    EXPECT_EQ(restarted->gate().lastWeek(), u"2026-51"_s);
}

TEST_F(WeeklySummaryControllerTest, TheLineNamesOnlyTheCountsAboveZeroInOrder) {
    // The summary's fields are answers, focus minutes and tasks, in that order. From an hour up,
    // minutes are rounded to the nearest hour: 89 gives 1 hr, and 90, exactly halfway, gives 2 hr.
    // 45 stays in minutes.
    const struct {
        WeeklySummary summary;
        std::optional<QString> line;
    } cases[] = {
        {{0, 0, 0}, std::nullopt},
        {{4, 0, 2}, u"Last week: 4 requests answered from the notch · 2 tasks done"_s},
        {{1, 360, 3}, u"Last week: 1 request answered from the notch · 6 hr focus · 3 tasks done"_s},
        {{0, 45, 0}, u"Last week: 45 min focus"_s},
        {{0, 89, 0}, u"Last week: 1 hr focus"_s},
        {{0, 90, 0}, u"Last week: 2 hr focus"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeeklySummaryController::text(c.summary), c.line) << c.summary.focusMinutes;
}

TEST_F(WeeklySummaryControllerTest, FocusMinutesOfLastWeekJoinTheLine) {
    auto weekly = make();
    FocusHistory focus;
    // 200 + 160 = 360 minutes, which is 6 hr. Had the 500 minutes of the 14th been counted, 860
    // minutes would read as 14 hr.
    focus.record(200, summaryLocal(12, 8, 11));
    focus.record(160, summaryLocal(12, 11, 15));
    focus.record(500, summaryLocal(12, 14, 8));  // this week: not counted
    m_now = summaryLocal(12, 14, 9);
    weekly->panelVisibilityChanged(true, focus);
    EXPECT_EQ(weekly->line(), u"Last week: 6 hr focus"_s);
}

TEST_F(WeeklySummaryControllerTest, WithTheSettingOffNothingIsOfferedOrMarkedUntilItIsOnAgain) {
    auto weekly = make();
    weekly->recordAnswer();
    m_now = summaryLocal(12, 14, 9);
    weekly->setEnabled(false);
    EXPECT_EQ(m_defaults.boolean(u"weeklySummaryLine"_s), false);
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_FALSE(weekly->line().has_value());
    // An opening with the setting off leaves the week unmarked. That is why the line can still be
    // offered below, in the same week, once the setting is on.
    EXPECT_FALSE(weekly->gate().lastWeek().has_value());
    weekly->panelVisibilityChanged(false, FocusHistory());
    // A new controller reads the setting from the preferences, so the choice survives a restart.
    EXPECT_EQ(make()->enabled(), false);

    weekly->setEnabled(true);
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_EQ(weekly->line(), u"Last week: 1 request answered from the notch"_s);
    // Switching off withdraws a line on screen.
    weekly->setEnabled(false);
    EXPECT_FALSE(weekly->line().has_value());
}

TEST_F(WeeklySummaryControllerTest, DismissingKeepsTheWeekMarked) {
    auto weekly = make();
    weekly->recordAnswer();
    m_now = summaryLocal(12, 14, 9);
    weekly->panelVisibilityChanged(true, FocusHistory());
    ASSERT_TRUE(weekly->line().has_value());
    weekly->dismiss();
    EXPECT_FALSE(weekly->line().has_value());
    // Closing and opening again within the same week must not bring the line back, since the
    // opening that offered it has already marked the week.
    weekly->panelVisibilityChanged(false, FocusHistory());
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_FALSE(weekly->line().has_value());
}

TEST_F(WeeklySummaryControllerTest, AnEmptyWeekUsesUpItsOpening) {
    auto weekly = make();
    m_now = summaryLocal(12, 14, 9);
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_FALSE(weekly->line().has_value());
    EXPECT_TRUE(m_defaults.data(u"weeklySummaryGate"_s).has_value());
    // Counts that arrive later that week wait for next week's line.
    m_now = summaryLocal(12, 7, 9);
    weekly->recordAnswer();
    m_now = summaryLocal(12, 15, 9);
    weekly->panelVisibilityChanged(true, FocusHistory());
    EXPECT_FALSE(weekly->line().has_value());
}

TEST_F(WeeklySummaryControllerTest, TheUsersFirstWeekdayDecidesWhichWeekASundayBelongsTo) {
    const struct {
        Qt::DayOfWeek first;
        bool offered;
    } cases[] = {{Qt::Monday, true}, {Qt::Sunday, false}};
    for (const auto& c : cases) {
        // New preferences for each case, set before make(), so that neither the tally nor the week
        // marked by the first case reaches the second.
        m_defaults = Preferences::inMemory();
        m_calendar = Calendar(QTimeZone(3600), c.first);
        auto weekly = make();
        m_now = summaryLocal(12, 13, 20);  // Sunday
        weekly->recordTask(true);
        m_now = summaryLocal(12, 14, 9);  // Monday
        weekly->panelVisibilityChanged(true, FocusHistory());
        EXPECT_EQ(weekly->line().has_value(), c.offered) << c.first;
    }
}

TEST_F(WeeklySummaryControllerTest, UnreadableStoredDataStartsEmptyAndIsReplacedAtTheNextWrite) {
    // The first two values are valid JSON of the wrong shape, a number for the days and an array
    // for the gate; the third is text where a boolean belongs. They read as no days, no week
    // marked and the setting on.
    m_defaults.setData("dailyTally", "{\"days\": 3}");
    m_defaults.setData("weeklySummaryGate", "[1]");
    m_defaults.setValue("weeklySummaryLine", u"yes"_s);
    auto weekly = make();
    EXPECT_TRUE(weekly->tally().days().isEmpty());
    EXPECT_FALSE(weekly->gate().lastWeek().has_value());
    EXPECT_TRUE(weekly->enabled());
    weekly->recordAnswer();
    // A second controller finds the one answer, so the write replaced the unreadable tally with
    // one that can be read.
    EXPECT_EQ(make()->today(DailyTally::Kind::answered), 1);
}

}  // namespace
}  // namespace quillmoor
