/*
 * Pins down how CrownPresentation turns one Input, and optionally a ready AgentStatus, into what
 * the crown shows: surface, width, reading, marks, badges and lip. Most tests walk a table in
 * which each row changes a fresh Input, builds a crown from it and checks the answer, so rows
 * cannot affect each other. Surface, width and reading are ranked separately and can disagree for
 * the same Input. The marks do depend on each other: badges hide some trailing marks, and a badge
 * or trailing mark removes the music mark and the alive sign.
 */
#include <functional>

#include <gtest/gtest.h>

#include "core/crown/crown_presentation.h"

namespace quillmoor::crown_presentation_test {
namespace {

using Input = CrownPresentation::Input;
using Surface = CrownPresentation::Surface;
using Width = CrownPresentation::Width;
using Reading = CrownPresentation::Reading;
using Mark = CrownPresentation::LeadingMark;
using Trailing = CrownPresentation::TrailingMark;
using Recording = CrownPresentation::Recording;

// Mostly used just to make the badge list non-empty; its tone and count are not checked on their
// own.
const AgentNotificationBadge kBadge{Agent::claude, 2, AgentNotificationBadge::Tone::needsYou, false};

AgentStatus::Input needing(qint64 count) {
    AgentStatus::Input agents;
    agents.needsYou = count;
    return agents;
}

// The underscore is needed because using is a C++ keyword. The tests pass values from 92 to 99,
// all of which raise the usage mark.
AgentStatus::Input using_(double percent) {
    AgentStatus::Input agents;
    agents.usage = percent;
    return agents;
}

AgentStatus::Input notWatching() {
    AgentStatus::Input agents;
    agents.notWatching = true;
    return agents;
}

// Working agents give a lip but no trailing mark, which makes them a suitable base for the lip and
// alive table.
AgentStatus::Input working() {
    AgentStatus::Input agents;
    agents.working = {100};
    return agents;
}

// Rows hold a function instead of a finished Input, so a test can apply the change on top of
// whatever base it has set up.
struct Case {
    const char* name;
    std::function<void(Input&)> set;
};

TEST(CrownPresentation, DefaultInputIsABareQuietCrown) {
    const CrownPresentation crown{Input()};
    EXPECT_EQ(crown.surface(), Surface::wings);
    EXPECT_EQ(crown.width(), Width::bare);
    EXPECT_EQ(crown.reading(), Reading::quiet);
    EXPECT_FALSE(crown.approvalMarker());
    EXPECT_FALSE(crown.completionMarker());
    EXPECT_FALSE(crown.muted());
    EXPECT_TRUE(crown.leading().isEmpty());
    EXPECT_TRUE(crown.badges().isEmpty());
    EXPECT_EQ(crown.trailing(), std::nullopt);
    EXPECT_FALSE(crown.alive());
    EXPECT_EQ(crown.lip(), std::nullopt);
    // Without a second constructor argument the crown derives its status from the agents field of
    // the Input.
    EXPECT_EQ(crown.agents(), AgentStatus(AgentStatus::Input()));
}

// The rows pin this order: an open panel gives wings, a drag gives drop, a full curtain or a busy
// recording gives wings, then waiting approvals are considered, and the notice comes last. The
// earlier rows also set weaker inputs, such as approvals, that would show through if their rule
// were moved down.
TEST(CrownPresentation, SurfaceTakesTheFirstRuleThatApplies) {
    const struct {
        Case input;
        Surface surface;
    } cases[] = {
        {{"open panel hides everything else",
          [](Input& i) {
              i.expanded = true;
              i.dropping = true;
              i.approvals = 2;
              i.notice = CrownNotice::needsYou;
          }},
         Surface::wings},
        {{"drag over the notch", [](Input& i) { i.dropping = true; i.approvals = 1; }}, Surface::drop},
        {{"curtain hiding everything",
          [](Input& i) {
              i.curtain = CurtainLevel::everything;
              i.approvals = 1;
              i.notice = CrownNotice::finished;
          }},
         Surface::wings},
        {{"busy recording", [](Input& i) { i.recording = Recording::busy; i.approvals = 1; }}, Surface::wings},
        {{"waiting approval", [](Input& i) { i.approvals = 1; i.notice = CrownNotice::finished; }},
         Surface::approval},
        {{"approvals while quiet follow the notice",
          [](Input& i) {
              i.approvals = 2;
              // quiet takes the approval surface away, so the notice decides. It holds back a
              // needsYou notice as well, which leaves wings.
              i.quiet = true;
              i.notice = CrownNotice::needsYou;
          }},
         Surface::wings},
        {{"quiet low battery still shows",
          [](Input& i) {
              i.approvals = 2;
              i.quiet = true;
              // Low battery is let through quiet, so the same two approvals now end in the notice
              // surface.
              i.notice = CrownNotice::lowBattery;
          }},
         Surface::notice},
        {{"ambient notice", [](Input& i) { i.notice = CrownNotice::ambient; }}, Surface::wings},
        {{"plain notice", [](Input& i) { i.notice = CrownNotice::finished; }}, Surface::notice},
        {{"notice under a details curtain",
          [](Input& i) {
              i.notice = CrownNotice::clipboardBlocked;
              // A curtain at the details level does not hide the notice surface; the everything
              // level does.
              i.curtain = CurtainLevel::details;
          }},
         Surface::notice},
        {{"notice beside a saved recording",
          [](Input& i) {
              i.notice = CrownNotice::echo;
              // A saved recording must not count as busy, which would force wings here.
              i.recording = Recording::saved;
          }},
         Surface::notice},
    };
    for (const auto& c : cases) {
        Input input;
        c.input.set(input);
        EXPECT_EQ(CrownPresentation(input).surface(), c.surface) << c.input.name;
    }
}

// Width is not read off the surface: a drag over an open panel gives drop here but wings in the
// surface table. When no drag, notice, approval or busy recording claims the width, a mark, a
// badge or the alive sign makes it compact, and otherwise it is bare. Feedback and completion add
// none of these, so they do not widen the crown.
TEST(CrownPresentation, WidthTakesTheFirstRuleThatApplies) {
    const struct {
        Case input;
        Width width;
    } cases[] = {
        {{"nothing", [](Input&) {}}, Width::bare},
        {{"drop while open", [](Input& i) { i.dropping = true; i.expanded = true; }}, Width::drop},
        {{"drop over a recording", [](Input& i) { i.dropping = true; i.recording = Recording::busy; }}, Width::drop},
        {{"full notice", [](Input& i) { i.notice = CrownNotice::needsYou; }}, Width::full},
        {{"compact agent notice",
          [](Input& i) {
              i.notice = CrownNotice::finished;
              // A finished notice needs this flag to be compact, while low battery is compact
              // without it.
              i.compactAgentNotice = true;
          }},
         Width::compact},
        {{"low battery notice", [](Input& i) { i.notice = CrownNotice::lowBattery; }}, Width::compact},
        {{"approval", [](Input& i) { i.approvals = 3; i.yolo = true; }}, Width::full},
        {{"busy recording", [](Input& i) { i.recording = Recording::busy; i.yolo = true; }}, Width::recording},
        {{"busy recording while open", [](Input& i) { i.recording = Recording::busy; i.expanded = true; }},
         Width::recording},
        {{"open panel with a notice and approvals",
          [](Input& i) {
              // An open panel ignores both the notice and the approval, which would each ask for
              // full, and looks at the marks instead. There are none here, so it is bare; the
              // timer in the next row makes it compact.
              i.expanded = true;
              i.notice = CrownNotice::needsYou;
              i.approvals = 1;
          }},
         Width::bare},
        {{"open panel with a mark", [](Input& i) { i.expanded = true; i.timer = true; }}, Width::compact},
        {{"a trailing mark", [](Input& i) { i.agents = notWatching(); }}, Width::compact},
        {{"badges", [](Input& i) { i.badges = {kBadge}; }}, Width::compact},
        {{"alive alone", [](Input& i) { i.alive = true; }}, Width::compact},
        {{"music alone", [](Input& i) { i.music = true; }}, Width::compact},
        {{"feedback reading alone", [](Input& i) { i.feedback = true; }}, Width::bare},
        {{"completion alone", [](Input& i) { i.completion = true; }}, Width::bare},
    };
    for (const auto& c : cases) {
        Input input;
        c.input.set(input);
        EXPECT_EQ(CrownPresentation(input).width(), c.width) << c.input.name;
    }
}

TEST(CrownPresentation, ReadingFollowsItsOwnOrderWhateverTheSurface) {
    const struct {
        Case input;
        Reading reading;
    } cases[] = {
        {{"recording first",
          [](Input& i) {
              i.recording = Recording::busy;
              // The next rows each leave out the strongest input of the row before, so a failing
              // row points to the place where the order broke.
              i.feedback = i.muted = i.timer = i.music = true;
          }},
         Reading::recording},
        {{"feedback", [](Input& i) { i.feedback = i.muted = i.timer = i.music = true; }}, Reading::feedback},
        {{"muted", [](Input& i) { i.muted = i.timer = i.music = true; }}, Reading::muted},
        {{"timer", [](Input& i) { i.timer = i.music = true; }}, Reading::timer},
        {{"music", [](Input& i) { i.music = true; i.yolo = true; }}, Reading::music},
        {{"music under a notice", [](Input& i) { i.music = true; i.notice = CrownNotice::finished; }},
         Reading::music},
        {{"failed recording is not busy", [](Input& i) { i.recording = Recording::failed; }}, Reading::quiet},
    };
    for (const auto& c : cases) {
        Input input;
        c.input.set(input);
        EXPECT_EQ(CrownPresentation(input).reading(), c.reading) << c.input.name;
    }
}

TEST(CrownPresentation, LeadingMarksKeepTheirOrderAndMusicOnlyStandsAlone) {
    Input all;
    all.yolo = all.muted = all.timer = all.music = true;
    // The timer shows up as the focus mark. Music is missing because other marks are present, even
    // though its flag is set.
    EXPECT_EQ(CrownPresentation(all).leading(), (QList<Mark>{Mark::yolo, Mark::muted, Mark::focus}));
    EXPECT_TRUE(CrownPresentation(all).muted());

    Input music;
    music.music = true;
    EXPECT_EQ(CrownPresentation(music).leading(), QList<Mark>{Mark::music});

    Input withYolo = music;
    withYolo.yolo = true;
    const CrownPresentation yoloCrown(withYolo);
    EXPECT_EQ(yoloCrown.leading(), QList<Mark>{Mark::yolo});
    // The music mark is gone but the reading is still music, so a change to the marks must not
    // feed back into the reading.
    EXPECT_EQ(yoloCrown.reading(), Reading::music);

    Input withTrailing = music;
    // 95 percent raises the usage mark on the trailing side, and that alone is enough to remove
    // the leading music mark.
    withTrailing.agents = using_(95);
    EXPECT_TRUE(CrownPresentation(withTrailing).leading().isEmpty());

    Input withBadge = music;
    withBadge.badges = {kBadge};
    EXPECT_TRUE(CrownPresentation(withBadge).leading().isEmpty());

    // Badges hidden by the curtain no longer keep the music mark away.
    withBadge.curtain = CurtainLevel::everything;
    EXPECT_EQ(CrownPresentation(withBadge).leading(), QList<Mark>{Mark::music});
}

TEST(CrownPresentation, TrailingMarkFollowsTheAgentStateAndYieldsToBadges) {
    AgentStatus::Input failed;
    failed.unseenFailed = {1};
    AgentStatus::Input stopped;
    stopped.unseenStopped = {1};
    AgentStatus::Input finished;
    finished.unseenFinished = {1};
    AgentStatus::Input silent;
    silent.noOutput = 1;

    const struct {
        const char* name;
        AgentStatus::Input agents;
        std::optional<Trailing> alone;
        // Badges replace the marks for needsYou, failed, stopped and finished. Usage, notWatching
        // and noOutput stay visible beside them.
        std::optional<Trailing> withBadges;
    } cases[] = {
        {"calm", {}, std::nullopt, std::nullopt},
        {"working", working(), std::nullopt, std::nullopt},
        {"needs you", needing(3), Trailing::needsYou(3), std::nullopt},
        {"usage", using_(92), Trailing::usage(92), Trailing::usage(92)},
        {"not watching", notWatching(), Trailing::notWatching(), Trailing::notWatching()},
        {"no output", silent, Trailing::noOutput(), Trailing::noOutput()},
        {"failed", failed, Trailing::failed(), std::nullopt},
        {"stopped", stopped, Trailing::stopped(), std::nullopt},
        {"finished", finished, Trailing::finished(), std::nullopt},
    };
    for (const auto& c : cases) {
        Input input;
        input.agents = c.agents;
        EXPECT_EQ(CrownPresentation(input).trailing(), c.alone) << c.name;
        // The same Input is reused, so the badge is the only difference between the two
        // expectations.
        input.badges = {kBadge};
        EXPECT_EQ(CrownPresentation(input).trailing(), c.withBadges) << c.name;
    }
    EXPECT_EQ(Trailing::needsYou(3).count(), 3);
    EXPECT_EQ(Trailing::usage(92).percent(), 92.0);
    // A mark without a number gives an empty optional, not 0, so callers have to check before
    // using the value.
    EXPECT_EQ(Trailing::failed().count(), std::nullopt);
}

TEST(CrownPresentation, AGivenStatusWinsOverTheSessionFacts) {
    Input input;
    input.agents = needing(5);
    // The Input alone would give needsYou(5). The passed status replaces those facts completely,
    // for the lip as well as for the trailing mark.
    const AgentStatus held(using_(97));
    const CrownPresentation crown(input, held);
    EXPECT_EQ(crown.agents(), held);
    EXPECT_EQ(crown.trailing(), Trailing::usage(97));
    EXPECT_EQ(crown.lip(), held.lip());
}

TEST(CrownPresentation, CurtainHidingEverythingDropsBadgesButKeepsTheApprovalMarker) {
    Input input;
    input.curtain = CurtainLevel::everything;
    input.approvals = 2;
    input.notice = CrownNotice::needsYou;
    input.badges = {kBadge};
    input.agents = needing(2);
    // Approvals and a needsYou notice are both waiting, yet the curtain forces wings. The approval
    // marker does not follow the surface, so it still tells that something is pending.
    const CrownPresentation crown(input);
    EXPECT_EQ(crown.surface(), Surface::wings);
    EXPECT_TRUE(crown.badges().isEmpty());
    EXPECT_TRUE(crown.approvalMarker());
    // Without badges the needs-you mark is back.
    EXPECT_EQ(crown.trailing(), Trailing::needsYou(2));

    // At the details level the badge list passes through unchanged.
    input.curtain = CurtainLevel::details;
    EXPECT_EQ(CrownPresentation(input).badges(), QList<AgentNotificationBadge>{kBadge});
}

TEST(CrownPresentation, QuietApprovalsStillRaiseTheMarker) {
    Input input;
    input.approvals = 2;
    // quiet keeps approvals off the surface but not off the marker. The completion marker is
    // raised alongside it, so the two do not exclude each other.
    input.quiet = true;
    input.completion = true;
    const CrownPresentation crown(input);
    EXPECT_EQ(crown.surface(), Surface::wings);
    EXPECT_TRUE(crown.approvalMarker());
    EXPECT_TRUE(crown.completionMarker());
}

TEST(CrownPresentation, LipAndAliveOnlyOnClosedWings) {
    const struct {
        Case input;
        // The lip needs closed wings without a busy recording. The alive sign needs the same and
        // also gives way to a trailing mark or a badge, which is why the last two rows differ.
        bool lip;
        bool alive;
    } cases[] = {
        {{"closed wings", [](Input&) {}}, true, true},
        {{"open panel", [](Input& i) { i.expanded = true; }}, false, false},
        {{"notice surface", [](Input& i) { i.notice = CrownNotice::finished; }}, false, false},
        {{"approval surface", [](Input& i) { i.approvals = 1; }}, false, false},
        {{"recording reading", [](Input& i) { i.recording = Recording::busy; }}, false, false},
        {{"a trailing mark", [](Input& i) { i.agents = using_(99); }}, true, false},
        {{"badges", [](Input& i) { i.badges = {kBadge}; }}, true, false},
    };
    for (const auto& c : cases) {
        Input input;
        // The base would show both the lip and the alive sign. It has to be set before the row's
        // function runs, because the usage row replaces agents and would otherwise be overwritten.
        input.agents = working();
        input.alive = true;
        c.input.set(input);
        const CrownPresentation crown(input);
        EXPECT_EQ(crown.lip().has_value(), c.lip) << c.input.name;
        if (c.lip) {
            // The crown may hide the lip, but when it shows one it must be the status's own lip,
            // unchanged.
            EXPECT_EQ(crown.lip(), crown.agents().lip()) << c.input.name;
        }
        EXPECT_EQ(crown.alive(), c.alive) << c.input.name;
    }

    Input markOnly;
    markOnly.alive = true;
    markOnly.agents = notWatching();
    const CrownPresentation crown(markOnly);
    EXPECT_FALSE(crown.alive());
    // The compact width comes from the notWatching mark here, since alive was requested but gave
    // way to that mark.
    EXPECT_EQ(crown.width(), Width::compact);
}

TEST(CrownPresentation, CompactAgentNoticeOnlyOnTheNoticeSurface) {
    Input input;
    input.compactAgentNotice = true;
    EXPECT_FALSE(CrownPresentation(input).compactAgentNotice());
    input.notice = CrownNotice::finished;
    EXPECT_TRUE(CrownPresentation(input).compactAgentNotice());
    // An approval outranks the notice, so the surface turns to approval and the flag stops
    // applying although it is still set.
    input.approvals = 1;
    EXPECT_FALSE(CrownPresentation(input).compactAgentNotice());
}

}  // namespace
}  // namespace quillmoor::crown_presentation_test
