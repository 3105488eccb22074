#include "app/controllers/lifecycle/main_thread_watchdog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include "app/platform/event_loop_wait.h"
#include "app/platform/qt_timer_source.h"
#include "app/platform/shell_logging.h"
#include "app/platform/thread_names.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

double monotonicUptime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Whole seconds of a duration, for the log file; durations here are small and positive.
long long wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    if (seconds >= 1e15)
        return 1'000'000'000'000'000LL;
    return static_cast<long long>(seconds);
}

}  // namespace

// Where the GUI event loop's waits cannot be read, beats come from waits made, repeated and
// dropped on the GUI thread, whichever thread starts and stops them.
MainThreadWatchdog::BeatSource MainThreadWatchdog::timerBeats(std::shared_ptr<TimerSource> timers) {
    return [timers = std::move(timers)](std::function<void()> beat, double period) -> std::function<void()> {
        const QPointer<QCoreApplication> app = QCoreApplication::instance();
        if (!app)
            return {};
        struct Beats {
            std::shared_ptr<TimerSource> timers;  // outlives the wait armed on it
            std::unique_ptr<TimerSource::Pending> wait;
        };
        auto beats = std::make_shared<Beats>();
        beats->timers = timers;
        const long long ms = std::max(1LL, std::llround(period * 1000));
        if (!beats->timers)
            beats->timers = std::make_shared<QtTimerSource>(ms % 1000 == 0 ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
        const double every = double(ms) / 1000;
        auto arm = [beats, beat = std::move(beat), every] { beats->wait = beats->timers->every(every, beat); };
        if (QThread::currentThread() == app->thread())
            arm();
        else
            QMetaObject::invokeMethod(app.data(), std::move(arm), Qt::QueuedConnection);
        return [beats, app] {
            if (!app || QThread::currentThread() == app->thread())
                beats->wait.reset();
            else
                QMetaObject::invokeMethod(app.data(), [beats] { beats->wait.reset(); }, Qt::QueuedConnection);
        };
    };
}

MainThreadWatchdog::MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatSource beats)
    : MainThreadWatchdog(logDirectory, std::move(clock), std::move(beats), Timing{}) {}

MainThreadWatchdog::MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatSource beats, Timing timing,
                                       LoopSource loop)
    : m_clock(clock ? std::move(clock) : Clock(monotonicUptime)),
      m_beats(std::move(beats)),
      m_timing(timing),
      m_loop(std::move(loop)),
      m_alive(std::make_shared<bool>(true)) {
    if (!logDirectory.isEmpty()) {
        m_logFile = QDir(logDirectory).filePath(QStringLiteral("hangs.log"));
        m_logPath = QFile::encodeName(m_logFile);
    }
    m_state.lastBeat = m_clock();
}

MainThreadWatchdog::~MainThreadWatchdog() {
    stop();
    m_alive.reset();
}

void MainThreadWatchdog::onStall(std::function<void()> handler) {
    std::lock_guard guard(m_lock);
    m_state.handlers.push_back(std::move(handler));
}

void MainThreadWatchdog::start() {
    std::lock_guard run(m_runLock);
    if (m_thread.joinable())
        return;
    // Unless told otherwise, the GUI event loop's own waits where it tells them, else beats.
    if (!m_beats && !m_loop) {
        if (EventLoopWait::watch()) {
            m_loop = [] {
                const EventLoopWait::Reading reading = EventLoopWait::read();
                return LoopReading{reading.waiting, reading.turns};
            };
            m_readsGuiLoop = true;
        } else {
            m_beats = timerBeats();
        }
    }
    {
        // A pause while stopped (sleep, for one) is not a stall.
        std::lock_guard guard(m_lock);
        m_state.lastBeat = m_clock();
        m_state.stalled = false;
        m_state.due = m_state.lastBeat + (m_loop ? m_timing.beatPeriod : m_timing.stallThreshold);
    }
    if (m_loop) {
        m_seenTurns = m_loop().turns;
    } else {
        m_stopBeats = m_beats(
            [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (alive.lock())
                    beat();
            },
            m_timing.beatPeriod);
    }
    m_stopping = false;
    m_thread = std::thread([this] { loop(); });
    nameThread(m_thread, ThreadName::watchdog);
}

void MainThreadWatchdog::stop() {
    std::thread thread;
    std::function<void()> stopBeats;
    {
        std::lock_guard run(m_runLock);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        thread = std::move(m_thread);
        stopBeats = std::exchange(m_stopBeats, {});
    }
    if (stopBeats)
        stopBeats();
    m_wake.notify_all();
    if (m_readsGuiLoop)
        EventLoopWait::wakeSleepers();
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();  // a stall handler stopping its own watchdog
    else
        thread.join();
}

bool MainThreadWatchdog::running() const {
    std::lock_guard run(m_runLock);
    return m_thread.joinable();
}

