/*
 * Checks what a Curtain lets through for a given level, set of revealed panes and reveal title. A
 * text comes back as the real text, as a bar in its place or as nothing at all, and notices choose
 * their title, detail and announcement to match. A Curtain is built here by hand or taken from a
 * ShareState, in which case the tests call update, reveal or setManual first and convert
 * afterwards.
 */
#include <gtest/gtest.h>

#include "core/curtain/share_state.h"
#include "core/curtain/curtain.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/agent.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The three constants cover the cases the tests return to: nothing hidden, details hidden with the
// clipboard revealed, and everything hidden with no reveal.
const Curtain kDown;
const Curtain kDetails{CurtainLevel::details, {CurtainPane::clipboard}, std::nullopt};
const Curtain kEverything{CurtainLevel::everything, {}, u"Show Until Call Ends"_s};

// A thread id marks a session event, and curtained holds the pane and replacement title of an
// event that belongs to a pane. Both may be absent, and the notice table below depends on the
// combination.
QuillmoorEvent event(std::optional<QString> threadID, std::optional<CurtainedNotice> curtained,
                     std::optional<Agent> agent = Agent::claude, QString detail = u"Refactor the parser"_s) {
    QuillmoorEvent e;
    e.id = u"e1"_s;
    e.threadID = std::move(threadID);
    e.title = u"Needs you"_s;
    e.detail = std::move(detail);
    e.agent = agent;
    e.curtained = std::move(curtained);
    return e;
}

TEST(Curtain, DownShowsEveryRealValue) {
    EXPECT_FALSE(kDown.hidesDetails());
    EXPECT_FALSE(kDown.hidesEverything());
    EXPECT_EQ(kDown.text(u"~/work"_s, CurtainField::place), CurtainedText::text(u"~/work"_s));
    EXPECT_EQ(kDown.text(u"rm -rf"_s, CurtainField::command), CurtainedText::text(u"rm -rf"_s));
    EXPECT_EQ(kDown.text(u"note"_s, CurtainPane::notes), CurtainedText::text(u"note"_s));
    EXPECT_FALSE(kDown.hides(CurtainPane::approvals));
    EXPECT_EQ(kDown.title(u"Fix login"_s, Agent::codex), u"Fix login"_s);
}

TEST(Curtain, FieldsIgnoreRevealsAndLeaveOutOnlyThePlace) {
    const CurtainField fields[] = {CurtainField::place, CurtainField::lastLine, CurtainField::command,
                                   CurtainField::cwd,   CurtainField::path,     CurtainField::diff,
                                   CurtainField::question, CurtainField::problem};
    for (const Curtain& curtain : {kDetails, kEverything}) {
        for (CurtainField field : fields) {
            // A bar still shows that something is there, while the place yields nothing. The
            // clipboard reveal in kDetails must not change either result, since reveals apply to
            // panes.
            const CurtainedText expected =
                field == CurtainField::place ? CurtainedText::omitted() : CurtainedText::bar();
            EXPECT_EQ(curtain.text(u"secret"_s, field), expected) << int(field);
        }
    }
}

TEST(Curtain, PanesHideUnlessRevealed) {
    EXPECT_FALSE(kDetails.hides(CurtainPane::clipboard));
    EXPECT_TRUE(kDetails.hides(CurtainPane::notes));
    EXPECT_EQ(kDetails.text(u"copied"_s, CurtainPane::clipboard), CurtainedText::text(u"copied"_s));
    EXPECT_EQ(kDetails.text(u"draft"_s, CurtainPane::notes), CurtainedText::bar());
    EXPECT_TRUE(kEverything.hides(CurtainPane::clipboard));
    EXPECT_TRUE(kEverything.hidesEverything());
    // Hiding everything includes hiding details, but not the other way round.
    EXPECT_TRUE(kEverything.hidesDetails());
    EXPECT_FALSE(kDetails.hidesEverything());
}

TEST(Curtain, SessionTitlesBecomeTheToolNameWhateverIsRevealed) {
    const struct {
        Agent agent;
        QString name;
    } cases[] = {{Agent::codex, u"Codex"_s}, {Agent::claude, u"Claude Code"_s}, {Agent::opencode, u"OpenCode"_s}};
    // Three panes are revealed to show that no reveal brings a session's title back; the tool name
    // stands in for it.
    const Curtain allRevealed{CurtainLevel::details,
                              {CurtainPane::clipboard, CurtainPane::approvals, CurtainPane::connections},
                              std::nullopt};
    for (const auto& c : cases) {
        EXPECT_EQ(Curtain::toolName(c.agent), c.name);
        EXPECT_EQ(allRevealed.title(u"Fix login"_s, c.agent), c.name);
    }
}

