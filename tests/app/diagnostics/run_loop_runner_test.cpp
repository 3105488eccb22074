/*
 * Checks that a synchronous caller can wait for a check that returns a future, with the Qt event
 * loop turning while it waits. Most cases pass runAsync a lambda that starts the check, then
 * compare the line it returns or, through failureOf, the sentence of the failure it throws. The
 * sample check finishes from a single-shot timer, so it cannot complete unless the wait delivers
 * events. The remaining cases cover waiting for a condition, settling animations before a picture
 * and running steps in sequence.
 */
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/ui/animation_switch.h"

namespace run_loop_runner_test {
namespace {

using quillmoor::testing::failureOf;

using namespace std::chrono_literals;
namespace Diagnostics = quillmoor::ModuleDiagnostics;

namespace {

// A check that finishes from a timer: it completes only if the runner turns the loop.
QFuture<QString> finishesFromTimer(std::optional<QString> failure) {
    // The timer's lambda shares ownership of the promise, because this function returns long
    // before the timer fires. A QPromise destroyed before it finishes cancels its future, so the
    // caller would see neither the line nor the sentence.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QTimer::singleShot(30ms, [promise, failure] {
        if (failure)
            promise->setException(quillmoor::DiagnosticFailure(*failure));
        else
            promise->addResult(QStringLiteral("Timer check passed."));
        // Both branches need this: storing a result or an exception does not by itself mark the
        // future as finished.
        promise->finish();
    });
    return promise->future();
}

}  // namespace

// Pairs two ways of finishing with two outcomes: a future that completes later from the timer and
// one that is already complete when runAsync receives it, each with a line and with a sentence. A
// runner that merely waited for a finished signal could miss the second kind.
TEST(RunLoopRunnerTest, TurnsTheLoopUntilTheCheckFinishesAndHandsBackItsLineOrItsSentence) {
    EXPECT_EQ(Diagnostics::runAsync([] { return finishesFromTimer(std::nullopt); }), QStringLiteral("Timer check passed."));
    EXPECT_EQ(failureOf([] { Diagnostics::runAsync([] { return finishesFromTimer(QStringLiteral("Broken rule.")); }); }),
              QStringLiteral("Broken rule."));
    EXPECT_EQ(Diagnostics::runAsync([] { return Diagnostics::finishedCheck([] { return QStringLiteral("At once."); }); }),
              QStringLiteral("At once."));
    EXPECT_EQ(failureOf([] { Diagnostics::runAsync([] { return Diagnostics::failedCheck(QStringLiteral("No.")); }); }),
              QStringLiteral("No."));
}

TEST(RunLoopRunnerTest, ACheckThatNeverFinishesEndsAtTheBound) {
    // Started but left unfinished during the run, so the time bound is the one thing that can end
    // the wait.
    auto never = std::make_shared<QPromise<QString>>();
    never->start();
    // The sentence gives the bound in whole seconds, so 120 ms reads as 0.
    EXPECT_EQ(failureOf([&] { Diagnostics::runAsync([&] { return never->future(); }, 120ms); }),
              QStringLiteral("The check did not finish within 0 seconds."));
    never->finish();
}

TEST(RunLoopRunnerTest, PumpUntilAnswersWhetherTheConditionCameTrue) {
    // The flag changes inside a timer callback, so the first wait can succeed only if pumpUntil
    // delivers events. The second condition can never hold, so its false answer has to come from
    // the 30 ms limit.
    bool fired = false;
    QTimer::singleShot(20ms, [&] { fired = true; });
    EXPECT_TRUE(Diagnostics::pumpUntil([&] { return fired; }, 1min));
    EXPECT_FALSE(Diagnostics::pumpUntil([] { return false; }, 30ms));  // wait: product time-out
}

TEST(RunLoopRunnerTest, ACheckThatFinishedIsNeverFailedForTheTimeItTook) {
    // A synchronous check runs to its end inside the call; the bound is long gone by then.
    const QString line = Diagnostics::runAsync(
        [] {
            return Diagnostics::finishedCheck([] {
                const QDeadlineTimer busy(30ms);  // wait: product time-out, far past the bound of 1 ms
                // Spins without going back to the event loop, so about 30 ms pass against a bound
                // of 1 ms before the runner can look at the future. It must therefore ask whether
                // the check has finished before it asks whether the time is up.
                while (!busy.hasExpired()) {
                }
                return QStringLiteral("Slow but done.");
            });
        },
        1ms);
    EXPECT_EQ(line, QStringLiteral("Slow but done."));
}

