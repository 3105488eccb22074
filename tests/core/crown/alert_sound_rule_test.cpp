/*
 * Exercises the rule that decides whether a notice makes a sound. A notice either plays, is
 * dropped, or, when it arrives while the user is away, is remembered in the missed flag until
 * returned() spends it. Both calls share the time of the last sound, so one can silence the other.
 * Times are passed in by hand as seconds, and each scenario starts from a fresh rule.
 */
#include <gtest/gtest.h>

#include "core/crown/alert_sound_rule.h"

namespace quillmoor::alert_sound_rule_test {
namespace {

using Conditions = AlertSoundRule::Conditions;

// The pointer to member lets a test name the one flag it changes; the rest keep their defaults,
// under which a notice can sound.
Conditions with(bool Conditions::*flag, bool value = true) {
    Conditions c;
    c.*flag = value;
    return c;
}

TEST(AlertSoundRule, OnlyNeedsYouSoundsAndNeverSetsMissedOtherwise) {
    for (CrownNotice notice : kAllCrownNotices) {
        AlertSoundRule rule;
        const bool played = rule.notice(notice, Conditions{}, 100);
        EXPECT_EQ(played, notice == CrownNotice::needsYou) << toRaw(notice).toStdString();
        AlertSoundRule away;
        away.notice(notice, with(&Conditions::away), 100);
        EXPECT_EQ(away.missed, notice == CrownNotice::needsYou) << toRaw(notice).toStdString();
    }
}

TEST(AlertSoundRule, SoundsAreAtLeastThirtySecondsApart) {
    const struct {
        double second;
        // The limit is inclusive: 1029.9 is refused and 1030 plays. A clock that steps back to 999
        // stays silent too.
        bool plays;
    } cases[] = {{29.9, false}, {30, true}, {-1, false}};
    for (const auto& c : cases) {
        AlertSoundRule rule;
        EXPECT_TRUE(rule.notice(CrownNotice::needsYou, Conditions{}, 1000));
        EXPECT_EQ(rule.notice(CrownNotice::needsYou, Conditions{}, 1000 + c.second), c.plays) << c.second;
    }
}

TEST(AlertSoundRule, SilencedConditionsRememberNothing) {
    const struct {
        const char* name;
        Conditions conditions;
    } cases[] = {
        {"off while away",
         [] {
             Conditions c = with(&Conditions::away);
             c.enabled = false;
             return c;
         }()},
        {"quiet", with(&Conditions::quiet)},
        {"focus", with(&Conditions::focus)},
    };
    for (const auto& c : cases) {
        AlertSoundRule rule;
        EXPECT_FALSE(rule.notice(CrownNotice::needsYou, c.conditions, 100)) << c.name;
        // Comparing with a fresh rule also covers state other than missed.
        EXPECT_EQ(rule, AlertSoundRule()) << c.name;
        EXPECT_FALSE(rule.returned(Conditions{}, 200)) << c.name;
    }
}

TEST(AlertSoundRule, MissedNoticesSoundOnceOnReturn) {
    AlertSoundRule rule;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rule.notice(CrownNotice::needsYou, with(&Conditions::away), 100 + i));
    EXPECT_FALSE(rule.returned(with(&Conditions::away), 200));
    EXPECT_TRUE(rule.missed);
    EXPECT_TRUE(rule.returned(Conditions{}, 300));
    // 100 seconds have passed, so spacing is not what silences this: the return at 300 cleared
    // missed.
    EXPECT_FALSE(rule.returned(Conditions{}, 400));
    // The return sound counts for the spacing.
    EXPECT_FALSE(rule.notice(CrownNotice::needsYou, Conditions{}, 310));
}

TEST(AlertSoundRule, ReturnUsesUpTheMissedSoundEvenWhenItCannotPlay) {
    const struct {
        const char* name;
        Conditions conditions;
        double returnAt;
    } cases[] = {
        {"focus", with(&Conditions::focus), 500},
        {"quiet", with(&Conditions::quiet), 500},
        {"off", with(&Conditions::enabled, false), 500},
        {"too soon after the last sound", Conditions{}, 110},
    };
    for (const auto& c : cases) {
        AlertSoundRule rule;
        EXPECT_TRUE(rule.notice(CrownNotice::needsYou, Conditions{}, 100));
        rule.notice(CrownNotice::needsYou, with(&Conditions::away), 105);
        EXPECT_FALSE(rule.returned(c.conditions, c.returnAt)) << c.name;
        EXPECT_FALSE(rule.missed) << c.name;
        // At 1000 the sound from 100 no longer blocks anything, so silence here shows the missed
        // sound is gone.
        EXPECT_FALSE(rule.returned(Conditions{}, 1000)) << c.name;
    }
}

TEST(AlertSoundRule, TimeThatIsNoTimeNeverSounds) {
    AlertSoundRule rule;
    EXPECT_FALSE(rule.notice(CrownNotice::needsYou, Conditions{}, qQNaN()));
    // Plays only if the NaN was not kept as the last sound time, since ordering comparisons with
    // NaN are false.
    EXPECT_TRUE(rule.notice(CrownNotice::needsYou, Conditions{}, 100));
}

}  // namespace
}  // namespace quillmoor::alert_sound_rule_test
