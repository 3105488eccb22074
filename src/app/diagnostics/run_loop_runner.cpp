#include "app/diagnostics/run_loop_runner.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QCoreApplication>
#include <QtCore/QPromise>
#include <QtCore/QTimer>

#include <algorithm>
#include <memory>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/ui/animation_switch.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

// The longest turn a wait of this file takes: a poll wakes at least this often.
constexpr std::chrono::milliseconds kLongestTurn{50};

void turnEventLoop(std::chrono::milliseconds slice) {
    QEventLoop loop;
    // timer: diagnostic (one slice of a wait on the real loop)
    QTimer::singleShot(std::min(slice, kLongestTurn), &loop, &QEventLoop::quit);  // wait: poll
    loop.exec();
}

using SequencePromise = std::shared_ptr<QPromise<QString>>;

// Starts step `index`; once it passes, the next; after the last, the sentence.
void continueSequence(const SequencePromise& promise, const QList<AsyncOperation>& steps, qsizetype index,
                      const QString& sentence) {
    if (index == steps.size()) {
        promise->addResult(sentence);
        promise->finish();
        return;
    }
    QFuture<QString> step;
    try {
        step = steps.at(index)();
    } catch (const DiagnosticFailure& failure) {
        promise->setException(failure);
        promise->finish();
        return;
    }
    // A continuation taking the future sees its result or its failure.
    step.then(QCoreApplication::instance(), [=](QFuture<QString> finished) {
        try {
            finished.result();
        } catch (const DiagnosticFailure& failure) {
            promise->setException(failure);
            promise->finish();
            return;
        }
        continueSequence(promise, steps, index + 1, sentence);
    });
}

}  // namespace

QString runAsync(const AsyncOperation& operation, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    QFuture<QString> future = operation();
    // At least one slice: the check's own queued work starts only once the loop turns. A
    // check that has finished is never failed for the time it took.
    for (;;) {
        const std::chrono::milliseconds slice =
            deadline.isForever() ? std::chrono::milliseconds(50)
                                 : std::min(std::chrono::milliseconds(50),
                                            std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        turnEventLoop(slice);
        if (future.isFinished())
            break;
        if (deadline.hasExpired())
            fail(QStringLiteral("The check did not finish within %1 seconds.")
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
    }
    // Rethrows the failure the check stored.
    return future.result();
}

void pump(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    // At least one turn: on a busy machine the slice may be over before the loop first
    // turns, and what was queued for the turn would not be done.
    do {
        turnEventLoop(std::min(std::chrono::milliseconds(10),
                               std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))));
    } while (!deadline.hasExpired());
}

void pumpWhole(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);  // timer: diagnostic
    loop.exec();
}

void deliverQueued() {
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

void settleForPicture() {
    const AnimationSwitch::DisabledAnimations still;
    // A round's events may queue more (a refresh that lays out, a layout that repaints,
    // a finished animation that starts the next), hence a few rounds.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        AnimationSwitch::settle();
    }
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        turnEventLoop(std::chrono::milliseconds(10));
    }
    return true;
}

QFuture<QString> finishedCheck(const std::function<QString()>& step) {
    QPromise<QString> promise;
    QFuture<QString> future = promise.future();
    promise.start();
    try {
        promise.addResult(step());
    } catch (const DiagnosticFailure& failure) {
        promise.setException(failure);
    }
    promise.finish();
    return future;
}

QFuture<QString> failedCheck(const QString& sentence) {
    return finishedCheck([&]() -> QString { fail(sentence); });
}

}  // namespace quillmoor::ModuleDiagnostics

namespace quillmoor::ModuleDiagnostics {

QFuture<QString> inSequence(const QList<AsyncOperation>& steps, const QString& sentence) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    continueSequence(promise, steps, 0, sentence);
    return future;
}

}  // namespace quillmoor::ModuleDiagnostics
