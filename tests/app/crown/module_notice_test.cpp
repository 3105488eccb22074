/*
 * Checks where a ModuleNotice leads, what it says about a finished focus session, break or timer,
 * and that the ModuleCenter raises it once. The first tests build notices directly from a link or
 * from a completion occurrence, which pairs a transition with an id. The last one runs the whole
 * path: a timer ends on a test clock, catchUp finds it, onNotice receives the notice, and the
 * stored receipt must yield an equal one.
 */
#include <gtest/gtest.h>

#include <QtCore/QUuid>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "core/focus/focus_completion_receipt.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// The destination is chosen in steps: an https link wins, otherwise the module in opens, otherwise
// the panel. An http or file link is passed over as if it were absent.
TEST(ModuleNotice, OnlyAnHttpsLinkOpensAPage) {
    const struct {
        const char* link;  // empty: none
        std::optional<QuillmoorModuleID> opens;
        NoticeDestination expected;
    } cases[] = {
        {"https://example.com/a", QuillmoorModuleID::flights, NoticeDestination::link(QUrl(u"https://example.com/a"_s))},
        {"http://example.com/a", QuillmoorModuleID::flights, NoticeDestination::module(QuillmoorModuleID::flights)},
        {"file:///etc/passwd", QuillmoorModuleID::today, NoticeDestination::module(QuillmoorModuleID::today)},
        {"http://example.com/a", std::nullopt, NoticeDestination::panel()},
        {"", std::nullopt, NoticeDestination::panel()},
    };
    for (const auto& c : cases) {
        ModuleNotice notice;
        // An empty string leaves the link unset, so the last case tests a notice without a link
        // rather than one with an empty URL.
        if (*c.link)
            notice.link = QUrl(QString::fromLatin1(c.link));
        notice.opens = c.opens;
        EXPECT_EQ(notice.destination(), c.expected) << c.link;
    }
}

// Each call makes a new id, so two occurrences of the same transition still count as different
// completions.
FocusCompletionOccurrence occurrence(FocusTransition transition) {
    return {QUuid::createUuid(), transition};
}

// The last argument of a completed session or break chooses between a phase that has started and
// one the user must start. One minute is singular. A timer of 299.2 seconds reads 05:00, not
// 04:59, and from an hour on the hours appear, as in 1:00:00.
TEST(ModuleNotice, CompletionDetailsFollowTheTransition) {
    const struct {
        FocusTransition transition;
        const char16_t* title;
        const char16_t* detail;
    } cases[] = {
        {FocusTransition::focusCompleted(25, 0, FocusPhase::longBreak, true), u"Focus session done",
         u"25 minutes \u00B7 Long break started"},
        {FocusTransition::focusCompleted(1, 0, FocusPhase::shortBreak, true), u"Focus session done",
         u"1 minute \u00B7 Short break started"},
        {FocusTransition::focusCompleted(50, 0, FocusPhase::longBreak, false), u"Focus session done",
         u"50 minutes \u00B7 Start your long break when you\u2019re ready"},
        {FocusTransition::focusCompleted(25, 0, FocusPhase::shortBreak, false), u"Focus session done",
         u"25 minutes \u00B7 Start your short break when you\u2019re ready"},
        {FocusTransition::breakCompleted(true), u"Break\u2019s over", u"Next focus session started"},
        {FocusTransition::breakCompleted(false), u"Break\u2019s over",
         u"Start your next focus session when you\u2019re ready"},
        {FocusTransition::timerFinished(299.2), u"Timer done", u"05:00 timer finished"},
        {FocusTransition::timerFinished(3600), u"Timer done", u"1:00:00 timer finished"},
    };
    for (const auto& c : cases) {
        // Kept in a variable because its id is compared below; a second call would give a
        // different one.
        const FocusCompletionOccurrence done = occurrence(c.transition);
        const ModuleNotice notice = ModuleNotice::completion(done);
        EXPECT_EQ(notice.title, QString::fromUtf16(c.title));
        EXPECT_EQ(notice.detail, QString::fromUtf16(c.detail));
        EXPECT_EQ(notice.symbol, u"timer"_s);
        EXPECT_EQ(notice.kind, QuillmoorEventKind::completed);
        EXPECT_EQ(notice.crown, CrownNotice::focusEnded);
        EXPECT_FALSE(notice.curtained);
        EXPECT_FALSE(notice.link);
        EXPECT_EQ(notice.destination(), NoticeDestination::module(QuillmoorModuleID::focus));
        EXPECT_EQ(notice.occurrenceID, done.id.toString(QUuid::WithoutBraces));
    }
}

TEST(ModuleNotice, TheSameCompletionAlwaysGivesTheSameNotice) {
    const FocusCompletionOccurrence done = occurrence(FocusTransition::timerFinished(60));
    EXPECT_EQ(ModuleNotice::completion(done), ModuleNotice::completion(done));
    // The transitions are equal, so only the id can tell the two notices apart.
    EXPECT_NE(ModuleNotice::completion(done).occurrenceID,
              ModuleNotice::completion(occurrence(FocusTransition::timerFinished(60))).occurrenceID);
}

TEST(ModuleNotice, AFinishedTimerIsRaisedByTheModuleCenterOnce) {
    testing::TempHome home;
    Preferences defaults(u"app.quillmoor.test"_s);
    double now = 1'700'000'000;
    // The clock is captured by reference, so adding to now moves the center's time.
    ModuleCenter center(defaults, std::nullopt, [&now] { return now; });
    QList<ModuleNotice> raised;
    center.onNotice = [&](const ModuleNotice& notice) { raised.append(notice); };

    center.focus().startTimer(5);
    now += 10;
    // Only 10 seconds of the five minutes have passed, so there is neither a transition nor a
    // notice.
    EXPECT_TRUE(center.focus().catchUp().isEmpty());
    EXPECT_TRUE(raised.isEmpty());

    now += 300;
    // 310 seconds after the start the five-minute timer is over. catchUp returns the transition
    // and raises the notice during the same call.
    const QList<FocusTransition> done = center.focus().catchUp();
    ASSERT_EQ(done.size(), 1);
    ASSERT_EQ(raised.size(), 1);
    ASSERT_TRUE(center.focus().receipt().latest);
    // Equality includes the occurrence id, so the raised notice and the stored receipt must
    // describe the same completion.
    EXPECT_EQ(raised[0], ModuleNotice::completion(*center.focus().receipt().latest));
    EXPECT_EQ(raised[0].title, u"Timer done"_s);
}

}  // namespace
}  // namespace quillmoor
