#include "app/sources/live_sources.h"

#include <algorithm>

#include <QtCore/QProcessEnvironment>

#include "core/foundation/paths.h"

namespace quillmoor {

namespace {

QHash<QString, QString> environment() {
    QHash<QString, QString> values;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        values.insert(key, system.value(key));
    return values;
}

}  // namespace

LiveSources::LiveSources(const Preferences& defaults, bool diagnosticsOnly) : m_diagnosticsOnly(diagnosticsOnly) {
    const SavedChoice demo = savedChoiceFrom(defaults.value(QStringLiteral("demoMode")));
    if (diagnosticsOnly) {
        m_sessionsFound = false;
        m_initialPlan = AgentSourcePlan{demo != SavedChoice::off, false};
    } else {
        m_sessionsFound = AgentHomes(environment(), paths::home()).sessionsFound();
        m_initialPlan = AgentSourcePlan::decide(demo, savedChoiceFrom(defaults.value(QStringLiteral("watchThisMac"))),
                                                m_sessionsFound);
    }
    m_thisMac = m_initialPlan.thisMac;
}

QHash<QString, double> LiveSources::lastSeen(double at) const {
    QHash<QString, QList<QString>> threadsBySource;
    auto ids = [](const Snapshot& snapshot) {
        QList<QString> list;
        for (const CodexThread& thread : snapshot.codex.threads)
            list.append(thread.id);
        return list;
    };
    if (m_local)
        threadsBySource.insert(thisMacKey(), ids(*m_local));
    if (m_remote && m_remoteSnapshot)
        threadsBySource.insert(*m_remote, ids(*m_remoteSnapshot));
    return m_freshness.lastSeen(threadsBySource, at);
}

void LiveSources::start(const std::optional<QString>& remote, const QByteArray& collector, Handler handler) {
    stop();
    m_handler = std::move(handler);
    m_remote = remote;
    m_collector = collector;
    m_running = true;
    m_remotePhase = remote && !m_diagnosticsOnly ? Phase::connecting : Phase::off;
}

void LiveSources::stop() {
    m_running = false;
    m_handler = nullptr;
    m_remotePhase = Phase::off;
    m_freshness = SourceFreshness();
    m_local.reset();
    m_remoteSnapshot.reset();
}

void LiveSources::report(const Event& event, double at) {
    if (!m_running)
        return;
    if (event.kind == Event::Kind::received && event.snapshot) {
        m_freshness.record(event.source, at);
        if (event.source == thisMacKey())
            m_local = event.snapshot;
        else
            m_remoteSnapshot = event.snapshot;
    }
    // The handler may restart the sources; keep it alive for this call.
    const Handler handler = m_handler;
    if (handler)
        handler(event);
}

bool LiveSources::isLocalThread(const QString& id) const {
    const auto reports = [&id](const std::optional<Snapshot>& snapshot) {
        return snapshot && std::any_of(snapshot->codex.threads.begin(), snapshot->codex.threads.end(),
                                       [&id](const CodexThread& thread) { return thread.id == id; });
    };
    return reports(m_local) && !reports(m_remoteSnapshot);
}

}  // namespace quillmoor
