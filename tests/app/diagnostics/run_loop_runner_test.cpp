#include <gtest/gtest.h>

#include <QtCore/QPromise>
#include <QtCore/QTimer>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"

using namespace std::chrono_literals;
namespace Diagnostics = quillmoor::ModuleDiagnostics;

namespace {

// A check that finishes from a timer: it completes only if the runner turns the loop.
QFuture<QString> finishesFromTimer(std::optional<QString> failure) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QTimer::singleShot(30ms, [promise, failure] {
        if (failure)
            promise->setException(quillmoor::DiagnosticFailure(*failure));
        else
            promise->addResult(QStringLiteral("Timer check passed."));
        promise->finish();
    });
    return promise->future();
}

QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const quillmoor::DiagnosticFailure& failure) {
        return failure.message();
    }
    return {};
}

}  // namespace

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
    auto never = std::make_shared<QPromise<QString>>();
    never->start();
    EXPECT_EQ(failureOf([&] { Diagnostics::runAsync([&] { return never->future(); }, 120ms); }),
              QStringLiteral("The check did not finish within 0 seconds."));
    never->finish();
}

TEST(RunLoopRunnerTest, PumpUntilAnswersWhetherTheConditionCameTrue) {
    bool fired = false;
    QTimer::singleShot(20ms, [&] { fired = true; });
    EXPECT_TRUE(Diagnostics::pumpUntil([&] { return fired; }, 5s));
    EXPECT_FALSE(Diagnostics::pumpUntil([] { return false; }, 30ms));
}
