#pragma once

// The local and SSH collector sources of agent telemetry. This holds the state the
// store reads (source plan, latest snapshots, freshness, phase) and the start/stop
// surface; the collector transports report through report().

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QString>

#include "app/sources/python_finder.h"
#include "core/foundation/preferences.h"
#include "core/sessions/local_agents.h"
#include "core/sessions/quillmoor_event.h"
#include "core/sessions/snapshot.h"
#include "core/sessions/source_freshness.h"

namespace quillmoor {

class LiveSources {
public:
    // The local source's key; the remote source's key is its SSH destination.
    static QString thisMacKey() { return QStringLiteral("@this-mac"); }

    enum class Phase : quint8 { off, connecting, connected, reconnecting };

    struct Event {
        enum class Kind : quint8 { received, status, notice };
        Kind kind = Kind::received;
        std::optional<Snapshot> snapshot;   // received
        QString source;                      // received
        QString connection;                  // status
        std::optional<QString> problem;      // status
        std::optional<QuillmoorEvent> notice;  // notice
    };
    using Handler = std::function<void(const Event&)>;

    LiveSources(const Preferences& defaults, bool diagnosticsOnly);

    // A Python 3.9 or later on this machine, or none; searched afresh on every call.
    static QFuture<std::optional<QString>> findPython() { return PythonFinder::findPython(); }

    const AgentSourcePlan& initialPlan() const { return m_initialPlan; }
    bool sessionsFound() const { return m_sessionsFound; }
    bool thisMac() const { return m_thisMac; }
    void setThisMac(bool on) { m_thisMac = on; }
    Phase remotePhase() const { return m_remotePhase; }
    bool running() const { return m_running; }
    const std::optional<QString>& remote() const { return m_remote; }

    const SourceFreshness& freshness() const { return m_freshness; }
    const std::optional<Snapshot>& localSnapshot() const { return m_local; }
    const std::optional<Snapshot>& remoteSnapshot() const { return m_remoteSnapshot; }
    // Whether the session runs on this machine: the local collector reports it and the
    // SSH machine's snapshot (if any) does not.
    bool isLocalThread(const QString& id) const;
    // Per thread id, the last receipt of the sessions that no live source reports.
    QHash<QString, double> lastSeen(double at) const;

    // Stops any running sources, installs the handler and starts the SSH source when a
    // remote is given and this machine's while This Mac is on.
    void start(const std::optional<QString>& remote, const QByteArray& collector, Handler handler);
    // Drops the handler, the latest snapshots and the freshness record.
    void stop();

    // What a transport calls on the GUI thread: a received snapshot is recorded under
    // its source key at `at` before the handler sees it.
    void report(const Event& event, double at);

private:
    AgentSourcePlan m_initialPlan;
    bool m_sessionsFound = false;
    bool m_thisMac = false;
    bool m_diagnosticsOnly = false;
    bool m_running = false;
    Phase m_remotePhase = Phase::off;
    std::optional<QString> m_remote;
    QByteArray m_collector;
    Handler m_handler;
    SourceFreshness m_freshness;
    std::optional<Snapshot> m_local;
    std::optional<Snapshot> m_remoteSnapshot;
};

}  // namespace quillmoor
