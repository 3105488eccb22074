/*
 * Checks LipCues, which receives the current lip and a time in seconds through next() and returns
 * the set of cues due at that moment. The object remembers earlier calls, so the order of calls
 * within a test matters. Entering needs-you gives arrive, later output gives glint and a later
 * finish gives close; the first two also have to wait out a gap.
 */
#include <gtest/gtest.h>

#include "core/sessions/lip_cues.h"

namespace quillmoor::lip_cues_test {
namespace {

using Lip = AgentStatus::Lip;
using Tone = AgentStatus::Lip::Tone;
using Cue = LipCues::Cue;
using Cues = QSet<Cue>;

const std::optional<Lip> kNoLip;

Lip needsYou() {
    return Lip{Tone::needsYou(), std::nullopt, std::nullopt};
}

Lip working(std::optional<double> output) {
    return Lip{Tone::working(), output, std::nullopt};
}

Lip finished(double finishedAt) {
    return Lip{Tone::finished(), std::nullopt, finishedAt};
}

TEST(LipCues, NeedsYouArrivesOnceAndAgainAfterThirtySeconds) {
    LipCues cues;
    EXPECT_EQ(cues.next(needsYou(), 1000), Cues{Cue::arrive});
    EXPECT_EQ(cues.next(needsYou(), 1001), Cues{});
    EXPECT_EQ(cues.next(working(std::nullopt), 1010), Cues{});

    const struct {
        double now;
        Cues expected;
    } cases[] = {
        {1029, {}},
        {1029.999, {}},
        {1030, {Cue::arrive}},
        {5000, {Cue::arrive}},
    };
    for (const auto& c : cases) {
        // next() changes the object, so each row works on a copy; otherwise an arrival in one row
        // would start a new gap for the next.
        LipCues copy = cues;
        EXPECT_EQ(copy.next(needsYou(), c.now), c.expected) << "now " << c.now;
    }
}

TEST(LipCues, ArrivalHeldBackByTheGapIsNotReplayedWhileNeedsYouStays) {
    LipCues cues;
    cues.next(needsYou(), 1000);
    cues.next(working(std::nullopt), 1010);
    // Only 20 of the 30 seconds have passed, so the cue is dropped. Needs-you has been entered all
    // the same, and at 1040 there is no new entry left to report.
    EXPECT_EQ(cues.next(needsYou(), 1020), Cues{});
    EXPECT_EQ(cues.next(needsYou(), 1040), Cues{});
}

TEST(LipCues, NoLipInBetweenMakesNeedsYouANewArrival) {
    LipCues cues;
    EXPECT_EQ(cues.next(needsYou(), 0), Cues{Cue::arrive});
    EXPECT_EQ(cues.next(kNoLip, 5), Cues{});

    LipCues early = cues;
    EXPECT_EQ(early.next(needsYou(), 10), Cues{});
    EXPECT_EQ(cues.next(needsYou(), 30), Cues{Cue::arrive});
}

TEST(LipCues, AdvancingOutputGlintsAtMostEveryEightSeconds) {
    LipCues cues;
    // The gap runs from the last glint: after the one at 1010, 1017.999 is too early and 1018 is
    // not. Output absorbed inside the gap still raises the mark to beat, while an earlier time
    // never lowers it.
    const struct {
        double output;
        double now;
        Cues expected;
    } steps[] = {
        {100, 990, {}},              // nothing to compare with yet
        {105, 1000, {Cue::glint}},
        {106, 1003, {}},             // inside the gap: absorbed
        {106, 1010, {}},             // not later than what was absorbed
        {107, 1010, {Cue::glint}},
        {108, 1017.999, {}},
        {109, 1018, {Cue::glint}},   // exactly eight seconds after the last glint
        {110, 1026, {Cue::glint}},
        {105, 1040, {}},             // back in time: ignored
        {108, 1050, {}},             // still not past 110
        {110.5, 1060, {Cue::glint}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(cues.next(working(step.output), step.now), step.expected)
            << "output " << step.output << " at " << step.now;
    }
}

TEST(LipCues, LosingOutputStartsComparisonAfresh) {
    for (const std::optional<Lip>& gap : {kNoLip, std::optional<Lip>(working(std::nullopt)),
                                          std::optional<Lip>(needsYou())}) {
        LipCues cues;
        cues.next(working(100), 0);
        cues.next(gap, 50);
        // The first output after the interruption only sets a new mark, although 200 is later than
        // 100.
        EXPECT_EQ(cues.next(working(200), 100), Cues{});
        EXPECT_EQ(cues.next(working(201), 110), Cues{Cue::glint});
    }
}

TEST(LipCues, GlintGapSurvivesALipThatGoesAway) {
    LipCues cues;
    cues.next(working(100), 0);
    EXPECT_EQ(cues.next(working(101), 1), Cues{Cue::glint});
    cues.next(kNoLip, 2);
    cues.next(working(200), 3);
    // The glint at 1 still counts after the lip went away: 8.5 is 7.5 seconds later, 9 is exactly
    // eight.
    EXPECT_EQ(cues.next(working(201), 8.5), Cues{});
    EXPECT_EQ(cues.next(working(202), 9), Cues{Cue::glint});
}

TEST(LipCues, EachNewFinishClosesOnceAndNeverGoesBack) {
    LipCues cues;
    EXPECT_EQ(cues.next(finished(500), 0), Cues{Cue::close});
    EXPECT_EQ(cues.next(finished(500), 1), Cues{});
    EXPECT_EQ(cues.next(finished(400), 2), Cues{});
    EXPECT_EQ(cues.next(kNoLip, 3), Cues{});
    // Unlike the output mark, the latest finish outlives a missing lip, so 500 does not close
    // again.
    EXPECT_EQ(cues.next(finished(500), 4), Cues{});
    // Not rate-limited.
    EXPECT_EQ(cues.next(finished(501), 4), Cues{Cue::close});
    EXPECT_EQ(cues.next(finished(502), 4), Cues{Cue::close});
}

TEST(LipCues, SeveralCuesFireTogether) {
    LipCues cues;
    cues.next(working(100), 0);
    // Glint and close follow the times a lip carries, not its tone, so a needs-you lip can cause
    // all three.
    const Lip lip{Tone::needsYou(), 200, 50};
    EXPECT_EQ(cues.next(lip, 10), (Cues{Cue::arrive, Cue::close, Cue::glint}));
    // Both gaps are over after 90 seconds, but nothing in the lip is new.
    EXPECT_EQ(cues.next(lip, 100), Cues{});
}

}  // namespace
}  // namespace quillmoor::lip_cues_test
