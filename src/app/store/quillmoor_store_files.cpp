// The store's files: the agent-state file other programs read, the activity history
// loaded at launch and saved as it grows, and the status cards the MCP server leaves.

#include <QtCore/QPointer>

#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/agent_state_file.h"
#include "app/store/persistence_queue.h"
#include "app/store/quillmoor_store.h"
#include "app/store/quillmoor_stored_data.h"
#include "core/foundation/kept_files.h"
#include "core/foundation/private_files.h"
#include "core/sources/health_summary.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- agent-state file

QString QuillmoorStore::agentStatePath() const {
    return m_support + u'/' + QLatin1StringView(AgentStateFile::kFileName);
}

// Calls that come too soon are dropped, not postponed: the state reaches the file with the next
// call after the spacing. Force skips the spacing, but not the diagnostics and MCP checks.
void QuillmoorStore::writeAgentState(bool force) {
    if (m_diagnosticsOnly || !m_mcpEnabled)
        return;
    const double at = now();
    if (!force && at - m_lastAgentWrite < kAgentStateSpacing)
        return;
    m_lastAgentWrite = at;

    AgentStateInput input;
    input.writtenAt = at;
    input.connected = online(at);
    input.demo = m_demoMode;
    input.source = sourceKey();
    // Judged with the connected value already in the input, so the two fields of one file agree.
    input.health = HealthSummary::evaluate(m_snapshot, input.connected).title;
    input.connection = m_connection;
    const FlightsController& flights = m_modules->flights();
    // Flights switched off give an empty reading, not the last one known.
    input.flights = flights.enabled() ? flights.reading().current(at) : FlightsReading();
    input.weeklyRecap = m_recap.summary;
    input.machines = m_machinesMonitor->machines();
    input.signalCards = m_signalsMonitor->cards();
    input.revenue = m_revenue->projects();
    input.snapshot = m_snapshot;
    // Encoded before queuing, so the job holds only bytes and a path and never reads the store.
    const QByteArray bytes = AgentStateFile::encode(input);
    const QString path = agentStatePath();
    // The app alone writes this file: a link or FIFO in its place is set aside, not kept for good.
    m_persistence->run([bytes, path] { PrivateFiles::writeOwn(bytes, path); });
}

// Does not ask whether MCP is enabled, so the file can still be removed after it has been switched
// off.
void QuillmoorStore::removeAgentState() {
    if (m_diagnosticsOnly)
        return;
    const QString path = agentStatePath();
    m_persistence->run([path] { PrivateFiles::remove(path); });
}

// ---------------------------------------------------------------- activity file

QString QuillmoorStore::activityPath() const {
    return m_support + u"/activity.json"_s;
}

void QuillmoorStore::startActivityLoad() {
    // A new number for each load: if another starts before this one reports back,
    // finishHistoryLoad drops the older result.
    const quint64 generation = ++m_loadGeneration;
    const QString path = activityPath();
    QPointer<QuillmoorStore> self(this);
    m_persistence->run([self, generation, path] {
        QuillmoorStoredData::ActivityLoad load = QuillmoorStoredData::loadActivity(path);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, history = std::move(load.history), protects = load.protectsFile()]() mutable {
                // Checked again because the store can go away between the posting of this call and
                // its turn in the event loop.
                if (self)
                    self->finishHistoryLoad(generation, std::move(history), protects);
            },
            Qt::QueuedConnection);
    });
}

// Ends the loading phase, which lasts as long as m_samplesBeforeHistory has a value. A stale
// generation or a second result changes nothing.
void QuillmoorStore::finishHistoryLoad(quint64 generation, std::optional<ActivityHistory> history,
                                       bool protectsFile) {
    if (generation != m_loadGeneration || !m_samplesBeforeHistory)
        return;
    trace("load:finished");
    // Taken out before the reset on the next line, which also lets saveActivity through again.
    const QList<std::pair<Snapshot, QString>> buffered = std::move(*m_samplesBeforeHistory);
    m_samplesBeforeHistory.reset();
    // Set before the early return, so a file the loader wants protected is never overwritten, even
    // when no history came out of it.
    m_activityFileProtected = protectsFile;
    // Without a loaded history the one in memory stays, and nothing is replayed.
    if (!history)
        return;
    setActivityHistory(std::move(*history));
    // Replayed after setActivityHistory, which replaces the whole history and would discard
    // samples ingested earlier.
    for (const auto& [snapshot, key] : buffered) {
        m_activityHistory.ingest(snapshot, key);  // events were announced when they arrived
        refreshRecap(false);
    }
    Q_EMIT changed();
}