TEST(Curtain, NoticesTellOnlyWhatTheCurtainAllows) {
    const CurtainedNotice clipboard{CurtainPane::clipboard, u"Copied text"_s};
    const CurtainedNotice notes{CurtainPane::notes, u"Note"_s};
    // The rows show the order of choice under a raised curtain. A hidden pane comes first, even
    // for a session, and gives its own title with Hidden as detail. Otherwise a session event
    // keeps its title, shows the tool name (Codex if it has no agent) and is announced by title
    // alone. Remaining events are shown in full. So the clipboard event with a thread id gives
    // OpenCode as detail in kDetails, but without the thread id it gives Login bug.
    const struct {
        const char* name;
        Curtain curtain;
        QuillmoorEvent event;
        std::optional<QString> threadTitle;
        QString title;
        QString detail;
        QString announcement;
    } cases[] = {
        {"down, session event with its title", kDown, event(u"t1"_s, std::nullopt), u"Login bug"_s, u"Needs you"_s,
         u"Login bug"_s, u"Needs you. Refactor the parser"_s},
        {"down, no thread title", kDown, event(u"t1"_s, notes), std::nullopt, u"Needs you"_s,
         u"Refactor the parser"_s, u"Needs you. Refactor the parser"_s},
        {"up, session event", kEverything, event(u"t1"_s, std::nullopt), u"Login bug"_s, u"Needs you"_s,
         u"Claude Code"_s, u"Needs you"_s},
        {"up, session event without an agent", kEverything, event(u"t1"_s, std::nullopt, std::nullopt),
         std::nullopt, u"Needs you"_s, u"Codex"_s, u"Needs you"_s},
        {"up, hidden pane", kDetails, event(std::nullopt, notes), std::nullopt, u"Note"_s, u"Hidden"_s,
         u"Note. Hidden"_s},
        {"up, hidden pane of a session", kDetails, event(u"t1"_s, notes), u"Login bug"_s, u"Note"_s, u"Hidden"_s,
         u"Note. Hidden"_s},
        {"up, revealed pane of a session", kDetails, event(u"t1"_s, clipboard, Agent::opencode), u"Login bug"_s,
         u"Needs you"_s, u"OpenCode"_s, u"Needs you"_s},
        {"up, revealed pane without a session", kDetails, event(std::nullopt, clipboard), u"Login bug"_s,
         u"Needs you"_s, u"Login bug"_s, u"Needs you. Refactor the parser"_s},
        {"up, event of no pane and no session", kDetails, event(std::nullopt, std::nullopt), std::nullopt,
         u"Needs you"_s, u"Refactor the parser"_s, u"Needs you. Refactor the parser"_s},
        {"down, empty detail", kDown, event(std::nullopt, std::nullopt, Agent::codex, QString()), std::nullopt,
         u"Needs you"_s, QString(), u"Needs you"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.curtain.noticeTitle(c.event), c.title) << c.name;
        EXPECT_EQ(c.curtain.noticeDetail(c.event, c.threadTitle), c.detail) << c.name;
        // The announcement takes no thread title, so the spoken detail comes from the event
        // itself, and an empty detail adds no trailing period.
        EXPECT_EQ(c.curtain.announcement(c.event), c.announcement) << c.name;
    }
}

TEST(Curtain, TakesLevelRevealsAndRevealTitleFromTheShareState) {
    ShareState call;
    call.update({ShareTrigger::call}, 10);
    call.reveal(CurtainPane::weather);
    EXPECT_EQ(Curtain(call),
              (Curtain{CurtainLevel::details, {CurtainPane::weather}, u"Show Until Call Ends"_s}));

    for (ShareTrigger trigger : {ShareTrigger::mirroring, ShareTrigger::recording, ShareTrigger::prompterTake}) {
        // These three triggers share one wording, while a call has its own.
        ShareState sharing(CurtainSetting::hideEverything);
        sharing.update({trigger}, 10);
        EXPECT_EQ(Curtain(sharing), (Curtain{CurtainLevel::everything, {}, u"Show Until Sharing Ends"_s}));
    }

    ShareState manualDuringCall = call;
    // Switching to manual hiding clears the weather reveal and leaves no reveal title, because the
    // end of the call would not lift a curtain that was raised by hand.
    manualDuringCall.setManual(true);
    EXPECT_EQ(Curtain(manualDuringCall), (Curtain{CurtainLevel::details, {}, std::nullopt}));

    ShareState manualAlone;
    manualAlone.setManual(true);
    EXPECT_EQ(Curtain(manualAlone).revealTitle, std::nullopt);

    ShareState shown(CurtainSetting::showEverything);
    shown.update({ShareTrigger::call}, 10);
    // With showEverything a held call must give the same value as a curtain that is down, with no
    // reveal title left over.
    EXPECT_EQ(Curtain(shown), Curtain());
}

TEST(Curtain, SpokenTextsAndConstants) {
    EXPECT_EQ(CurtainedText::text(u"abc"_s).spoken(), u"abc"_s);
    EXPECT_EQ(CurtainedText::bar().spoken(), u"Hidden"_s);
    // A bar is spoken as Hidden, but an omitted text gives no value, so a caller must handle its
    // absence.
    EXPECT_EQ(CurtainedText::omitted().spoken(), std::nullopt);
    EXPECT_EQ(Curtain::placeholder(), u"Hidden"_s);
    EXPECT_EQ(Curtain::notice(), u"Hidden during calls and shares"_s);
    EXPECT_EQ(Curtain::barWidth, 120);
}

}  // namespace
}  // namespace quillmoor
