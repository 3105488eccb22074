#pragma once

// Detects a blocked GUI thread from a thread of its own. The GUI thread stamps a beat on a
// timer of its own every second; the watchdog thread sleeps until the last beat is 4 s
// old and looks again: a stall of 4 s or more is reported once (log, hangs.log, handlers),
// and the recovery when the next beat runs. A free GUI thread moves the deadline on before
// it comes, so the watchdog thread wakes about once per 3 s instead of every second.
// Time this thread did not see either (the whole process stopped) is not a stall.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QtCore/QString>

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

    // How often the GUI thread beats and how long a silence counts as a stall; scale tests
    // watch for far shorter stalls than the app reports.
    struct Timing {
        double beatPeriod = kBeatPeriod;
        double stallThreshold = kStallThreshold;
    };

    // With an empty `logDirectory` nothing is written to disk. The clock defaults to the
    // system's monotonic uptime and beats default to a timer on the GUI thread.
    explicit MainThreadWatchdog(const QString& logDirectory, Clock clock = {}, BeatSource beats = {});
    MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatSource beats, Timing timing);
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Handlers run on the watchdog thread, once per reported stall; they cannot be removed.
    void onStall(std::function<void()> handler);

    // Both may be called from any thread; a second start keeps the running beat.
    void start();
    void stop();
    bool running() const;

    // One check now; returns the clock's time of the next one. The watchdog thread sleeps
    // until then (public so a test drives time). A check that comes later than the one
    // before it said, past the unseen gap, counts that lateness as time the whole process
    // was held, not as a stall.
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

    Clock m_clock;
    BeatSource m_beats;
    Timing m_timing;
    QString m_logFile;
    QByteArray m_logPath;  // encoded once, so the report path formats nothing

    mutable std::mutex m_lock;
    State m_state;

    mutable std::mutex m_runLock;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::function<void()> m_stopBeats;
    bool m_stopping = false;
    std::shared_ptr<bool> m_alive;
};

}  // namespace quillmoor