void QuillmoorStore::saveActivity(bool force) {
    // While the history is still loading, a save would replace the file with one that lacks the
    // earlier activity. Force does not override these checks.
    if (m_diagnosticsOnly || m_samplesBeforeHistory || m_activityFileProtected)
        return;
    if (m_activityHistory.revision() == m_savedRevision) {
        m_activityEventsUnsaved = false;
        return;
    }
    const double at = now();
    // New events are what the user reads again after a restart: they wait a second at
    // most; readings alone are gathered for longer.
    const double spacing = m_activityEventsUnsaved ? kActivityEventSpacing : kActivitySaveSpacing;
    // A call turned away here leaves m_activityEventsUnsaved set, so the next one is still
    // measured against the events' spacing.
    if (!force && at - m_lastSave < spacing)
        return;
    m_lastSave = at;
    m_activityEventsUnsaved = false;
    // Marked as saved when the write is queued, not when it succeeds; saveActivityAgainIfUnsaved
    // undoes this after a failure.
    m_savedRevision = m_activityHistory.revision();
    // The job encodes this copy, so samples arriving meanwhile do not change what is being
    // written.
    const ActivityHistory copy = m_activityHistory;
    const QString path = activityPath();
    // The app alone writes this file: an odd entry put in its place never stops the saves.
    m_persistence->run([copy, path] { KeptFiles::write(copy.encode(), path); });
}

void QuillmoorStore::saveKept() {
    m_modules->saveKept();
    saveActivity(true);
}

void QuillmoorStore::saveActivityAgainIfUnsaved() {
    if (m_diagnosticsOnly || !KeptFiles::failed(activityPath()))
        return;
    // Makes the revisions differ so that saveActivity does not stop early: with revision 12 marked
    // as saved, 12 against -1 counts as unsaved.
    m_savedRevision = -1;
    saveActivity(true);
}

void QuillmoorStore::setActivityHistory(ActivityHistory history) {
    // Compared before the move, which overwrites the old history. The recap is refreshed even when
    // both are equal; only the signal depends on the difference.
    const bool differs = !(history == m_activityHistory);
    m_activityHistory = std::move(history);
    refreshRecap(false);
    if (differs)
        Q_EMIT changed();
}

// ---------------------------------------------------------------- status cards

QString QuillmoorStore::cardFolder() const {
    return m_support + u"/inbox"_s;
}

void QuillmoorStore::consumeCards() {
    if (m_diagnosticsOnly || !m_mcpEnabled || m_consumingCards)
        return;
    // One read at a time: calls made before finishCardRead are ignored.
    m_consumingCards = true;
    const quint64 generation = m_cardGeneration;
    const QString folder = cardFolder();
    const double at = now();
    // The pointer is copied so that the job reaches the stuck cards without going through the
    // store.
    const auto stuck = m_stuckCards;
    QPointer<QuillmoorStore> self(this);
    m_persistence->run([self, generation, folder, at, stuck] {
        QList<QuillmoorEvent> events = QuillmoorStoredData::readCards(folder, at, *stuck);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, events = std::move(events)]() mutable {
                if (self)
                    self->finishCardRead(generation, std::move(events));
            },
            Qt::QueuedConnection);
    });
}

void QuillmoorStore::finishCardRead(quint64 generation, QList<QuillmoorEvent> events) {
    // Cleared before any return, since a stale or empty result would otherwise block all later
    // reads.
    m_consumingCards = false;
    if (generation != m_cardGeneration || events.isEmpty())
        return;
    enqueue(events, false);
}

}  // namespace quillmoor
