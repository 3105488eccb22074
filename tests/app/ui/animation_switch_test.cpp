#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSequentialAnimationGroup>
#include <QtCore/QVariantAnimation>

#include "app/ui/animation_switch.h"
#include "support/manual_animation_clock.h"

namespace AnimationSwitch = quillmoor::AnimationSwitch;

namespace {

QVariantAnimation* tenSecondAnimation(QObject* parent) {
    auto* animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(100.0);
    animation->setDuration(10'000);
    return animation;
}

}  // namespace

TEST(AnimationSwitchTest, DisabledAnimationsEndAtTheirEndValueWhenSettled) {
    QObject owner;
    AnimationSwitch::DisabledAnimations disabled;
    QVariantAnimation* first = tenSecondAnimation(&owner);
    QVariantAnimation* second = tenSecondAnimation(&owner);
    second->setEndValue(7.0);
    QList<double> seen;
    QObject::connect(first, &QVariantAnimation::valueChanged, [&](const QVariant& value) { seen.append(value.toDouble()); });
    first->start();
    second->start();
    AnimationSwitch::settle();
    EXPECT_EQ(first->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(second->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(first->currentValue().toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(second->currentValue().toDouble(), 7.0);
    // No frame in between: the start value, then the end.
    EXPECT_EQ(seen.last(), 100.0);
    for (double value : seen)
        EXPECT_TRUE(value == 0.0 || value == 100.0) << value;
}

TEST(AnimationSwitchTest, AnAnimationStartedByAFinishedOneAlsoEnds) {
    QObject owner;
    AnimationSwitch::DisabledAnimations disabled;
    QVariantAnimation* first = tenSecondAnimation(&owner);
    QVariantAnimation* then = tenSecondAnimation(&owner);
    QObject::connect(first, &QAbstractAnimation::finished, then, [then] { then->start(); });
    first->start();
    AnimationSwitch::settle();
    EXPECT_EQ(then->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(then->currentValue().toDouble(), 100.0);
}

TEST(AnimationSwitchTest, EnabledAnimationsRunOnTheirOwnClockAndTheSwitchRestoresWhatItFound) {
    QObject owner;
    ASSERT_FALSE(AnimationSwitch::animationsDisabled());
    {
        AnimationSwitch::DisabledAnimations outer;
        {
            AnimationSwitch::DisabledAnimations inner;
        }
        EXPECT_TRUE(AnimationSwitch::animationsDisabled());
    }
    EXPECT_FALSE(AnimationSwitch::animationsDisabled());
    QVariantAnimation* animation = tenSecondAnimation(&owner);
    animation->start();
    AnimationSwitch::settle();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_LT(animation->currentValue().toDouble(), 100.0);
}

TEST(AnimationSwitchTest, SteppedAnimationsMoveOnlyAsFarAsTheyAreSteppedAndSettleInside) {
    QObject owner;
    {
        AnimationSwitch::SteppedAnimations clock;
        QVariantAnimation* animation = tenSecondAnimation(&owner);
        animation->start();
        clock.step(2'500);
        QCoreApplication::processEvents();
        EXPECT_EQ(animation->currentTime(), 2'500);
        EXPECT_DOUBLE_EQ(animation->currentValue().toDouble(), 25.0);
        clock.step(2'500);
        EXPECT_DOUBLE_EQ(animation->currentValue().toDouble(), 50.0);
        {
            // Settled inside, then stepped again.
            AnimationSwitch::DisabledAnimations disabled;
            QVariantAnimation* other = tenSecondAnimation(&owner);
            other->start();
            AnimationSwitch::settle();
            EXPECT_EQ(other->state(), QAbstractAnimation::Stopped);
        }
        QVariantAnimation* later = tenSecondAnimation(&owner);
        later->start();
        clock.step(1'000);
        EXPECT_DOUBLE_EQ(later->currentValue().toDouble(), 10.0);
    }
    // The real clock again: an animation runs and is far from its end.
    QVariantAnimation* animation = tenSecondAnimation(&owner);
    animation->start();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(AnimationSwitch::animationsDisabled());
}

// An animation started now on the clock is at nought until the clock is stepped, and then
// exactly as far as it is stepped.
template <typename Clock>
void expectAnAnimationStartedNowCountsFromNought(Clock& clock, QObject& owner) {
    QVariantAnimation* later = tenSecondAnimation(&owner);
    later->start();
    clock.step(0);
    EXPECT_EQ(later->currentTime(), 0);
    clock.step(1'000);
    EXPECT_EQ(later->currentTime(), 1'000);
    EXPECT_DOUBLE_EQ(later->currentValue().toDouble(), 10.0);
}

// Runs `check.operator()<Clock>()` on the app's stepped animations, then on the tests'
// manual clock.
template <typename Check>
void onEitherStepClock(Check check) {
    {
        SCOPED_TRACE("the app's stepped animations");
        check.template operator()<AnimationSwitch::SteppedAnimations>();
    }
    {
        SCOPED_TRACE("the tests' manual clock");
        check.template operator()<quillmoor::testing::ManualAnimationClock>();
    }
}

// Qt stops the clock when the last animation ends and starts it again with the next; a
// clock that kept its count then would move the new animation by all the time before.
template <typename Clock>
void checkARunAfterTheOthersEndedCountsFromNought() {
    QObject owner;
    Clock clock;
    QVariantAnimation* first = tenSecondAnimation(&owner);
    first->start();
    clock.step(0);
    clock.step(10'500);
    QCoreApplication::processEvents();
    ASSERT_EQ(first->state(), QAbstractAnimation::Stopped);
    expectAnAnimationStartedNowCountsFromNought(clock, owner);
}

TEST(AnimationSwitchTest, ARunAfterTheOthersEndedCountsFromNoughtOnEitherStepClock) {
    onEitherStepClock([]<typename Clock>() { checkARunAfterTheOthersEndedCountsFromNought<Clock>(); });
}

// Begun while an animation still runs on the real clock (or one just ended, its stop still
// queued), a step clock takes that clock's place at once; the time since its last frame
// belongs to the animations that ran on it, never to one started on the step clock.
template <typename Clock>
void checkAClockBegunWhileTheRealOneRunsStartsItsAnimationsAtNought() {
    QObject owner;
    QVariantAnimation* real = tenSecondAnimation(&owner);
    real->start();
    // The real clock starts through queued calls of Qt's timer.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Wall time passes with no frame of the real clock.
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (!(sinceStart.elapsed() >= 5)) {  // wait: lower bound
    }
    Clock clock;
    EXPECT_GE(real->currentTime(), 5);  // that time went to the one on the real clock
    expectAnAnimationStartedNowCountsFromNought(clock, owner);
}

TEST(AnimationSwitchTest, AClockBegunWhileTheRealOneRunsStartsItsAnimationsAtNoughtOnEitherStepClock) {
    onEitherStepClock([]<typename Clock>() { checkAClockBegunWhileTheRealOneRunsStartsItsAnimationsAtNought<Clock>(); });
}
