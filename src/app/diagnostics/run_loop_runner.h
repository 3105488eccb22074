#pragma once

// Asynchronous self-checks hand back a QFuture<QString>: the summary line, or a
// DiagnosticFailure set as the future's exception. The synchronous front door waits for
// one by turning the event loop, so timers, queued calls and window events keep working.

#include <chrono>
#include <functional>

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor::ModuleDiagnostics {

using AsyncOperation = std::function<QFuture<QString>()>;

// Starts the operation and turns the event loop in 50 ms slices until its future has
// finished; answers its line or rethrows its failure unchanged. A check that has not
// finished within the bound fails "The check did not finish within 300 seconds.".
// Main thread only, and never from inside another wait. `kUntilFinished` waits without
// a bound, for a check that ends when the user quits its window.
inline constexpr std::chrono::milliseconds kUntilFinished = std::chrono::milliseconds::max();
QString runAsync(const AsyncOperation& operation, std::chrono::milliseconds bound = std::chrono::seconds(300));

// Turns the event loop for the duration, in slices of at most 10 ms.
void pump(std::chrono::milliseconds duration);
// Turns the event loop for the duration in one turn: the wait itself wakes nothing, so
// what the process does meanwhile is the app's own.
void pumpWhole(std::chrono::milliseconds duration);

// Delivers what is queued and what that queues in turn, a few rounds: the work a turn of
// the loop does before it paints, which a busy machine may leave for a later slice.
// Animations keep their own time. Main thread only.
void deliverQueued();
// Lets a view that was just shown settle for its picture without waiting in real time:
// queued refreshes, layout and repaint requests and due timers are delivered, and every
// animation they start ends at its end value at once. Main thread only.
void settleForPicture();

// Turns the event loop in 10 ms slices until done() holds or the bound has passed;
// answers whether it held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

// A finished future holding what a synchronous step answers, or the failure it threw.
QFuture<QString> finishedCheck(const std::function<QString()>& step);

// A future failed with the sentence.
QFuture<QString> failedCheck(const QString& sentence);

// The composite checks of the route run: each step starts once the one before it has
// passed; the first failure ends the composite with that failure, otherwise it yields
// `sentence` (the steps' own lines are not kept). Needs the event loop to turn.
QFuture<QString> inSequence(const QList<AsyncOperation>& steps, const QString& sentence);

// The sentences of the route run's two composites: the music and terminal hand-off
// steps, and the ring and lip steps.
inline constexpr char16_t kAsyncUtilitiesSentence[] =
    u"Trailing player changes converge; superseded terminal handoffs cannot navigate or collapse the panel.";
inline constexpr char16_t kRingAndLipSentence[] =
    u"Ring and lip motion: interruptions continue from the screen; the lip's motion is one-shot and still with the "
    u"desktop's animations off and under the power-saver profile.";

}  // namespace quillmoor::ModuleDiagnostics
