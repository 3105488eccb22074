/*
 * Checks how ShareState turns active triggers, the setting and the manual switch into a curtain
 * level, and how long that lasts. update takes the current set of triggers and a time. An empty
 * set starts a three-second release that advance completes, and a trigger arriving before then
 * continues the same episode. Reveals last as long as the episode, unless the setting or the
 * manual switch clears them sooner. Other tests cover activeShareTriggers, which turns call and
 * sharing signals into such a set, and the stored forms.
 */
#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/foundation/preferences.h"
#include "core/curtain/share_state.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Starts an episode at 100 s; the times the tests pass afterwards count on from there.
ShareState holding(QSet<ShareTrigger> triggers, CurtainSetting setting = CurtainSetting::hideDetails) {
    ShareState state(setting);
    state.update(triggers, 100);
    return state;
}

TEST(ShareState, LevelCombinesTheHeldTriggerTheSettingAndTheManualSwitch) {
    using S = CurtainSetting;
    using L = CurtainLevel;
    // Manual hiding asks for at least details: it raises none to details, leaves everything as it
    // is and works without a trigger. The setting matters only while a trigger is held, which is
    // why the three rows with held false are alike.
    const struct {
        bool held;
        S setting;
        L manualOff;
        L manualOn;
    } cases[] = {
        {false, S::hideDetails, L::none, L::details},     {false, S::hideEverything, L::none, L::details},
        {false, S::showEverything, L::none, L::details},  {true, S::hideDetails, L::details, L::details},
        {true, S::hideEverything, L::everything, L::everything},
        {true, S::showEverything, L::none, L::details},
    };
    for (const auto& c : cases) {
        ShareState state(c.setting);
        if (c.held)
            state.update({ShareTrigger::mirroring}, 1);
        EXPECT_EQ(state.level(), c.manualOff) << toRaw(c.setting).toStdString() << " held " << c.held;
        EXPECT_EQ(state.curtained(), c.manualOff != L::none);
        state.setManual(true);
        EXPECT_EQ(state.level(), c.manualOn) << toRaw(c.setting).toStdString() << " held " << c.held;
        EXPECT_TRUE(state.curtained());
    }
}

TEST(ShareState, HoldsTheLowestActiveTrigger) {
    // Of several active triggers the one with the lowest raw value is held, whatever order the set
    // was written in, and it decides the wording of the status line.
    EXPECT_EQ(holding({ShareTrigger::prompterTake, ShareTrigger::recording, ShareTrigger::mirroring}).held(),
              ShareTrigger::mirroring);
    EXPECT_EQ(holding({ShareTrigger::recording, ShareTrigger::call}).held(), ShareTrigger::call);
    EXPECT_EQ(ShareState().held(), std::nullopt);
}

TEST(ShareState, KeepsTheCurtainUpForThreeSecondsAfterTheLastTrigger) {
    ShareState state = holding({ShareTrigger::call});
    state.reveal(CurtainPane::notes);
    state.update({}, 200);
    EXPECT_EQ(state.quietSince(), 200.0);
    state.update({}, 202);  // the release started at the first empty set
    EXPECT_EQ(state.quietSince(), 200.0);
    state.advance(202.999);
    // The release has lasted 2.999 s, so the ended call still counts as held and the level stands.
    EXPECT_EQ(state.held(), ShareTrigger::call);
    EXPECT_EQ(state.level(), CurtainLevel::details);

    // A trigger back within the hold continues the episode with its reveals.
    state.update({ShareTrigger::recording}, 202.5);
    EXPECT_EQ(state.quietSince(), std::nullopt);
    EXPECT_EQ(state.held(), ShareTrigger::recording);
    EXPECT_TRUE(state.revealed().contains(CurtainPane::notes));

    state.update({}, 210);
    // 210 + 3 = 213: reaching the limit exactly ends the episode, and its reveals go with it.
    state.advance(213);
    EXPECT_EQ(state.held(), std::nullopt);
    EXPECT_EQ(state.level(), CurtainLevel::none);
    EXPECT_TRUE(state.revealed().isEmpty());
}

TEST(ShareState, ATimeThatIsNotANumberNeverStartsTheRelease) {
    ShareState state = holding({ShareTrigger::call});
    // A release started at NaN could not be timed, as ordered comparisons with NaN are false, so
    // the state keeps its trigger and stays curtained.
    state.update({}, qQNaN());
    EXPECT_EQ(state.quietSince(), std::nullopt);
    EXPECT_EQ(state.held(), ShareTrigger::call);
}

