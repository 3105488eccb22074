/*
 * Checks how a ring turns each state passed to apply() into a tilt, an arc and the animations
 * between them. Leaving or entering rest swings the tilt, a small change within one tone sweeps
 * the arc, and the fade policy uses a short fade in place of the swing. Each call is judged
 * against the one before, so the transition tests apply a starting state first and then the one
 * under test. The interruption test steps a manual clock to reach a half-way picture.
 */
#include <gtest/gtest.h>

#include <string_view>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include "app/ui/status_ring.h"
#include "support/manual_animation_clock.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// How the three policies differ here: this one swings for springSettlingMs(), quickEase swings for
// 180 ms, and fade neither swings nor sweeps but fades for 200 ms.
const MotionPolicy spring(false, false, false);
const MotionPolicy quickEase(false, true, false);
const MotionPolicy fade(true, false, false);

bool running(const QVariantAnimation& animation) {
    return animation.state() == QAbstractAnimation::Running;
}

TEST(StatusRing, RestingRingSizeAndLabelWithoutAnimation) {
    StatusRing ring;
    ring.apply(RingState::rest(), 15, 2, spring);
    // At line width 2 the hint is the diameter plus 12 by the diameter plus 10: 15 gives 27 x 25,
    // and 17 gives 29 x 27 further down.
    EXPECT_EQ(ring.sizeHint(), QSize(27, 25));
    EXPECT_EQ(ring.accessibleName(), QStringLiteral("All quiet"));
    EXPECT_EQ(ring.shownTilt(), StatusRing::kRestTilt);
    EXPECT_FALSE(running(ring.swing()));
    EXPECT_FALSE(running(ring.fade()));
    EXPECT_EQ(ring.strokeEnd(), 0);
}

TEST(StatusRing, LevelIsSpokenAsToneAndPercent) {
    StatusRing ring;
    ring.apply(RingState::level(0.42, RingTone::volume), 15, 2, spring);
    EXPECT_EQ(ring.accessibleName(), QStringLiteral("Volume, 42%"));
}

TEST(StatusRing, SweepsOnlySmallChangesOfOneTone) {
    struct Case {
        RingState from;
        RingState to;
        MotionPolicy motion;
        int durationMs;  // 0: no sweep
        QEasingCurve::Type easing;
    } cases[] = {
        {RingState::level(0.30, RingTone::volume), RingState::level(0.40, RingTone::volume), quickEase, 180,
         QEasingCurve::OutCubic},
        {RingState::level(0.30, RingTone::focus), RingState::level(0.31, RingTone::focus), spring, 1000,
         QEasingCurve::Linear},
        {RingState::level(0.30, RingTone::volume), RingState::level(0.60, RingTone::volume), spring, 0, {}},
        {RingState::level(0.30, RingTone::volume), RingState::level(0.35, RingTone::battery), spring, 0, {}},
        {RingState::level(0.30, RingTone::volume), RingState::level(0.40, RingTone::volume), fade, 0, {}},
    };
    for (const Case& c : cases) {
        StatusRing ring;
        // The first call only sets the starting level; a new ring for each case keeps earlier
        // animations out.
        ring.apply(c.from, 15, 2, c.motion);
        ring.apply(c.to, 15, 2, c.motion);
        EXPECT_EQ(running(ring.sweep()), c.durationMs > 0) << c.to.value;
        if (c.durationMs > 0) {
            EXPECT_EQ(ring.sweep().duration(), c.durationMs);
            EXPECT_EQ(ring.sweep().easingCurve().type(), c.easing);
            EXPECT_DOUBLE_EQ(ring.sweep().startValue().toDouble(), c.from.value);
        }
        // strokeEnd() is the target and holds the new level at once, even while the sweep runs;
        // shownStrokeEnd() is the value on screen.
        EXPECT_DOUBLE_EQ(ring.strokeEnd(), c.to.value);
    }
}

TEST(StatusRing, StrokeEndKeepsATinyArcAndCapsAtFull) {
    StatusRing ring;
    ring.apply(RingState::level(0, RingTone::volume), 15, 2, spring);
    // A level of 0 still keeps 0.001 of the arc, unlike rest, where strokeEnd() is 0.
    EXPECT_DOUBLE_EQ(ring.strokeEnd(), 0.001);
    ring.apply(RingState::level(1.4, RingTone::volume), 15, 2, spring);
    EXPECT_DOUBLE_EQ(ring.strokeEnd(), 1);
}

