#pragma once

// Detects a blocked GUI thread from a thread of its own: a stall of 4 s or more is
// reported once (log, hangs.log, handlers), and so is its recovery.
//
// Where the GUI thread's event loop tells when it waits (GLib's poll, on Linux), a GUI
// thread in its wait is free and nothing is posted to it: the watchdog thread sleeps until
// the loop leaves its wait, then looks every second while it is out of it. A look that
// finds the loop back in its wait or turned since the last look counts as a beat; no turn
// for 4 s while not waiting is a stall. An idle app wakes neither thread.
//
// Elsewhere the GUI thread stamps a beat on a timer of its own every second; the watchdog
// thread sleeps until the last beat is 4 s old and looks again. A free GUI thread moves
// the deadline on before it comes, so the watchdog thread wakes about once per 3 s.
//
// Time this thread did not see either (the whole process stopped) is not a stall.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QtCore/QString>

#include "core/foundation/timer_source.h"

namespace quillmoor {

class MainThreadWatchdog {
public:
    static constexpr double kBeatPeriod = 1.0;
    static constexpr double kStallThreshold = 4.0;
    // A check that comes this much later than it was due means the watchdog thread was
    // held too, with the rest of the process.
    static constexpr double kUnseenGap = 1.0;

    using Clock = std::function<double()>;  // seconds of uptime
    // Starts calling `beat` on the GUI thread every `period` seconds; the returned function
    // stops it (from any thread).
    using BeatSource = std::function<std::function<void()>(std::function<void()> beat, double period)>;
    // Beats from waits armed on the GUI thread on `timers`; empty: Qt timers, very coarse
    // for whole seconds so they fire with the app's other coarse timers, else precise.
    static BeatSource timerBeats(std::shared_ptr<TimerSource> timers = {});

    // The GUI thread's event loop: whether it waits for events now, and how many times it
    // has come out of that wait.
    struct LoopReading {
        bool waiting = false;
        std::uint64_t turns = 0;
    };
    using LoopSource = std::function<LoopReading()>;
    // What tick() returns while the GUI thread waits: no look is due until it leaves.
    static constexpr double kNoLookDue = 1e300;

    // How often the GUI thread beats (or is looked at while out of its wait) and how long
    // a silence counts as a stall; scale tests watch for far shorter stalls than the app
    // reports.
    struct Timing {
        double beatPeriod = kBeatPeriod;
        double stallThreshold = kStallThreshold;
    };

    // With an empty `logDirectory` nothing is written to disk. The clock defaults to the
    // system's monotonic uptime. Without `beats` or `loop`, start() reads the GUI event
    // loop's waits where it can, else beats on a timer on the GUI thread; with `loop` the
    // watchdog reads that instead (a test's scripted loop).
    explicit MainThreadWatchdog(const QString& logDirectory, Clock clock = {}, BeatSource beats = {});
    MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatSource beats, Timing timing,
                       LoopSource loop = {});
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Handlers run on the watchdog thread, once per reported stall; they cannot be removed.
    void onStall(std::function<void()> handler);

    // Both may be called from any thread; a second start keeps the running beat.
    void start();
    void stop();
    bool running() const;

    // One check now; returns the clock's time of the next one, or kNoLookDue while the GUI
    // thread waits in its event loop. The watchdog thread sleeps until then (public so a
    // test drives time). A check that comes later than the one before it said, past the
    // unseen gap, counts that lateness as time the whole process was held, not as a stall.
    double tick();
    // The GUI thread's beat.
    void beat();

    // The log file, empty when disabled.
    QString logFile() const { return m_logFile; }

private:
    struct State {
        double lastBeat = 0;
        bool stalled = false;
        double stalledSince = 0;
        double due = -1;  // when the next check was due; -1 before the first
        std::vector<std::function<void()>> handlers;
    };

    void appendLine(const char* text, long long seconds) const;
    void loop();
    void check(double now);
    void beatAt(double now);

    Clock m_clock;
    BeatSource m_beats;
    Timing m_timing;
    LoopSource m_loop;        // set: the loop's waits are read instead of beats
    bool m_readsGuiLoop = false;  // m_loop is the real GUI thread's, whose sleeper it can wake
    std::uint64_t m_seenTurns = 0;  // the checking thread's: the turns at its last look
    QString m_logFile;
    QByteArray m_logPath;  // encoded once, so the report path formats nothing

    mutable std::mutex m_lock;
    State m_state;

    mutable std::mutex m_runLock;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::function<void()> m_stopBeats;
    std::atomic<bool> m_stopping = false;
    std::shared_ptr<bool> m_alive;
};

}  // namespace quillmoor
