/*
 * Checks the welcome tour: moving between its three cards, deciding who sees it, and the sentence
 * that sums up found sessions. The tour is a small value holding the current step and the
 * direction of the last move, and comparing two tours compares both. Stepping past either end
 * changes nothing. The other two parts are static functions that depend on their arguments alone.
 */
#include <gtest/gtest.h>

#include "core/welcome/welcome_tour.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Step = WelcomeTour::Step;

TEST(WelcomeTour, NextWalksForwardUntilTheLastCard) {
    WelcomeTour tour;
    EXPECT_TRUE(tour.isFirst());
    EXPECT_TRUE(tour.next());
    EXPECT_EQ(tour.step(), Step::approvals);
    EXPECT_TRUE(tour.next());
    // next() reports whether it moved. On the last card it returns false and leaves the step and
    // the forward direction as they were.
    EXPECT_FALSE(tour.next());
    EXPECT_EQ(tour, WelcomeTour(Step::always));
    EXPECT_TRUE(tour.isLast());
    EXPECT_TRUE(tour.forward());
}

TEST(WelcomeTour, BackTurnsTheDirectionAndStopsAtTheFirstCard) {
    WelcomeTour tour(Step::always);
    tour.back();
    EXPECT_EQ(tour.step(), Step::approvals);
    EXPECT_FALSE(tour.forward());
    tour.back();
    EXPECT_EQ(tour.step(), Step::found);

    WelcomeTour fresh;
    fresh.back();
    EXPECT_EQ(fresh, WelcomeTour());  // unchanged, forward included
    EXPECT_TRUE(fresh.forward());

    // Moving on from a tour that last went back turns the direction forward again.
    tour.next();
    EXPECT_TRUE(tour.forward());
}

TEST(WelcomeTour, StepsHaveIntegerRawValues) {
    EXPECT_EQ(WelcomeTour::count, 3);
    // Raw values double as positions in allSteps, so reordering the steps would change both
    // together; 3 and -1 lie just outside the range and give nullopt.
    for (qint64 raw = 0; raw < 3; ++raw) {
        const auto step = welcomeStepFromRaw(raw);
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(toRaw(*step), raw);
        EXPECT_EQ(WelcomeTour::allSteps[size_t(raw)], *step);
    }
    EXPECT_EQ(welcomeStepFromRaw(3), std::nullopt);
    EXPECT_EQ(welcomeStepFromRaw(-1), std::nullopt);
}

TEST(WelcomeTour, PresentsOnlyToAFreshUser) {
    // One sign of earlier use is enough to hold the tour back: the completed flag, one key from
    // existingUserKeys(), or an activity file. Other keys do not count, not even welcomeCompleted,
    // since completion arrives as its own argument.
    const struct {
        const char* name;
        bool completed;
        QStringList keys;
        bool activity;
        bool present;
    } cases[] = {
        {"fresh", false, {}, false, true},
        {"unrelated keys", false, {u"demoMode"_s, u"welcomeCompleted"_s}, false, true},
        {"ssh destination only", false, {u"sshDestination"_s}, false, false},
        {"today plan", false, {u"todayPlan"_s}, false, false},
        {"activity file only", false, {}, true, false},
        {"completed", true, {}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WelcomeTour::shouldPresent(c.completed, c.keys, c.activity), c.present) << c.name;
    EXPECT_EQ(WelcomeTour::existingUserKeys(),
              (QStringList{u"inboxSeenAt"_s, u"inboxClearances"_s, u"focusHistory"_s, u"todayPlan"_s,
                           u"weatherPlace"_s, u"sshDestination"_s}));
}

TEST(WelcomeTour, FoundSummaryCountsEachAgent) {
    // Counts of zero or less are left out one by one, not added up: -2 and 2 still give "2 Codex
    // sessions". With nothing left the result is nullopt, not an empty string. Large numbers get
    // no thousands separator.
    const struct {
        qint64 claude, codex;
        std::optional<QString> text;
    } cases[] = {
        {2, 1, u"2 Claude Code sessions and 1 Codex session"_s},
        {0, 3, u"3 Codex sessions"_s},
        {1, 0, u"1 Claude Code session"_s},
        {1000, 0, u"1000 Claude Code sessions"_s},
        {0, 0, std::nullopt},
        {-2, -1, std::nullopt},
        {-2, 2, u"2 Codex sessions"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WelcomeTour::foundSummary(c.claude, c.codex), c.text) << c.claude << "," << c.codex;
}

// OpenCode sessions count too, named last, so a panel of rows never sits under
// "Nothing running yet".
TEST(WelcomeTour, FoundSummaryNamesOpenCodeLast) {
    // Two parts are joined by "and"; with three, a comma separates the first two.
    const struct {
        qint64 claude, codex, opencode;
        std::optional<QString> text;
    } cases[] = {
        {0, 0, 1, u"1 OpenCode session"_s},
        {1, 0, 2, u"1 Claude Code session and 2 OpenCode sessions"_s},
        {2, 1, 1, u"2 Claude Code sessions, 1 Codex session and 1 OpenCode session"_s},
        {0, 0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WelcomeTour::foundSummary(c.claude, c.codex, c.opencode), c.text) << c.opencode;
}

}  // namespace
}  // namespace quillmoor
