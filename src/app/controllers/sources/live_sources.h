#pragma once

// The local and SSH collector sources of agent telemetry. Runs the collector for this
// machine and for one SSH machine, keeps each connected with reconnects and back-off,
// and hands every snapshot, status change and plan-usage alert to the store's handler.
// It also holds what the source views read: phases, problems, the interpreter in use,
// the This computer switch and which sessions came from this machine.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "app/platform/python_finder.h"
#include "app/controllers/sources/ssh_transport.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/sessions/local_agents.h"
#include "core/notices/quillmoor_event.h"
#include "core/sources/snapshot.h"
#include "core/sources/source_freshness.h"
#include "core/sessions/usage_alerts.h"

namespace quillmoor {

// What the live sources take from the world; tests replace the parts they need so that
// nothing sleeps and no real interpreter is searched for.
struct LiveSourcesEnvironment {
    // Seconds since 1970.
    std::function<double()> now;
    // A Python 3.9 or later for this machine's collector, or none.
    std::function<QFuture<std::optional<QString>>()> findPython;
    using Wait = std::function<std::function<void()>(double seconds, std::function<void()> fire)>;
    // Where `wait` and `silence` wait when they are left empty; coarse Qt timers when this
    // is empty too.
    std::shared_ptr<TimerSource> timers;
    // Calls `fire` once after `seconds` on the GUI thread; the returned function cancels it.
    Wait wait;
    // The same for the watch on a collector that has gone quiet (kept apart so that tests
    // can fire back-off waits and silences separately).
    Wait silence;
    // The ssh client the SSH machine's collector runs through.
    QString sshExecutable = CollectorLaunch::defaultSSH();

    static LiveSourcesEnvironment system();
    // A `wait` on `timers`: the wait lasts while its cancel function is held.
    static Wait waitOn(std::shared_ptr<TimerSource> timers);
};

class LiveSources : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveSources)

public:
    // The local source's key; the remote source's key is its SSH destination.
    static QString thisMacKey() { return QStringLiteral("@this-mac"); }
    static constexpr double firstDelay = 1;
    static constexpr double longestDelay = 30;
    // A collector prints every 2 s; one silent for three of its intervals (the time after
    // which a source no longer counts as live) is ended and started again, on this machine
    // as over SSH. Its first line may take much longer on a busy machine: it reads every
    // recent session first, so it has until the source would count as disconnected.
    static constexpr double silenceLimit = SourceFreshness::window;
    static constexpr double firstLineLimit = SourceFreshness::disconnectedAfter;

    // `failed`: its last attempt ended with a problem before a line arrived. It stays so
    // through the attempts after it, which go on as before, until a line arrives.
    enum class Phase : quint8 { off, connecting, connected, reconnecting, failed };

    struct Event {
        enum class Kind : quint8 { received, status, notice };
        Kind kind = Kind::received;
        std::optional<Snapshot> snapshot;   // received
        QString source;                      // received
        QString connection;                  // status
        std::optional<QString> problem;      // status
        std::optional<QuillmoorEvent> notice;  // notice
        // received: when the line arrived, for one that waited on the reader thread as a
        // repeat and was handed on later (seconds since 1970).
        std::optional<double> arrivedAt;
        // received: a later line of the same source comes right after this one.
        bool followed = false;
    };
    using Handler = std::function<void(const Event&)>;

    // Reads the stored choices and decides the initial plan; starts nothing. A self-check
    // instance (`diagnosticsOnly`) writes no preferences and never runs this machine's
    // collector. `defaults` must outlive the sources.
    LiveSources(Preferences& defaults, bool diagnosticsOnly,
                LiveSourcesEnvironment environment = LiveSourcesEnvironment::system(), QObject* parent = nullptr);
    ~LiveSources() override;

    // The app's process environment as a map.
    static QHash<QString, QString> processEnvironment();
    // A Python 3.9 or later on this machine, or none; searched afresh on every call.
    static QFuture<std::optional<QString>> findPython() { return PythonFinder::findPython(); }

    // --- observed: changed() follows every real change of these ---
    // The This computer switch; stored under "watchThisMac" (not by a self-check instance).
    // Takes effect at the next start().
    bool thisMac() const { return m_thisMac; }
    void setThisMac(bool on);
    Phase localPhase() const { return m_localPhase; }
    Phase remotePhase() const { return m_remotePhase; }
    // Why this machine's collector is not delivering.
    const std::optional<QString>& localProblem() const { return m_localProblem; }
    // The interpreter of this machine's collector; set once found, never cleared.
    const std::optional<QString>& localPython() const { return m_localPython; }
    // Why the SSH machine's collector is not delivering.
    const std::optional<QString>& remoteProblem() const { return m_remoteProblem; }
    // Whether an agent home on this machine held sessions at creation.
    bool sessionsFound() const { return m_sessionsFound; }
    // The session ids of this machine's latest snapshot.
    const QSet<QString>& localThreadIDs() const { return m_localThreadIDs; }

    const AgentSourcePlan& initialPlan() const { return m_initialPlan; }
    bool diagnosticsOnly() const { return m_diagnosticsOnly; }
    // Between start() and stop().
    bool running() const { return m_running; }
    // The SSH machine's source id while its collector is meant to run.
    const std::optional<QString>& remote() const { return m_remoteSource; }
    const SourceFreshness& freshness() const { return m_freshness; }
    const std::optional<Snapshot>& localSnapshot() const { return m_localSnapshot; }
    const std::optional<Snapshot>& remoteSnapshot() const { return m_remoteSnapshot; }
    const UsageAlertTracker& alerts() const { return m_alerts; }
    // Collector runs and back-off waits under way (for the views' tests and self-checks).
    qsizetype taskCount() const;

    // Whether the session runs on this machine: the local collector reports it and the
    // SSH machine's latest snapshot does not.
    bool isLocalThread(const QString& id) const;
    // Per thread id, the last receipt of the sessions that no live source reports.
    QHash<QString, double> lastSeen(double at) const;

    // Stops what runs, keeps the handler, then starts the SSH machine's collector for a
    // valid `remote` and this machine's while This computer is on. `collector` is the script
    // exactly as written to the collector's standard input. Ends with a status event.
    // When the SSH machine stays the same, its running collector ends only once the new
    // one has printed its first line (or has failed).
    void start(const std::optional<QString>& remote, const QByteArray& collector, Handler handler);
    // Cancels the runs and waits, closes both collectors and forgets the per-run state.
    // Publishes nothing; the handler, interpreter, switch and alert record stay.
    void stop();

    // Hands a received snapshot (or another event) in as a transport would, at `at`
    // (or at its `arrivedAt`, for a line that waited): the seam the store's tests feed
    // their sources through.
    void report(const Event& event, double at);

    // While on, lines that only bring the machine's new readings wait on the reader
    // threads and arrive a few at a time (SSHTransport::setHolding); whoever shows the
    // readings as they come turns it off.
    void setHoldingRepeats(bool on);
    bool holdingRepeats() const { return m_holdingRepeats; }