TEST(RunLoopRunnerTest, WithoutABoundTheRunnerWaitsForTheCheck) {
    EXPECT_EQ(Diagnostics::runAsync([] { return finishesFromTimer(std::nullopt); }, Diagnostics::kUntilFinished),
              QStringLiteral("Timer check passed."));
}

// What a view starts when it is shown for its picture is in the picture: an animation
// ten minutes long (no wait in real time would end it), the one it starts when it ends,
// and a refresh queued for the next turn of the loop. Animations keep the real clock
// afterwards.
TEST(RunLoopRunnerTest, SettlingForAPictureEndsEveryAnimationAndDeliversQueuedWork) {
    QVariantAnimation grow;
    QVariantAnimation fade;
    for (QVariantAnimation* animation : {&grow, &fade}) {
        animation->setDuration(600'000);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
    }
    // The second animation starts from the first one's finished signal, so a settle that ended
    // just the animations running at the outset would leave this one going at 0.0.
    QObject::connect(&grow, &QAbstractAnimation::finished, &fade, [&fade] { fade.start(); });
    bool refreshed = false;
    // The queued connection posts the call even though the receiver lives on this same thread, so
    // the flag stays false until the loop delivers the event.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&refreshed] { refreshed = true; }, Qt::QueuedConnection);
    grow.start();

    Diagnostics::settleForPicture();

    EXPECT_EQ(grow.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(grow.currentValue().toDouble(), 1.0);
    EXPECT_EQ(fade.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(fade.currentValue().toDouble(), 1.0);
    EXPECT_TRUE(refreshed);
    // Switching animations off is process-wide, so a settle that left it switched off would affect
    // whatever runs next.
    EXPECT_FALSE(quillmoor::AnimationSwitch::animationsDisabled());
}

TEST(RunLoopRunnerTest, ACompositeRunsItsStepsInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        std::optional<QString> firstFailure;
        std::optional<QString> secondFailure;
        QStringList ran;
        QString line;     // on success
        QString failure;  // else
    };
    // The first row passes both steps and expects the composite's own sentence, not the second
    // step's "Lip passed." In the second row the first step fails, so "second" must be absent from
    // the list of steps run. In the third row both steps run and the later failure supplies the
    // sentence.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, {QStringLiteral("first"), QStringLiteral("second")},
         QString::fromUtf16(Diagnostics::kRingAndLipSentence), {}},
        {QStringLiteral("The ring must continue from the screen."), std::nullopt, {QStringLiteral("first")}, {},
         QStringLiteral("The ring must continue from the screen.")},
        {std::nullopt, QStringLiteral("Reduced motion and low power must keep attention static."),
         {QStringLiteral("first"), QStringLiteral("second")}, {},
         QStringLiteral("Reduced motion and low power must keep attention static.")},
    };
    for (const Case& c : cases) {
        QStringList ran;
        const auto composite = [&] {
            return Diagnostics::inSequence(
                {[&] {
                     // Each step notes its name when it is called, not when its future finishes,
                     // so a second step started too early would show in the list. The first step
                     // finishes from a timer and the second at once, which takes the sequence
                     // through both kinds of future.
                     ran << QStringLiteral("first");
                     return finishesFromTimer(c.firstFailure);
                 },
                 [&] {
                     ran << QStringLiteral("second");
                     return c.secondFailure ? Diagnostics::failedCheck(*c.secondFailure)
                                            : Diagnostics::finishedCheck([] { return QStringLiteral("Lip passed."); });
                 }},
                QString::fromUtf16(Diagnostics::kRingAndLipSentence));
        };
        // Stays empty when runAsync throws, which matches the empty line in the failing rows.
        QString line;
        const QString failure = failureOf([&] { line = Diagnostics::runAsync(composite); });
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(failure, c.failure);
    }
}

}  // namespace
}  // namespace run_loop_runner_test
