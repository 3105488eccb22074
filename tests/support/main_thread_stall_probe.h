#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>

#include "support/thread_cpu_cost.h"

namespace quillmoor::testing {

// A thread of the probe's own asks the GUI thread every 10 ms; for each beat the probe reads
// how long the GUI thread took to answer and how much of that it ran on a processor (the
// kernel's scheduler statistics). A beat the asking thread sends late is not the GUI
// thread's delay, and neither is the time it waited: for a processor, or for a lock held by
// a thread that waits for one (other programs' load does both).
// An answer counts as a stall of the app when the GUI thread ran 100 ms or more for it, and
// more than kReferenceRatio times a fixed piece of reference work costs the GUI thread in
// the same run: a slower or busier processor slows the reference as much as the app, so a
// loaded machine does not fail the test where an idle one passes it. A call that blocks the
// GUI thread is not timed here: the hang guards and the tests of that call's path catch it.
// Construct it once the fixture is built: only the app's work from then on is watched.
class MainThreadStallProbe {
public:
    static constexpr double kThreshold = 0.1;
    static constexpr double kBeatPeriod = 0.01;
    // About 100 ms on an idle machine in the tests' unoptimised build.
    static constexpr double kReferenceRatio = 16;

    MainThreadStallProbe() {
        m_reference = referenceCost();
        m_state->clock.start();
        m_asker = std::thread([this] { ask(); });
    }
    ~MainThreadStallProbe() {
        {
            std::lock_guard lock(m_askLock);
            m_stopping = true;
        }
        m_askWake.notify_all();
        m_asker.join();
    }
    MainThreadStallProbe(const MainThreadStallProbe&) = delete;
    MainThreadStallProbe& operator=(const MainThreadStallProbe&) = delete;

    // Runs the GUI thread's event loop until `done` holds or `bound` passes; true when it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::minutes(1)) {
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

    // The shortest answer that counts as a stall: the threshold, or the reference's cost
    // times kReferenceRatio when that is longer, the reference measured now and when the
    // probe began, whichever cost more.
    qint64 stallLimitMs() {
        const std::chrono::nanoseconds reference = std::max(m_reference, referenceCost());
        return std::max<qint64>(qint64(kThreshold * 1000), qint64(kReferenceRatio * double(reference.count()) / 1e6));
    }

    // The app's stalls: answers for which the GUI thread ran `limitMs` or more.
    int stalls(qint64 limitMs) const {
        std::lock_guard lock(m_state->mutex);
        return int(std::count_if(m_state->slow.begin(), m_state->slow.end(), [&](qint64 own) { return own >= limitMs; }));
    }
    // The longest time the GUI thread ran on a processor to answer a beat, in milliseconds.
    qint64 longestStallMs() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->longestMs;
    }
    // The longest time it took to answer a beat, waits included.
    qint64 longestAnswerMs() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->longestRawMs;
    }

    // Passes when the GUI thread kept answering; the failure names the longest stall.
    ::testing::AssertionResult noStall(const char* what) {
        runFor(std::chrono::milliseconds(50));  // the beat that ends a running stall comes in
        const qint64 longest = longestStallMs();
        const qint64 longestRaw = longestAnswerMs();
        const qint64 limit = stallLimitMs();
        std::printf("[ stall    ] %s: longest main-thread stall %lld ms of its own work (%lld ms with waits); "
                    "a stall is %lld ms or more here\n",
                    what, static_cast<long long>(longest), static_cast<long long>(longestRaw),
                    static_cast<long long>(limit));
        const int count = stalls(limit);
        if (count == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": the GUI thread stalled " << count << " time(s) for "
                                             << limit << " ms or more of its own; the longest lasted " << longest
                                             << " ms";
    }

private:
    // Shared with beats still queued when the probe goes.
    struct State {
        std::mutex mutex;
        QElapsedTimer clock;
        // The GUI thread's scheduler statistics, read from the watchdog's thread too.
        std::string guiSchedstat = "/proc/self/task/" + std::to_string(::gettid()) + "/schedstat";
        qint64 longestMs = 0;
        qint64 longestRawMs = 0;
        std::vector<qint64> slow;  // the GUI thread's run for each answer of the threshold or more
    };

    // A thread's time spent on a processor so far, in milliseconds (the first field of its
    // schedstat); -1 where the kernel does not keep it.
    static qint64 ranMs(const std::string& schedstat) {
        std::FILE* file = std::fopen(schedstat.c_str(), "re");
        if (!file)
            return -1;
        unsigned long long running = 0;
        const int read = std::fscanf(file, "%llu", &running);
        std::fclose(file);
        return read == 1 ? qint64(running / 1'000'000) : -1;
    }

    // The asking thread: a beat every period until the probe goes.
    void ask() {
        std::unique_lock lock(m_askLock);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kBeatPeriod));
        while (!m_askWake.wait_for(lock, period, [this] { return m_stopping; }))
            post();
    }

    // On the asking thread: the beat carries when it was sent and how long the GUI thread
    // had run by then.
    void post() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        const qint64 sentMs = m_state->clock.elapsed();
        const qint64 ranBefore = ranMs(m_state->guiSchedstat);
        QMetaObject::invokeMethod(
            app,
            [state = std::weak_ptr<State>(m_state), sentMs, ranBefore] {
                if (const auto shared = state.lock()) {
                    const qint64 ranAfter = ranMs(shared->guiSchedstat);
                    std::lock_guard lock(shared->mutex);
                    const qint64 answer = shared->clock.elapsed() - sentMs;
                    // Without the kernel's statistics, the whole answer counts.
                    const qint64 own = ranBefore < 0 || ranAfter < 0 ? answer : std::min(answer, ranAfter - ranBefore);
                    shared->longestRawMs = std::max(shared->longestRawMs, answer);
                    shared->longestMs = std::max(shared->longestMs, own);
                    if (own >= qint64(kThreshold * 1000))
                        shared->slow.push_back(own);
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::chrono::nanoseconds m_reference{0};  // the reference's cost when the probe began
    std::mutex m_askLock;
    std::condition_variable m_askWake;
    bool m_stopping = false;
    std::thread m_asker;
};

}  // namespace quillmoor::testing