TEST(ShareState, RevealsOnlyDuringATriggerEpisodeThatHidesSomething) {
    ShareState idle;
    // Without an episode there is nothing to attach the reveal to, so the call has no effect. The
    // next cases refuse it while the setting hides nothing and while manual hiding is on.
    idle.reveal(CurtainPane::clipboard);
    EXPECT_TRUE(idle.revealed().isEmpty());

    ShareState showing = holding({ShareTrigger::call}, CurtainSetting::showEverything);
    showing.reveal(CurtainPane::clipboard);
    EXPECT_TRUE(showing.revealed().isEmpty());

    ShareState manual = holding({ShareTrigger::call});
    manual.setManual(true);
    manual.reveal(CurtainPane::clipboard);
    EXPECT_TRUE(manual.revealed().isEmpty());

    ShareState hiding = holding({ShareTrigger::call}, CurtainSetting::hideEverything);
    hiding.reveal(CurtainPane::clipboard);
    EXPECT_EQ(hiding.revealed(), QSet<CurtainPane>{CurtainPane::clipboard});
}

TEST(ShareState, SwitchingTheManualHidingOnForgetsReveals) {
    ShareState state = holding({ShareTrigger::call});
    state.reveal(CurtainPane::today);
    state.setManual(false);  // off during a hiding episode keeps them
    EXPECT_EQ(state.revealed().size(), 1);
    state.setManual(true);
    EXPECT_TRUE(state.revealed().isEmpty());

    ShareState shown = holding({ShareTrigger::call});
    shown.reveal(CurtainPane::today);
    // Once nothing is hidden a reveal has no meaning, so the change of setting clears it although
    // the call goes on.
    shown.setSetting(CurtainSetting::showEverything);
    EXPECT_TRUE(shown.revealed().isEmpty());
}

TEST(ShareState, StatusLineNamesWhyTheCurtainIsUp) {
    EXPECT_EQ(ShareState().statusLine(), std::nullopt);
    EXPECT_EQ(holding({ShareTrigger::call}).statusLine(), u"On a call · details hidden"_s);
    // The wording does not change with the level: hiding everything is also reported as details
    // hidden.
    EXPECT_EQ(holding({ShareTrigger::call}, CurtainSetting::hideEverything).statusLine(),
              u"On a call · details hidden"_s);
    EXPECT_EQ(holding({ShareTrigger::prompterTake}).statusLine(), u"Sharing · details hidden"_s);
    EXPECT_EQ(holding({ShareTrigger::call}, CurtainSetting::showEverything).statusLine(), std::nullopt);

    ShareState manual = holding({ShareTrigger::call});
    manual.setManual(true);
    // Manual hiding takes precedence over the held call as the reason, so the status line no
    // longer names the call.
    EXPECT_EQ(manual.reason(), CurtainReason::manual());
    EXPECT_EQ(manual.statusLine(), u"Details hidden"_s);
}

TEST(ShareState, ACallTriggersFromTheRawMicrophoneAndCameraSignals) {
    using T = ShareTrigger;
    // Another app's microphone raises the curtain before the call is confirmed.
    const CallState arming{false, true, std::nullopt, false};
    const CallState camera{true, false, std::nullopt, true};
    // Still a call, but with neither microphone nor camera in use, as in the three seconds
    // CallSignal adds after they stop. It gives no trigger; ShareState adds three seconds of its
    // own, and the two would otherwise run one after the other.
    const CallState holding{true, false, std::nullopt, false};
    EXPECT_EQ(activeShareTriggers(arming, false, false, false), QSet<T>{T::call});
    EXPECT_EQ(activeShareTriggers(camera, false, false, false), QSet<T>{T::call});
    EXPECT_EQ(activeShareTriggers(holding, false, false, false), QSet<T>{});
    EXPECT_EQ(activeShareTriggers(std::nullopt, false, false, false), QSet<T>{});
    EXPECT_EQ(activeShareTriggers(std::nullopt, true, true, true),
              (QSet<T>{T::mirroring, T::recording, T::prompterTake}));
    EXPECT_EQ(activeShareTriggers(arming, false, false, true), (QSet<T>{T::call, T::prompterTake}));
}

TEST(ShareState, ACallUnderHideEverythingHidesEverything) {
    const ShareState state = holding({ShareTrigger::call}, CurtainSetting::hideEverything);
    EXPECT_EQ(state.level(), CurtainLevel::everything);
    EXPECT_EQ(state.reason(), CurtainReason::trigger(ShareTrigger::call));
    EXPECT_EQ(state.statusLine(), u"On a call · details hidden"_s);
    EXPECT_EQ(state.reason()->revealTitle(), u"Show Until Call Ends"_s);
}

TEST(ShareState, TheEpisodeGoesOnWhenTheCallEndsDuringARecording) {
    ShareState state = holding({ShareTrigger::call, ShareTrigger::recording});
    state.reveal(CurtainPane::shelf);
    EXPECT_EQ(state.statusLine(), u"On a call · details hidden"_s);
    state.update({ShareTrigger::recording}, 105);
    // The recording was active from the start, so losing the call only changes which trigger is
    // held. The set did not become empty, no release began, and the shelf reveal stays.
    EXPECT_EQ(state.statusLine(), u"Sharing · details hidden"_s);
    EXPECT_EQ(state.reason()->revealTitle(), u"Show Until Sharing Ends"_s);
    EXPECT_EQ(state.revealed(), QSet<CurtainPane>{CurtainPane::shelf});
}