TEST(StatusRing, LeavingRestSwingsWithTheSpringOrQuickEase) {
    StatusRing ring;
    ring.apply(RingState::rest(), 15, 2, spring);
    ring.apply(RingState::level(0.5, RingTone::volume), 15, 2, spring);
    ASSERT_TRUE(running(ring.swing()));
    EXPECT_EQ(ring.swing().duration(), StatusRing::springSettlingMs());
    EXPECT_DOUBLE_EQ(ring.swing().startValue().toDouble(), StatusRing::kRestTilt);
    EXPECT_DOUBLE_EQ(ring.swing().endValue().toDouble(), 0);
    EXPECT_FALSE(running(ring.sweep())) << "the arc jumps out of rest";
    // Damping 14, stiffness 170, mass 1 settles a little after one second.
    EXPECT_GT(StatusRing::springSettlingMs(), 900);
    // With those values the swing's envelope shrinks as e^(-7t), since 14 / (2 * 1) = 7, so about
    // 0.0009 of the tilt is left after one second; hence the bounds on either side of 1000 ms.
    EXPECT_LT(StatusRing::springSettlingMs(), 1200);

    StatusRing quick;
    quick.apply(RingState::level(0.5, RingTone::volume), 15, 2, quickEase);
    quick.apply(RingState::rest(), 15, 2, quickEase);
    ASSERT_TRUE(running(quick.swing()));
    EXPECT_EQ(quick.swing().duration(), 180);
}

TEST(StatusRing, FadeMotionFadesAndASwitchToFadeDropsEverything) {
    StatusRing ring;
    ring.apply(RingState::rest(), 15, 2, fade);
    ring.apply(RingState::level(0.5, RingTone::volume), 15, 2, fade);
    EXPECT_FALSE(running(ring.swing()));
    ASSERT_TRUE(running(ring.fade()));
    EXPECT_EQ(ring.fade().duration(), 200);
    EXPECT_DOUBLE_EQ(ring.fade().startValue().toDouble(), 0.3);

    StatusRing switched;
    switched.apply(RingState::rest(), 15, 2, spring);
    switched.apply(RingState::level(0.5, RingTone::volume), 15, 2, spring);
    ASSERT_TRUE(running(switched.swing()));
    // State and policy change in the same call: the running swing stops, no fade replaces it, and
    // the tilt lands on its resting value directly.
    switched.apply(RingState::rest(), 15, 2, fade);
    EXPECT_FALSE(running(switched.swing()));
    EXPECT_FALSE(running(switched.fade()));
    EXPECT_EQ(switched.shownTilt(), StatusRing::kRestTilt);
}

TEST(StatusRing, SameValuesLeaveRunningAnimationsAlone) {
    StatusRing ring;
    ring.apply(RingState::rest(), 15, 2, spring);
    ring.apply(RingState::level(0.5, RingTone::volume), 15, 2, spring);
    const QVariant started = ring.swing().startValue();
    ring.apply(RingState::level(0.5, RingTone::volume), 15, 2, spring);
    EXPECT_TRUE(running(ring.swing()));
    ring.apply(RingState::level(0.5, RingTone::volume), 17, 2, spring);
    EXPECT_TRUE(running(ring.swing())) << "a new size alone does not restart the swing";
    EXPECT_EQ(ring.swing().startValue(), started);
    EXPECT_EQ(ring.sizeHint(), QSize(29, 27));
}

TEST(StatusRing, TiltFlattensTheRingInPerspective) {
    const QPointF centre(10, 10);
    // Either answer passes, so a matrix with slight rounding in it is accepted as long as it
    // leaves a point in place; QPointF compares with a small tolerance.
    EXPECT_TRUE(StatusRing::tilt(0, centre).isIdentity() || StatusRing::tilt(0, centre).map(QPointF(3, 4)) == QPointF(3, 4));
    const QTransform flat = StatusRing::tilt(StatusRing::kRestTilt, centre);
    // 10 - 7.5 and 10 + 7.5 are the ends of a 15 px ring's vertical diameter; after the tilt they
    // must lie less than 15 * 0.4 = 6 px apart.
    const QPointF top = flat.map(QPointF(10, 2.5));
    const QPointF bottom = flat.map(QPointF(10, 17.5));
    EXPECT_LT(bottom.y() - top.y(), 15 * 0.4) << "a 15 px ring lies nearly flat";
    // The far edge looks narrower than the near one.
    const double farWidth = flat.map(QPointF(17.5, 2.5)).x() - flat.map(QPointF(2.5, 2.5)).x();
    // Both edges are 15 px wide before the transform. An affine one would keep them equal, so a
    // difference shows perspective.
    const double nearWidth = flat.map(QPointF(17.5, 17.5)).x() - flat.map(QPointF(2.5, 17.5)).x();
    EXPECT_NE(farWidth, nearWidth);

    StatusRing ring;
    ring.apply(RingState::rest(), 15, 2, spring);
    ring.resize(ring.sizeHint());
    for (qreal dpr : {1.0, 2.0}) {
        QImage image(ring.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the ring keeps its logical size and the 2.0 pass fills 54 x 50
        // pixels instead of 27 x 25.
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        ring.render(&image);
        // Into the build's gallery, not a /tmp path another run of the suite writes too.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(QUILLMOOR_GALLERY_DIR)));
        EXPECT_TRUE(image.save(QStringLiteral(QUILLMOOR_GALLERY_DIR "/status-ring@%1x.png").arg(int(dpr))));
    }
}

}  // namespace