Q_SIGNALS:
    void changed();

private:
    class RunTask;
    friend class RunTask;

    void run(const CollectorLaunch& launch, SSHTransport* transport, const QString& source, bool local, bool handOver);
    // stop(), but with `keepRemote` the SSH machine's collector keeps running for the next
    // run to take over.
    void halt(bool keepRemote);
    // `waited`: the line waited on the reader thread and arrived at `at`, before now.
    // `followed`: a later line of the source comes right after this one.
    void accept(const Snapshot& snapshot, const QString& source, bool local, double at, bool waited = false,
                bool followed = false);
    void setPhase(Phase phase, bool local);
    void setProblem(std::optional<QString> problem, bool local);
    void publishStatus();
    void pythonFound(quint64 generation, const std::optional<QString>& python);

    Preferences& m_defaults;
    LiveSourcesEnvironment m_environment;
    bool m_diagnosticsOnly = false;

    bool m_thisMac = false;
    Phase m_localPhase = Phase::off;
    Phase m_remotePhase = Phase::off;
    std::optional<QString> m_localProblem;
    std::optional<QString> m_localPython;
    std::optional<QString> m_remoteProblem;
    bool m_sessionsFound = false;
    QSet<QString> m_localThreadIDs;
    AgentSourcePlan m_initialPlan;

    bool m_running = false;
    bool m_holdingRepeats = false;
    std::optional<Snapshot> m_localSnapshot;
    std::optional<Snapshot> m_remoteSnapshot;
    SourceFreshness m_freshness;
    std::optional<QString> m_remoteSource;
    SSHTransport* m_localTransport = nullptr;
    SSHTransport* m_remoteTransport = nullptr;
    QList<RunTask*> m_tasks;
    // A pending interpreter search belongs to the run with this number; stop() moves it on.
    quint64 m_generation = 0;
    bool m_searching = false;
    QFuture<std::optional<QString>> m_search;
    QByteArray m_collector;
    UsageAlertTracker m_alerts;
    Handler m_handler;
};

}  // namespace quillmoor