void MainThreadWatchdog::loop() {
    std::unique_lock run(m_runLock);
    double due = 0;
    {
        std::lock_guard guard(m_lock);
        due = m_state.due;
    }
    while (!m_stopping) {
        if (due >= kNoLookDue && m_readsGuiLoop) {
            // Asleep while the GUI thread waits for events: it is free all that time.
            const std::uint64_t seen = m_seenTurns;
            run.unlock();
            EventLoopWait::sleepWhileWaiting(seen, [this] { return m_stopping.load(); });
            run.lock();
            if (m_stopping)
                break;
            run.unlock();
            due = tick();
            run.lock();
            continue;
        }
        if (due >= kNoLookDue)
            due = m_clock() + m_timing.stallThreshold;  // a scripted loop cannot wake this thread
        // Asleep until the next look: with beats, until the last beat is a threshold old;
        // each beat of a free GUI thread moves that on, so this thread wakes only to find
        // it has.
        const double wait = due - m_clock();
        if (wait > 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::ceil<std::chrono::microseconds>(std::chrono::duration<double>(wait));
            if (m_wake.wait_until(run, until, [this] { return m_stopping.load(); }))
                break;
        }
        run.unlock();
        due = tick();
        run.lock();
    }
}

double MainThreadWatchdog::tick() {
    const double now = m_clock();
    {
        // When the checking thread itself wakes far too late, the whole process was held
        // (SIGSTOP, a debugger, a loaded machine): the GUI thread was no more stalled than
        // it, so that time does not count. The unseen gap keeps its proportion to the
        // threshold: a quarter of it at most. A beat that ran since is not moved past now.
        std::lock_guard guard(m_lock);
        const double late = m_state.due < 0 ? 0 : now - m_state.due;
        if (late > std::min(kUnseenGap, m_timing.stallThreshold / 4)) {
            m_state.lastBeat = std::min(m_state.lastBeat + late, now);
            m_state.stalledSince = std::min(m_state.stalledSince + late, now);
        }
    }
    bool waiting = false;
    if (m_loop) {
        // In its wait, or turned since the last look: the GUI thread was free just now.
        const LoopReading loop = m_loop();
        waiting = loop.waiting;
        const bool turned = loop.turns != m_seenTurns;
        m_seenTurns = loop.turns;
        if (waiting || turned)
            beatAt(now);
    }
    check(now);
    std::lock_guard guard(m_lock);
    if (m_loop) {
        // Nothing is due while it waits; out of its wait it is looked at every beat period.
        // A check woken by the loop's leaving its wait is not late.
        m_state.due = waiting ? -1 : now + m_timing.beatPeriod;
        return waiting ? kNoLookDue : m_state.due;
    }
    // A reported stall is looked at again a threshold later; its end comes with a beat.
    m_state.due = (m_state.stalled ? now : m_state.lastBeat) + m_timing.stallThreshold;
    return m_state.due;
}

void MainThreadWatchdog::check(double now) {
    std::vector<std::function<void()>> handlers;
    double elapsed = 0;
    {
        std::lock_guard guard(m_lock);
        elapsed = now - m_state.lastBeat;
        if (!(elapsed >= m_timing.stallThreshold) || m_state.stalled)
            return;
        m_state.stalled = true;
        m_state.stalledSince = m_state.lastBeat;
        handlers = m_state.handlers;
    }

    // Formatted into fixed buffers: nothing here waits on the stalled thread.
    char message[96];
    std::snprintf(message, sizeof message, "Main thread unresponsive for %.1f s", elapsed);
    qCCritical(lcWatchdog, "%s", message);
    appendLine("stalled for at least ", wholeSeconds(elapsed));
    for (const auto& handler : handlers)
        handler();
}

void MainThreadWatchdog::beat() {
    beatAt(m_clock());
}

void MainThreadWatchdog::beatAt(double now) {
    double since = 0;
    {
        std::lock_guard guard(m_lock);
        const bool wasStalled = m_state.stalled;
        since = m_state.stalledSince;
        m_state.lastBeat = now;
        m_state.stalled = false;
        if (!wasStalled)
            return;
    }
    const double duration = now - since;
    char message[96];
    std::snprintf(message, sizeof message, "Main thread recovered after %.1f s", duration);
    qCWarning(lcWatchdog, "%s", message);
    appendLine("recovered after ", wholeSeconds(duration));
}

void MainThreadWatchdog::appendLine(const char* text, long long seconds) const {
    if (m_logPath.isEmpty())
        return;
    char stamp[32] = "";
    const std::time_t wall = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&wall, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%s main thread %s%lld s\n", stamp, text, seconds);
    if (length <= 0)
        return;
    // The app alone writes this log: an existing one is only ever added to, a new one is
    // owner-only from the start, and an odd entry at its name (a link, a FIFO that would
    // hold this thread in open() for good) is set aside unopened.
    const size_t size = std::min<size_t>(size_t(length), sizeof line - 1);
    PrivateFiles::appendOwn(QByteArray(line, qsizetype(size)), m_logFile);
}

}  // namespace quillmoor