using quillmoor::testing::ManualAnimationClock;

TEST(StatusRingReadOut, OnlyANewSizeOrLineWidthRebuildsTheGeometry) {
    struct Case {
        const char* name;
        RingState state;
        double diameter;
        double lineWidth;
        int rebuilt;
    } cases[] = {
        {"identical", RingState::rest(), 15, 2, 0},
        {"another state", RingState::level(0.4, RingTone::volume), 15, 2, 0},
        {"another motion only", RingState::rest(), 15, 2, 0},
        {"another diameter", RingState::rest(), 18, 2, 1},
        {"another line width", RingState::rest(), 15, 3, 1},
    };
    for (const Case& c : cases) {
        StatusRing ring;
        ring.apply(RingState::rest(), 15, 2, spring);
        const int first = ring.geometryRevision();
        EXPECT_EQ(first, 1) << c.name << ": the first state builds it";
        // The policy is picked by the case's name, so renaming that row in the table needs the
        // same change here. string_view compares the text, where two char pointers would compare
        // addresses.
        ring.apply(c.state, c.diameter, c.lineWidth, std::string_view(c.name) == "another motion only" ? fade : spring);
        EXPECT_EQ(ring.geometryRevision() - first, c.rebuilt) << c.name;
    }
}

TEST(StatusRingReadOut, InterruptionsStartFromWhatIsOnScreen) {
    ManualAnimationClock clock;
    StatusRing ring;
    ring.apply(RingState::rest(), 18, 2, spring);
    // Leaving rest starts the swing and puts the arc at 0.3 at once. The next call, a small change
    // of the same tone, starts the fill, so both run together.
    ring.apply(RingState::level(0.3, RingTone::volume), 18, 2, spring);
    ring.apply(RingState::level(0.4, RingTone::volume), 18, 2, spring);
    QList<RunningAnimation> running = ring.runningAnimations();
    ASSERT_TRUE(findRunning(running, u"swing"_s) && findRunning(running, u"fill"_s));
    const int swingStart = findRunning(running, u"swing"_s)->start;
    for (int frame = 0; frame < 4; ++frame)
        clock.step(16);
    const double shownFill = ring.shownStrokeEnd();
    const double shownTilt = ring.shownTilt();
    // Four steps of 16 ms make 64 ms. These guards prove that both animations are part-way; at an
    // end value the start checks below could not tell a smooth interruption from a jump.
    ASSERT_GT(shownFill, 0.3);
    ASSERT_LT(shownFill, 0.4);
    ASSERT_LT(shownTilt, StatusRing::kRestTilt);
    ASSERT_GT(shownTilt, 0);

    // Interrupts the fill with a new level and a new diameter. The new fill must start at the
    // shown value, not at the old target 0.4, or the arc would jump. The swing keeps its start
    // because the tilt is still heading for 0.
    ring.apply(RingState::level(0.5, RingTone::volume), 21, 2, spring);
    const auto fill = findRunning(ring.runningAnimations(), u"fill"_s);
    ASSERT_TRUE(fill);
    EXPECT_DOUBLE_EQ(fill->startValue.toDouble(), shownFill);
    EXPECT_EQ(fill->durationMs, 180);
    EXPECT_EQ(findRunning(ring.runningAnimations(), u"swing"_s)->start, swingStart) << "the swing carries on";

    ring.apply(RingState::rest(), 21, 2, spring);
    const auto swing = findRunning(ring.runningAnimations(), u"swing"_s);
    ASSERT_TRUE(swing);
    EXPECT_DOUBLE_EQ(swing->startValue.toDouble(), shownTilt);
    EXPECT_GT(swing->start, swingStart) << "turning back is a new swing";
    EXPECT_FALSE(findRunning(ring.runningAnimations(), u"fill"_s)) << "rest empties the arc at once";

    // The state is still rest, so only the size and the policy change; the switch to fade ends the
    // swing under way.
    ring.apply(RingState::rest(), 24, 2, fade);
    EXPECT_TRUE(ring.runningAnimations().isEmpty());
    EXPECT_EQ(ring.strokeEnd(), 0);
}
