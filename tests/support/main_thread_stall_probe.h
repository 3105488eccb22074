#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdio>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>

#include "app/controllers/lifecycle/main_thread_watchdog.h"

namespace quillmoor::testing {

// The app's own main-thread watchdog asks the GUI thread every 10 ms; the probe times the
// gaps between the beats the GUI thread answers. A gap counts as a stall of the app when,
// less the time the GUI thread waited for a processor (other programs' load on a busy
// machine, read from the kernel's scheduler statistics), it lasts 100 ms or more.
// Construct it once the fixture is built: only the app's work from then on is watched.
class MainThreadStallProbe {
public:
    static constexpr double kThreshold = 0.1;
    static constexpr double kBeatPeriod = 0.01;

    MainThreadStallProbe()
        : m_watchdog(QString(), {}, [this](std::function<void()> beat) { post(std::move(beat)); },
                     MainThreadWatchdog::Timing{kBeatPeriod, kThreshold}) {
        m_state->clock.start();
        m_watchdog.onStall([this] { ++m_watchdogStalls; });
        m_watchdog.start();
    }
    ~MainThreadStallProbe() { m_watchdog.stop(); }
    MainThreadStallProbe(const MainThreadStallProbe&) = delete;
    MainThreadStallProbe& operator=(const MainThreadStallProbe&) = delete;

    // Runs the GUI thread's event loop until `done` holds or `bound` passes; true when it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        QDeadlineTimer deadline(bound);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Runs the event loop for `span`, so queued work and pending beats run.
    void runFor(std::chrono::milliseconds span) {
        runUntil([] { return false; }, span);
    }

    // Gaps of the threshold or more the watchdog itself saw, waits for a processor included.
    int watchdogStalls() const { return m_watchdogStalls.load(); }
    // The app's stalls: gaps of the threshold or more less the GUI thread's waits for a processor.
    int stalls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->stalls;
    }
    // The longest time between two beats the GUI thread ran, less its waits for a
    // processor in that time, in milliseconds.
    qint64 longestStallMs() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->longestMs;
    }

    // Passes when the GUI thread kept answering; the failure names the longest stall.
    ::testing::AssertionResult noStall(const char* what) {
        runFor(std::chrono::milliseconds(50));  // the beat that ends a running stall comes in
        const qint64 longest = longestStallMs();
        qint64 longestRaw = 0;
        {
            std::lock_guard lock(m_state->mutex);
            longestRaw = m_state->longestRawMs;
        }
        std::printf("[ stall    ] %s: longest main-thread stall %lld ms (%lld ms with waits for a processor)\n",
                    what, static_cast<long long>(longest), static_cast<long long>(longestRaw));
        if (stalls() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": the GUI thread stalled " << stalls()
                                             << " time(s) for 100 ms or more of its own; the longest lasted "
                                             << longest << " ms";
    }

private:
    // Shared with beats still queued when the probe goes.
    struct State {
        std::mutex mutex;
        QElapsedTimer clock;
        qint64 lastBeatMs = 0;
        qint64 lastWaitMs = -1;
        qint64 longestMs = 0;
        qint64 longestRawMs = 0;
        int stalls = 0;
    };

    // The calling thread's time spent runnable but waiting for a processor, in milliseconds
    // (the second field of its schedstat); 0 where the kernel does not keep it.
    static qint64 waitedForProcessorMs() {
        std::FILE* file = std::fopen("/proc/thread-self/schedstat", "re");
        if (!file)
            return 0;
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
        std::fclose(file);
        return read == 2 ? qint64(waiting / 1'000'000) : 0;
    }

    void post(std::function<void()> beat) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [state = std::weak_ptr<State>(m_state), beat = std::move(beat)] {
                if (const auto shared = state.lock()) {
                    const qint64 waited = waitedForProcessorMs();
                    std::lock_guard lock(shared->mutex);
                    const qint64 now = shared->clock.elapsed();
                    const qint64 gap = now - shared->lastBeatMs;
                    const qint64 own = gap - (shared->lastWaitMs < 0 ? 0 : waited - shared->lastWaitMs);
                    shared->longestRawMs = std::max(shared->longestRawMs, gap);
                    shared->longestMs = std::max(shared->longestMs, own);
                    if (own >= qint64(kThreshold * 1000))
                        ++shared->stalls;
                    shared->lastBeatMs = now;
                    shared->lastWaitMs = waited;
                }
                beat();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::atomic<int> m_watchdogStalls{0};
    MainThreadWatchdog m_watchdog;  // last: its thread starts once the rest is ready
};

}  // namespace quillmoor::testing
