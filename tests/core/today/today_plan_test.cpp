/*
 * Checks a day's plan through its public calls: adding and finishing tasks, the one current task
 * and the moment its clock started, steps, rolling over to another day, the check-in and wrap-up
 * prompts, and the stored JSON. Helpers build a plan from titles at a fixed morning, and the tests
 * then pass later moments by hand, so the results do not follow the system clock. Many cases take
 * a copy of the plan and compare it afterwards, to show that a refused or pointless call changed
 * nothing. Ids are read from the plan after adding, because the plan makes them itself.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QtNumeric>

#include "core/foundation/json.h"
#include "core/foundation/uuid_text.h"
#include "core/today/today_plan.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// In UTC the day borders fall at midnight of the times given to utc(), and no summer-time shift
// moves them.
const Calendar todayCalendar(QTimeZone::utc());

// Gives whole seconds since 1970. Callers add offsets in seconds, as in todayMorning + 60, which
// also allows fractions such as + 0.5.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch());
}

// The default moment of a plan: 09:00, well inside the day, so offsets of seconds or minutes stay
// on 10 March.
const double todayMorning = utc(2026, 3, 10, 9);

// A failed read comes back as an empty result, so callers assert on it before they dereference it.
json::Result<TodayPlan> readTodayPlan(const char* text) {
    return json::decode<TodayPlan>(QByteArray(text), json::KeyStyle::Exact);
}

// All titles are added at the same moment, so the first one becomes current and currentSince()
// equals that moment. Callers rely on this when they expect A to be current at the start.
TodayPlan planWith(const QStringList& titles, double at = todayMorning) {
    TodayPlan plan(at, todayCalendar);
    for (const QString& title : titles)
        EXPECT_TRUE(plan.add(title, at));
    // Reached even if a title was refused: EXPECT reports the failure and goes on, whereas ASSERT
    // cannot be used in a function that returns a value.
    return plan;
}

QStringList titles(const TodayPlan& plan) {
    QStringList result;
    for (const TodayPlan::Task& task : plan.tasks())
        result.append(task.title);
    return result;
}

// A plan of yesterday whose open titles roll over into today's carry-over.
TodayPlan planCarrying(const QStringList& open) {
    // Planned on 9 March with nothing done and no wrap-up, so the rollover to 10 March takes over
    // the open titles.
    TodayPlan plan = planWith(open, utc(2026, 3, 9, 9));
    EXPECT_TRUE(plan.rollOver(todayMorning, todayCalendar));
    return plan;
}

TEST(TodayPlan, DayKeysAreZeroPaddedInTheCallersZone) {
    EXPECT_EQ(TodayPlan::key(utc(2026, 1, 5, 12), todayCalendar), u"2026-01-05"_s);
    const Calendar tokyo(QTimeZone("Asia/Tokyo"));
    // 16:00 UTC is 01:00 the next day in Tokyo, nine hours ahead, so the key must come from the
    // calendar's zone and not from UTC.
    EXPECT_EQ(TodayPlan::key(utc(2026, 1, 5, 16), tokyo), u"2026-01-06"_s);
    // A moment that is not a number gets a key of zeros, which keeps the usual shape but matches
    // no real day.
    EXPECT_EQ(TodayPlan::key(qQNaN(), todayCalendar), u"0000-00-00"_s);
    EXPECT_EQ(TodayPlan(todayMorning, todayCalendar).day(), u"2026-03-10"_s);
}

TEST(TodayPlan, TitlesAreTrimmedAndCutToUserPerceivedCharacters) {
    struct Case {
        QString given;
        QString cleaned;
    };
    // Ten characters over the limit of 120, so the expected result shows the cut and not just the
    // trimming.
    const QString long130 = QString(130, u'x');
    const QString family = u"👨‍👩‍👧"_s;  // one character of five code points
    // Trimming comes before the cut: three spaces and 130 x give 120 x, while cutting first would
    // leave 117. The family emoji shows that the limit counts what a reader sees as one character;
    // counting code points or UTF-16 units would cut far earlier and could split one in the
    // middle.
    const Case cases[] = {
        {u" \t\n\u00a0\u2028Write report\u2029\r\u0085\u3000"_s, u"Write report"_s},
        {u"   "_s + long130, QString(120, u'x')},
        {family.repeated(121), family.repeated(120)},
        {u"\u200bzero width stays\u200b"_s, u"\u200bzero width stays\u200b"_s},  // not white space
        {QString(119, u'x') + u"  tail"_s, QString(119, u'x') + u" "_s},  // the cut is not trimmed again
        {u" \n "_s, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TodayPlan::cleanTitle(c.given), c.cleaned) << c.given.toStdString();
}

TEST(TodayPlan, AddRefusesBlanksAFourthTaskAndDuplicatesInAnyCase) {
    TodayPlan plan(todayMorning, todayCalendar);
    EXPECT_FALSE(plan.add(u" \n\u2028 "_s, todayMorning));
    // The false return alone would not reveal a side effect, so the plan is also compared with a
    // fresh one.
    EXPECT_EQ(plan, TodayPlan(todayMorning, todayCalendar));

    EXPECT_TRUE(plan.add(u"Write Report"_s, todayMorning));
    // Finishing the task before the duplicate attempts shows that the comparison covers done tasks
    // as well as open ones.
    plan.toggle(plan.tasks()[0].id, todayMorning + 1);
    EXPECT_FALSE(plan.add(u"write report"_s, todayMorning));     // a done task still counts
    EXPECT_FALSE(plan.add(u"Write Report  \n"_s, todayMorning));  // cleaned first
    EXPECT_TRUE(plan.add(u"Write  report"_s, todayMorning));  // inner spaces count
    EXPECT_TRUE(plan.add(u"Café"_s, todayMorning));
    EXPECT_EQ(plan.tasks().size(), 3);
    // One of the three tasks is done and still takes up a place: the limit counts tasks, not open
    // tasks.
    EXPECT_FALSE(plan.canAdd());
    EXPECT_FALSE(plan.add(u"Fourth"_s, todayMorning));
    EXPECT_EQ(plan.tasks().size(), 3);
}

// Ignoring case is not enough here. The first title holds U+00E9 as one code point, the second an
// E followed by the combining accent U+0301, and they become equal only when both are brought to
// the same canonical form.
TEST(TodayPlan, DuplicatesCompareCanonicalForms) {
    TodayPlan plan(todayMorning, todayCalendar);
    EXPECT_TRUE(plan.add(u"Caf\u00e9"_s, todayMorning));
    EXPECT_FALSE(plan.add(u"CAFE\u0301"_s, todayMorning));  // decomposed, other case
}

TEST(TodayPlan, AddingSetsCheckInAndTheFirstCurrentTask) {
    TodayPlan plan(todayMorning, todayCalendar);
    ASSERT_TRUE(plan.add(u"First"_s, todayMorning));
    EXPECT_TRUE(plan.checkedIn());
    EXPECT_EQ(plan.currentID(), plan.tasks()[0].id);
    EXPECT_EQ(plan.currentSince(), todayMorning);
    // Added a minute later while a current task exists, so neither the current task nor its clock
    // may move.
    ASSERT_TRUE(plan.add(u"Second"_s, todayMorning + 60));
    EXPECT_EQ(plan.currentID(), plan.tasks()[0].id);
    EXPECT_EQ(plan.currentSince(), todayMorning);
}

TEST(TodayPlan, AddingATitleRemovesItsCarryOverEntriesInAnyCase) {
    TodayPlan plan = planCarrying({u"Call Ann"_s, u"Pay rent"_s});
    // The carry-over is replaced in the stored form, which allows an entry to appear twice with
    // different case and a title that was never a task.
    auto stored = plan.toJson().toObject();
    stored[u"carryOver"_s] = QJsonArray{u"call ann"_s, u"Pay rent"_s, u"Call Ann"_s, u"Tidy"_s};
    auto withCarry = TodayPlan::fromJson(json::Value(stored, json::KeyStyle::Exact));
    // The lines below dereference the result, so a failed read has to stop the test here.
    ASSERT_TRUE(withCarry);
    // The title is cleaned first and then matched without regard to case, so both "call ann" and
    // "Call Ann" go. The other entries keep their order.
    EXPECT_TRUE(withCarry->add(u" Call Ann "_s, todayMorning));
    EXPECT_EQ(withCarry->carryOver(), (QStringList{u"Pay rent"_s, u"Tidy"_s}));
}

TEST(TodayPlan, RemovingTheCurrentTaskPicksTheFirstOpenOne) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s, u"C"_s});
    // The ids are copied up front, because removing a task shifts the positions of those after it.
    const QUuid a = plan.tasks()[0].id, b = plan.tasks()[1].id, c = plan.tasks()[2].id;
    plan.focus(c, todayMorning + 10);
    // The focus goes to A, the first open task in the list, and not to the neighbour B. Its clock
    // starts at the removal, at + 20.
    plan.remove(c, todayMorning + 20);
    EXPECT_EQ(plan.currentID(), a);
    EXPECT_EQ(plan.currentSince(), todayMorning + 20);
    EXPECT_EQ(titles(plan), (QStringList{u"A"_s, u"B"_s}));

    plan.remove(b, todayMorning + 30);  // not current: nothing else changes
    EXPECT_EQ(plan.currentSince(), todayMorning + 20);
    // With no task left the clock is cleared too. Finishing the last open task differs: there the
    // moment stays set.
    plan.remove(a, todayMorning + 40);
    EXPECT_EQ(plan.currentID(), std::nullopt);
    EXPECT_EQ(plan.currentSince(), std::nullopt);
}

TEST(TodayPlan, TogglingMovesTheCurrentTask) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    const QUuid a = plan.tasks()[0].id, b = plan.tasks()[1].id;
    // Finishing the current task does two things with the same moment: it marks A as done and
    // starts the clock of B, the next open task.
    plan.toggle(a, todayMorning + 10);
    EXPECT_EQ(plan.tasks()[0].doneAt, todayMorning + 10);
    EXPECT_EQ(plan.currentID(), b);
    EXPECT_EQ(plan.currentSince(), todayMorning + 10);

    plan.toggle(b, todayMorning + 20);  // the last open one: nothing left, the moment still set
    EXPECT_EQ(plan.currentID(), std::nullopt);
    EXPECT_EQ(plan.currentSince(), todayMorning + 20);
    EXPECT_EQ(plan.current(), std::nullopt);
    EXPECT_TRUE(plan.allDone());

    plan.toggle(b, todayMorning + 30);  // reopened while none is current
    EXPECT_EQ(plan.tasks()[1].doneAt, std::nullopt);
    EXPECT_EQ(plan.currentID(), b);
    EXPECT_EQ(plan.currentSince(), todayMorning + 30);
    // A stands before B in the list, yet reopening it does not take the focus away from B.
    // Reopening sets the current task only when there is none.
    plan.toggle(a, todayMorning + 40);  // reopened while B is current
    EXPECT_EQ(plan.currentID(), b);
    EXPECT_EQ(plan.currentSince(), todayMorning + 30);

    plan.toggle(a, todayMorning + 50);  // done while B is current
    EXPECT_EQ(plan.currentID(), b);
    // An unknown id is ignored. The clock still reads + 30, which also confirms that finishing A
    // at + 50 did not restart it.
    plan.toggle(QUuid::createUuid(), todayMorning + 60);
    EXPECT_EQ(plan.currentSince(), todayMorning + 30);
}

TEST(TodayPlan, FocusPicksOnlyOpenTasksAndKeepsTheClockOfTheCurrentOne) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s, u"C"_s});
    const QUuid a = plan.tasks()[0].id, b = plan.tasks()[1].id, c = plan.tasks()[2].id;
    plan.toggle(c, todayMorning + 5);
    // Taken after C is finished, so the comparison below covers the three focus calls alone.
    const TodayPlan before = plan;
    // Three calls without effect: C is done, the next id is unknown, and A is already current. If
    // the last one counted, it would restart the clock at + 10.
    plan.focus(c, todayMorning + 10);
    plan.focus(QUuid::createUuid(), todayMorning + 10);
    plan.focus(a, todayMorning + 10);
    EXPECT_EQ(plan, before);
    plan.focus(b, todayMorning + 20);
    EXPECT_EQ(plan.currentID(), b);
    EXPECT_EQ(plan.currentSince(), todayMorning + 20);
    EXPECT_EQ(plan.current()->title, u"B"_s);
}

TEST(TodayPlan, StepsAreCleanedAndLimited) {
    TodayPlan plan = planWith({u"A"_s});
    const QUuid a = plan.tasks()[0].id;
    // Twelve titles, two of them blank. The blanks are dropped before the limit of eight is
    // applied, so 1 to 8 remain; cutting to eight first would leave only 1 to 6.
    plan.setSteps({u"1"_s, u" "_s, u"2"_s, u"3"_s, u"\n"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u" 8 "_s, u"9"_s, u"10"_s}, a);
    QStringList kept;
    for (const TodayPlan::Step& step : plan.tasks()[0].steps) {
        kept.append(step.title);
        EXPECT_FALSE(step.done);
    }
    EXPECT_EQ(kept, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s}));
    // At the limit a further step is dropped and the existing ones stay.
    plan.addStep(u"9"_s, a);
    EXPECT_EQ(plan.tasks()[0].steps.size(), 8);

    // The new list replaces the old one as a whole, so a list with nothing but blanks clears the
    // steps.
    plan.setSteps({u" "_s}, a);
    EXPECT_TRUE(plan.tasks()[0].steps.isEmpty());
    plan.addStep(u"  \t"_s, a);
    plan.addStep(u"Open the file"_s, QUuid::createUuid());
    EXPECT_TRUE(plan.tasks()[0].steps.isEmpty());
    plan.addStep(u" Open the file "_s, a);
    EXPECT_EQ(plan.tasks()[0].nextStep()->title, u"Open the file"_s);
}

TEST(TodayPlan, TickingAStepRestartsTheCurrentClock) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    const QUuid b = plan.tasks()[1].id;
    plan.setSteps({u"one"_s, u"two"_s}, b);
    const QUuid one = plan.tasks()[1].steps[0].id;
    // The clock belongs to the plan and not to one task: ticking a step of B restarts it although
    // A is current.
    plan.toggleStep(one, b, todayMorning + 100);  // B is not current
    EXPECT_TRUE(plan.tasks()[1].steps[0].done);
    EXPECT_EQ(plan.currentSince(), todayMorning + 100);
    EXPECT_EQ(plan.tasks()[1].nextStep()->title, u"two"_s);
    // Unticking leaves the clock at + 100, so only progress restarts it.
    plan.toggleStep(one, b, todayMorning + 200);
    EXPECT_FALSE(plan.tasks()[1].steps[0].done);
    EXPECT_EQ(plan.currentSince(), todayMorning + 100);
    EXPECT_EQ(plan.tasks()[1].doneAt, std::nullopt);
}

TEST(TodayPlan, RenameCleansAndIgnoresBlanks) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    plan.rename(plan.tasks()[0].id, u" b "_s);  // no duplicate rule
    EXPECT_EQ(plan.tasks()[0].title, u"b"_s);
    // A title that is blank after cleaning keeps the old one, so a rename cannot leave a task
    // without a title.
    plan.rename(plan.tasks()[0].id, u"\n"_s);
    EXPECT_EQ(plan.tasks()[0].title, u"b"_s);
}

TEST(TodayPlan, RollOverCarriesOpenTitlesOrTheWrapUpChoice) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s, u"C"_s}, utc(2026, 3, 9, 9));
    plan.toggle(plan.tasks()[1].id, utc(2026, 3, 9, 10));
    plan.setSteps({u"step"_s}, plan.tasks()[0].id);
    // The last minute of the same day is no rollover, however late it is.
    EXPECT_FALSE(plan.rollOver(utc(2026, 3, 9, 23, 59), todayCalendar));
    // Each ending below works on its own copy, so all three start from the same evening with A and
    // C open and B done.
    TodayPlan open = plan;
    EXPECT_TRUE(open.rollOver(todayMorning, todayCalendar));
    EXPECT_EQ(open.day(), u"2026-03-10"_s);
    EXPECT_EQ(open.carryOver(), (QStringList{u"A"_s, u"C"_s}));
    EXPECT_TRUE(open.tasks().isEmpty());
    EXPECT_EQ(open.currentID(), std::nullopt);
    EXPECT_EQ(open.currentSince(), std::nullopt);
    EXPECT_FALSE(open.checkedIn());
    EXPECT_FALSE(open.wrappedUp());

    TodayPlan nothing = plan;
    // Wrapping up with an empty list is a choice of its own: nothing is carried. Without a
    // wrap-up, the open titles A and C would be.
    nothing.wrapUp({});
    EXPECT_TRUE(nothing.rollOver(todayMorning, todayCalendar));
    EXPECT_TRUE(nothing.carryOver().isEmpty());
    EXPECT_EQ(nothing.plannedForTomorrow(), std::nullopt);

    TodayPlan four = plan;
    // B is dropped because it is done, "a" because the case differs, and D because there is no
    // such task. Repeats stay, which gives four entries; the rollover then keeps the first three.
    four.wrapUp({u"C"_s, u"A"_s, u"C"_s, u"A"_s, u"B"_s, u"a"_s, u"D"_s});
    EXPECT_EQ(four.plannedForTomorrow(), (QStringList{u"C"_s, u"A"_s, u"C"_s, u"A"_s}));
    EXPECT_TRUE(four.wrappedUp());
    EXPECT_TRUE(four.rollOver(todayMorning, todayCalendar));
    EXPECT_EQ(four.carryOver(), (QStringList{u"C"_s, u"A"_s, u"C"_s}));
}

TEST(TodayPlan, AnEarlierDayNeverWipesThePlan) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    plan.setSteps({u"step"_s}, plan.tasks()[0].id);
    // A ticked step gives the plan progress that would be lost if it were rebuilt from its titles.
    plan.toggleStep(plan.tasks()[0].steps[0].id, plan.tasks()[0].id, todayMorning + 5);
    const TodayPlan before = plan;
    // The clock set back a day, and the same moment seen from a zone to the west.
    EXPECT_FALSE(plan.rollOver(utc(2026, 3, 9, 9), todayCalendar));
    // 02:00 UTC on 10 March is 22:00 on 9 March in New York, so the plan's day lies one day ahead
    // there and is kept.
    EXPECT_FALSE(plan.rollOver(utc(2026, 3, 10, 2), Calendar(QTimeZone("America/New_York"))));
    EXPECT_EQ(plan, before);
    // A moment without a day must not count as a change of day.
    EXPECT_FALSE(plan.rollOver(qQNaN(), todayCalendar));
    EXPECT_EQ(plan, before);
}

TEST(TodayPlan, ADayFarAheadIsStaleAndRollsOver) {
    struct Case {
        double now;
        bool rolls;
    };
    // The plan belongs to 10 March.
    const Case cases[] = {
        {utc(2026, 3, 8, 12), false},  // two days ahead: kept
        {utc(2026, 3, 7, 12), true},   // three days ahead: left by a wrong clock
        {utc(2025, 3, 10, 12), true},
        {utc(2026, 3, 11, 0), true},
    };
    // Each case needs its own plan, because a rollover empties the tasks and changes the day.
    for (const Case& c : cases) {
        TodayPlan plan = planWith({u"A"_s});
        EXPECT_EQ(plan.rollOver(c.now, todayCalendar), c.rolls) << QDateTime::fromSecsSinceEpoch(qint64(c.now)).toString().toStdString();
        if (c.rolls) {
            EXPECT_EQ(plan.day(), TodayPlan::key(c.now, todayCalendar));
            // Open titles are carried even when the plan moves back to an earlier day.
            EXPECT_EQ(plan.carryOver(), QStringList{u"A"_s});
        }
    }
    // Reading requires the day to be text but not to be a date, so this plan loads and the
    // rollover has to deal with it.
    auto odd = readTodayPlan(R"({"day":"someday"})");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->rollOver(todayMorning, todayCalendar));  // a day that is no date never blocks the next
}

TEST(TodayPlan, CheckInIsDueFromTheStartHourOfTheSameDay) {
    // Made at 01:00, before the start hour of 5, so the prompt depends on the hour asked about and
    // not on when the plan began.
    const TodayPlan plan(utc(2026, 3, 10, 1), todayCalendar);
    EXPECT_FALSE(plan.needsCheckIn(utc(2026, 3, 10, 4, 59), 5, todayCalendar));
    EXPECT_TRUE(plan.needsCheckIn(utc(2026, 3, 10, 5), 5, todayCalendar));
    EXPECT_FALSE(plan.needsCheckIn(utc(2026, 3, 11, 9), 5, todayCalendar));  // not rolled over yet
    TodayPlan postponed = plan;
    // Postponing silences the prompt for the rest of this plan's day, here still at 09:00.
    postponed.postponeCheckIn();
    EXPECT_FALSE(postponed.needsCheckIn(utc(2026, 3, 10, 9), 5, todayCalendar));
    // Adding a task counts as checking in, so a plan with a task no longer asks.
    EXPECT_FALSE(planWith({u"A"_s}).needsCheckIn(utc(2026, 3, 10, 9), 5, todayCalendar));
}

TEST(TodayPlan, WrapUpIsDueWhileATaskIsOpen) {
    const double evening = utc(2026, 3, 10, 17);
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    // The hour itself is included: 16:59:59 is too early and 17:00:00 is due.
    EXPECT_FALSE(plan.needsWrapUp(evening - 1, 17, todayCalendar));
    EXPECT_TRUE(plan.needsWrapUp(evening, 17, todayCalendar));
    // A plan without tasks has nothing to wrap up.
    EXPECT_FALSE(TodayPlan(todayMorning, todayCalendar).needsWrapUp(evening, 17, todayCalendar));
    TodayPlan wrapped = plan;
    // "a" matches no open title, so the choice is stored as an empty list. It still counts as
    // wrapped up and ends the prompt.
    wrapped.wrapUp({u"a"_s});  // exact titles only
    EXPECT_EQ(wrapped.plannedForTomorrow(), QStringList());
    EXPECT_FALSE(wrapped.needsWrapUp(evening, 17, todayCalendar));
    for (const auto& task : plan.tasks())
        plan.toggle(task.id, evening);
    EXPECT_FALSE(plan.needsWrapUp(evening, 17, todayCalendar));
}

TEST(TodayPlan, ProgressCountsDoneTasks) {
    // No tasks means a progress of 0 instead of a division by zero, and allDone() is false
    // although no task is open.
    EXPECT_EQ(TodayPlan(todayMorning, todayCalendar).progress(), 0);
    EXPECT_FALSE(TodayPlan(todayMorning, todayCalendar).allDone());
    TodayPlan plan = planWith({u"A"_s, u"B"_s, u"C"_s});
    plan.toggle(plan.tasks()[2].id, todayMorning);
    EXPECT_EQ(plan.doneCount(), 1);
    EXPECT_DOUBLE_EQ(plan.progress(), 1.0 / 3.0);
    plan.dismissCarryOver();
    EXPECT_TRUE(plan.carryOver().isEmpty());
}

TEST(TodayPlan, StoredFormReadsDefaultsAndFailsAsAWhole) {
    // Only the day is required; other fields that are absent take the values of a fresh plan.
    auto bare = readTodayPlan(R"({"day":"2026-03-10"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, TodayPlan(todayMorning, todayCalendar));

    // Null counts as absent for the carry-over and the check-in, and unknown keys are ignored. Ids
    // are read in lower case too but written in upper case.
    auto noSteps = readTodayPlan(R"({"day":"2026-03-10","tasks":[{"id":"0f5b9c2e-1d3a-4b6c-8e7f-90a1b2c3d4e5","title":"A"}],
                            "carryOver":null,"checkedIn":null,"extra":1})");
    ASSERT_TRUE(noSteps);
    EXPECT_TRUE(noSteps->tasks()[0].steps.isEmpty());
    EXPECT_EQ(uuidText(noSteps->tasks()[0].id), u"0F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5"_s);

    // One bad part fails the whole read, with no partly filled plan. The rows include a missing
    // day, a step with only an id and a title, an id in braces, a task without an id, and a null
    // inside the carry-over, although null is accepted for the whole list.
    const char* unreadable[] = {
        R"({})",
        R"({"day":5})",
        R"({"day":"2026-03-10","tasks":[{"id":"0F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5","title":"A",
            "steps":[{"id":"1F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5","title":"s"}]}]})",
        R"({"day":"2026-03-10","tasks":[{"id":"not-a-uuid","title":"A"}]})",
        R"({"day":"2026-03-10","currentID":"{0F5B9C2E-1D3A-4B6C-8E7F-90A1B2C3D4E5}"})",
        R"({"day":"2026-03-10","tasks":[{"title":"A"}]})",
        R"({"day":"2026-03-10","carryOver":["a",null]})",
        R"({"day":"2026-03-10","checkedIn":"yes"})",
        R"({"day":"2026-03-10","currentSince":"now"})",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(readTodayPlan(text)) << text;
}

TEST(TodayPlan, StoredFormRoundTripsAndWritesOnlyPresentOptionals) {
    TodayPlan plan = planWith({u"A"_s, u"B"_s});
    plan.setSteps({u"one"_s}, plan.tasks()[0].id);
    // The half second checks that moments are stored with their fraction.
    plan.toggle(plan.tasks()[1].id, todayMorning + 0.5);
    const QJsonObject fresh = TodayPlan(todayMorning, todayCalendar).toJson().toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. An unset current
    // task, its moment and the choice for tomorrow have no key at all.
    EXPECT_EQ(fresh.keys(), (QStringList{u"carryOver"_s, u"checkedIn"_s, u"day"_s, u"tasks"_s, u"wrappedUp"_s}));

    // Sets the last optional field, so that the comparisons below cover it too.
    plan.wrapUp({u"A"_s});
    const QJsonObject object = plan.toJson().toObject();
    EXPECT_EQ(object[u"currentID"_s].toString(), uuidText(plan.tasks()[0].id));
    EXPECT_EQ(object[u"currentID"_s].toString(), object[u"currentID"_s].toString().toUpper());
    EXPECT_FALSE(object[u"tasks"_s][0].toObject().contains(u"doneAt"_s));
    EXPECT_EQ(object[u"tasks"_s][1][u"doneAt"_s].toDouble(), todayMorning + 0.5);
    const auto back = TodayPlan::fromJson(json::Value(object, json::KeyStyle::Exact));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plan);
    // The second way goes through JSON text, which also checks that numbers keep their exact value
    // when written and parsed.
    const auto again = json::decode<TodayPlan>(QJsonDocument(object).toJson(), json::KeyStyle::Exact);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, plan);
}

}  // namespace
}  // namespace quillmoor
