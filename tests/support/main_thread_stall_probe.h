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

// The app's own main-thread watchdog, asking the GUI thread every 10 ms and reporting any
// silence of 100 ms or more. The probe also times the gaps between the beats it delivers,
// so a failure names the longest stall. Construct it once the fixture is built: only the
// app's work from then on is watched.
class MainThreadStallProbe {
public:
    static constexpr double kThreshold = 0.1;
    static constexpr double kBeatPeriod = 0.01;

    MainThreadStallProbe()
        : m_watchdog(QString(), {}, [this](std::function<void()> beat) { post(std::move(beat)); },
                     MainThreadWatchdog::Timing{kBeatPeriod, kThreshold}) {
        m_state->clock.start();
        m_watchdog.onStall([this] { ++m_stalls; });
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

    int stalls() const { return m_stalls.load(); }
    // The longest time between two beats the GUI thread ran, in milliseconds.
    qint64 longestStallMs() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->longestMs;
    }

    // Passes when the watchdog saw no stall; the failure names the longest one.
    ::testing::AssertionResult noStall(const char* what) {
        runFor(std::chrono::milliseconds(50));  // the beat that ends a running stall comes in
        const qint64 longest = longestStallMs();
        std::printf("[ stall    ] %s: longest main-thread stall %lld ms\n", what, static_cast<long long>(longest));
        if (stalls() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": the main-thread watchdog saw " << stalls()
                                             << " stall(s) of 100 ms or more; the longest lasted " << longest
                                             << " ms";
    }

private:
    // Shared with beats still queued when the probe goes.
    struct State {
        std::mutex mutex;
        QElapsedTimer clock;
        qint64 lastBeatMs = 0;
        qint64 longestMs = 0;
    };

    void post(std::function<void()> beat) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [state = std::weak_ptr<State>(m_state), beat = std::move(beat)] {
                if (const auto shared = state.lock()) {
                    std::lock_guard lock(shared->mutex);
                    const qint64 now = shared->clock.elapsed();
                    shared->longestMs = std::max(shared->longestMs, now - shared->lastBeatMs);
                    shared->lastBeatMs = now;
                }
                beat();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::atomic<int> m_stalls{0};
    MainThreadWatchdog m_watchdog;  // last: its thread starts once the rest is ready
};

}  // namespace quillmoor::testing
