/*
 * Drives a ShareStateMonitor through faked inputs to check when the curtain rises, which trigger
 * it holds and when it falls, then checks mirroring detection on hand-made CRTC layouts. The
 * monitor pulls its inputs through callbacks that read plain fields of the rig, so a test changes
 * a field first and then calls triggersChanged or displaysChanged to have it noticed. Time passes
 * on the rig's fake timers, so the hold can be tested to a tenth of a second.
 */
#include <gtest/gtest.h>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/platform/display_mirroring.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The monitor on triggers a test sets, on a fake clock.
struct CurtainRig {
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers{100};
    std::optional<CallState> call = CallState{};
    bool recording = false;
    bool prompter = false;
    bool mirroring = false;
    // Declared last so that it is destroyed first, while the timers and the fields its callbacks
    // read still exist.
    std::unique_ptr<ShareStateMonitor> monitor;

    CurtainRig() { make(); }
    // Replaces the monitor but keeps the preferences, so a second call works like a restart: the
    // stored setting comes back and state held in the old object is lost. The callbacks capture
    // this, so a rig must stay where it was built.
    void make() {
        monitor = std::make_unique<ShareStateMonitor>(
            defaults, ShareStateMonitor::Inputs{[this] { return call; }, [this] { return recording; },
                                                [this] { return prompter; }, [this] { return mirroring; }, &timers,
                                                [this] { return timers.now(); }});
    }
    void micInUse(bool inUse) {
        call->micInUse = inUse;
        monitor->triggersChanged();
    }
};

TEST(ShareStateMonitor, TheCurtainFallsThreeSecondsAfterACallUnlessItComesBack) {
    CurtainRig rig;
    rig.monitor->start();
    EXPECT_FALSE(rig.monitor->hasTrigger());

    rig.micInUse(true);
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::call);
    rig.micInUse(false);
    rig.timers.advance(2.9);
    EXPECT_TRUE(rig.monitor->hasTrigger());
    // Back within the hold: the curtain never falls and the quiet time is gone.
    rig.micInUse(true);
    EXPECT_FALSE(rig.monitor->state().quietSince());
    EXPECT_EQ(rig.timers.pending(), 0);
    rig.micInUse(false);
    // The hold counts from the latest release: 2.9 s is still inside it, and the next 0.1 s
    // completes the 3 s.
    rig.timers.advance(2.9);
    EXPECT_TRUE(rig.monitor->hasTrigger());
    rig.timers.advance(0.1);
    EXPECT_FALSE(rig.monitor->hasTrigger());
    EXPECT_EQ(rig.timers.pending(), 0);
}

TEST(ShareStateMonitor, EachTriggerRaisesTheCurtainAndTheLowestIsHeld) {
    CurtainRig rig;
    rig.monitor->start();
    rig.recording = true;
    rig.monitor->triggersChanged();
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::recording);
    // Both fields change before the one notification, so the monitor sees a swap of triggers and
    // not a gap between them.
    rig.recording = false;
    rig.prompter = true;
    rig.monitor->triggersChanged();
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::prompterTake);

    // A mirrored display is read at the end of a reconfiguration; a call and mirroring
    // hold the call, and when the call ends mirroring is held at once.
    rig.mirroring = true;
    rig.monitor->displaysChanged();
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::mirroring);
    rig.micInUse(true);
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::call);
    rig.micInUse(false);
    EXPECT_EQ(rig.monitor->state().held(), ShareTrigger::mirroring);
    EXPECT_EQ(rig.timers.pending(), 0);
}

TEST(ShareStateMonitor, NothingIsReadBeforeStartAndTheSettingIsStored) {
    CurtainRig rig;
    rig.call->camera = true;
    rig.monitor->triggersChanged();
    EXPECT_FALSE(rig.monitor->hasTrigger());
    rig.monitor->start();
    EXPECT_TRUE(rig.monitor->hasTrigger());
    // A camera held under "show everything" hides nothing.
    rig.monitor->setSetting(CurtainSetting::showEverything);
    EXPECT_EQ(rig.monitor->state().level(), CurtainLevel::none);
    // Unlike the setting, this switch does not outlive the monitor: after make it is off again.
    rig.monitor->setHideDetailsNow(true);
    EXPECT_TRUE(rig.monitor->hideDetailsNow());
    rig.make();
    EXPECT_EQ(rig.monitor->setting(), CurtainSetting::showEverything);
    EXPECT_FALSE(rig.monitor->hideDetailsNow());
}

TEST(DisplayMirroring, TwoOutputsOnOneCrtcOrTwoCrtcsShowingTheSameAreaMirror) {
    using DisplayMirroring::CrtcLayout;
    struct Case {
        const char* name;
        QList<CrtcLayout> crtcs;
        bool mirrored;
    };
    // A layout pairs a CRTC's area with its number of outputs. The second display starts at x
    // 1920, just past the laptop's last column 1919, so the areas only touch; the unlit CRTC has
    // the laptop's area but 0 outputs and does not count.
    const QRect laptop(0, 0, 1920, 1080);
    for (const Case& c : {
             Case{"one display", {{laptop, 1}}, false},
             Case{"two outputs on one CRTC", {{laptop, 2}}, true},
             Case{"side by side", {{laptop, 1}, {QRect(1920, 0, 2560, 1440), 1}}, false},
             Case{"same place and size", {{laptop, 1}, {laptop, 1}}, true},
             Case{"same place, other size", {{laptop, 1}, {QRect(0, 0, 1280, 720), 1}}, false},
             Case{"an unlit CRTC", {{laptop, 1}, {laptop, 0}}, false},
             Case{"nothing", {}, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayMirroring::mirrored(c.crtcs), c.mirrored);
    }
}

}  // namespace
}  // namespace quillmoor
