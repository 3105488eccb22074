#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/media/share_state.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

ShareState holding(QSet<ShareTrigger> triggers, CurtainSetting setting = CurtainSetting::hideDetails) {
    ShareState state(setting);
    state.update(triggers, 100);
    return state;
}

TEST(ShareState, LevelCombinesTheHeldTriggerTheSettingAndTheManualSwitch) {
    using S = CurtainSetting;
    using L = CurtainLevel;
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
    EXPECT_EQ(state.held(), ShareTrigger::call);
    EXPECT_EQ(state.level(), CurtainLevel::details);

    // A trigger back within the hold continues the episode with its reveals.
    state.update({ShareTrigger::recording}, 202.5);
    EXPECT_EQ(state.quietSince(), std::nullopt);
    EXPECT_EQ(state.held(), ShareTrigger::recording);
    EXPECT_TRUE(state.revealed().contains(CurtainPane::notes));

    state.update({}, 210);
    state.advance(213);
    EXPECT_EQ(state.held(), std::nullopt);
    EXPECT_EQ(state.level(), CurtainLevel::none);
    EXPECT_TRUE(state.revealed().isEmpty());
}

TEST(ShareState, ATimeThatIsNotANumberNeverStartsTheRelease) {
    ShareState state = holding({ShareTrigger::call});
    state.update({}, qQNaN());
    EXPECT_EQ(state.quietSince(), std::nullopt);
    EXPECT_EQ(state.held(), ShareTrigger::call);
}

TEST(ShareState, RevealsOnlyDuringATriggerEpisodeThatHidesSomething) {
    ShareState idle;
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
    shown.setSetting(CurtainSetting::showEverything);
    EXPECT_TRUE(shown.revealed().isEmpty());
}

TEST(ShareState, StatusLineNamesWhyTheCurtainIsUp) {
    EXPECT_EQ(ShareState().statusLine(), std::nullopt);
    EXPECT_EQ(holding({ShareTrigger::call}).statusLine(), u"On a call · details hidden"_s);
    EXPECT_EQ(holding({ShareTrigger::call}, CurtainSetting::hideEverything).statusLine(),
              u"On a call · details hidden"_s);
    EXPECT_EQ(holding({ShareTrigger::prompterTake}).statusLine(), u"Sharing · details hidden"_s);
    EXPECT_EQ(holding({ShareTrigger::call}, CurtainSetting::showEverything).statusLine(), std::nullopt);

    ShareState manual = holding({ShareTrigger::call});
    manual.setManual(true);
    EXPECT_EQ(manual.reason(), CurtainReason::manual());
    EXPECT_EQ(manual.statusLine(), u"Details hidden"_s);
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
        EXPECT_EQ(toRaw(static_cast<CurtainSetting>(i)), settings[i]);
        EXPECT_EQ(curtainSettingFromRaw(settings[i]), static_cast<CurtainSetting>(i));
    }
    EXPECT_EQ(curtainSettingFromRaw(u"HideDetails"), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