TEST(ShareState, TheCurtainFallsThreeSecondsAfterTheTriggersEnd) {
    const double t = 500;
    ShareState state = holding({ShareTrigger::mirroring});
    state.reveal(CurtainPane::notes);
    // An active trigger has no time limit, so there is no change to schedule until the set is
    // empty.
    EXPECT_EQ(state.nextChange(), std::nullopt);
    state.update({}, t);
    state.advance(t + 2.9);
    EXPECT_TRUE(state.curtained());
    EXPECT_EQ(state.level(), CurtainLevel::details);
    // The release is due at 500 + 3 = 503. Reaching that time is not enough by itself: the curtain
    // drops when advance is called with it.
    EXPECT_EQ(state.nextChange(), t + 3);
    state.advance(t + 3);
    EXPECT_FALSE(state.curtained());
    EXPECT_FALSE(state.possibleShare());
    EXPECT_EQ(state.level(), CurtainLevel::none);
    EXPECT_TRUE(state.revealed().isEmpty());
    EXPECT_EQ(state.nextChange(), std::nullopt);
}

TEST(ShareState, ShowEverythingHidesNothingButStillKnowsOfAShare) {
    ShareState state = holding({ShareTrigger::call}, CurtainSetting::showEverything);
    EXPECT_EQ(state.level(), CurtainLevel::none);
    EXPECT_FALSE(state.curtained());
    // possibleShare follows the held trigger and not the level, so it stays true where the setting
    // hides nothing, and manual hiding without a trigger leaves it false.
    EXPECT_TRUE(state.possibleShare());
    state.reveal(CurtainPane::audio);
    EXPECT_TRUE(state.revealed().isEmpty());
    EXPECT_FALSE(ShareState().possibleShare());

    ShareState manualOnly;
    manualOnly.setManual(true);
    EXPECT_FALSE(manualOnly.possibleShare());
    EXPECT_EQ(manualOnly.reason()->revealTitle(), std::nullopt);
}

TEST(ShareState, ChangingTheSettingBackDoesNotRestoreReveals) {
    ShareState state = holding({ShareTrigger::call});
    state.reveal(CurtainPane::devices);
    state.setSetting(CurtainSetting::showEverything);
    state.setSetting(CurtainSetting::hideDetails);
    EXPECT_TRUE(state.revealed().isEmpty());
}

TEST(ShareState, SettingTitlesAndTheirStoredForm) {
    const QStringList titles{u"Hide Details"_s, u"Hide Everything"_s, u"Show Everything"_s};
    for (qsizetype i = 0; i < titles.size(); ++i)
        EXPECT_EQ(title(kAllCurtainSettings[size_t(i)]), titles[i]);

    Preferences defaults = Preferences::inMemory();
    // With nothing stored, the setting falls back to hideDetails.
    EXPECT_EQ(loadCurtainSetting(defaults), CurtainSetting::hideDetails);
    saveCurtainSetting(defaults, CurtainSetting::hideEverything);
    EXPECT_EQ(defaults.value(u"duringCallsAndShares"_s), QVariant(u"hideEverything"_s));
    EXPECT_EQ(loadCurtainSetting(defaults), CurtainSetting::hideEverything);
    // The stored text is matched exactly, so a different case or a number also falls back to
    // hideDetails.
    for (const QVariant& unknown : {QVariant(u"HideEverything"_s), QVariant(u""_s), QVariant(2)}) {
        defaults.setValue("duringCallsAndShares", unknown);
        EXPECT_EQ(loadCurtainSetting(defaults), CurtainSetting::hideDetails) << unknown.toString().toStdString();
    }
}

TEST(ShareState, RawValues) {
    for (qint64 raw = 0; raw < 4; ++raw)
        EXPECT_EQ(toRaw(*shareTriggerFromRaw(raw)), raw);
    EXPECT_EQ(shareTriggerFromRaw(4), std::nullopt);
    EXPECT_EQ(shareTriggerFromRaw(-1), std::nullopt);
    for (qint64 raw = 0; raw < 3; ++raw)
        EXPECT_EQ(toRaw(*curtainLevelFromRaw(raw)), raw);
    EXPECT_EQ(curtainLevelFromRaw(3), std::nullopt);
    const QStringList settings{u"hideDetails"_s, u"hideEverything"_s, u"showEverything"_s};
    for (qsizetype i = 0; i < settings.size(); ++i) {
        // The cast relies on the enum being declared in the order of the settings list.
        EXPECT_EQ(toRaw(static_cast<CurtainSetting>(i)), settings[i]);
        EXPECT_EQ(curtainSettingFromRaw(settings[i]), static_cast<CurtainSetting>(i));
    }
    EXPECT_EQ(curtainSettingFromRaw(u"HideDetails"), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
