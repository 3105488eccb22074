#pragma once

// Detects a blocked GUI thread from a thread of its own: every second it posts a beat to
// the GUI thread and checks how long ago the last beat ran. A stall of 4 s or more is
// reported once (log, hangs.log, handlers), and the recovery when the next beat runs.
// Time this thread did not see either (the whole process stopped) is not a stall.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QtCore/QString>

namespace quillmoor {

class MainThreadWatchdog {
public:
    static constexpr double kBeatPeriod = 1.0;
    static constexpr double kStallThreshold = 4.0;
    // A check that comes this much later than its period means the watchdog thread was
    // held too, with the rest of the process.
    static constexpr double kUnseenGap = 1.0;

    using Clock = std::function<double()>;  // seconds of uptime
    using BeatPoster = std::function<void(std::function<void()>)>;

    // How often the GUI thread is asked and how long a silence counts as a stall; scale
    // tests watch for far shorter stalls than the app reports.
    struct Timing {
        double beatPeriod = kBeatPeriod;
        double stallThreshold = kStallThreshold;
    };

    // With an empty `logDirectory` nothing is written to disk. The clock defaults to the
    // system's monotonic uptime and beats default to the GUI thread's event queue.
    explicit MainThreadWatchdog(const QString& logDirectory, Clock clock = {}, BeatPoster postBeat = {});
    MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatPoster postBeat, Timing timing);
    MainThreadWatchdog(const QString& logDirectory, Clock clock, BeatPoster postBeat, double stallThreshold)
        : MainThreadWatchdog(logDirectory, std::move(clock), std::move(postBeat), Timing{kBeatPeriod, stallThreshold}) {}
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Handlers run on the watchdog thread, once per reported stall; they cannot be removed.
    void onStall(std::function<void()> handler);

    // Both may be called from any thread; a second start keeps the running beat.
    void start();
    void stop();
    bool running() const;

    // One check; the beat thread calls it every second (public so a test drives time).
    void tick();
    // One check from a test's own thread that calls it every `period` seconds: as on the
    // watchdog's own thread, time past the period that this thread did not see (it was
    // not scheduled) is not a stall of the GUI thread.
    void tick(double period);
    // The GUI thread's answer.
    void beat();

    // The log file, empty when disabled.
    QString logFile() const { return m_logFile; }

private:
    struct State {
        double lastBeat = 0;
        bool stalled = false;
        double stalledSince = 0;
        std::vector<std::function<void()>> handlers;
    };

    void appendLine(const char* text, long long seconds) const;
    void loop();
    void check(double now);
    // Leaves `seconds` the watchdog thread did not see out of the current wait.
    void discount(double seconds);
    void discountLateWake(double late);

    Clock m_clock;
    BeatPoster m_postBeat;
    Timing m_timing;
    double m_lastTick = -1;  // tick(period)'s previous check
    QString m_logFile;
    QByteArray m_logPath;  // encoded once, so the report path formats nothing

    mutable std::mutex m_lock;
    State m_state;

    mutable std::mutex m_runLock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stopping = false;
    std::shared_ptr<bool> m_alive;
};

}  // namespace quillmoor
