#pragma once

// The store fixture of the UX self-checks: a self-check store in sample-data mode with
// synthetic sessions in the states a check asks for, four sample machines, three sample
// metric cards and the panel open; and the route check of the store's navigation. Main
// thread only, synchronous; failures are thrown as DiagnosticFailure.

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/signals/signal_card.h"
#include "core/machines/listed_machine.h"
#include "core/sessions/agent_fwd.h"
#include "core/sessions/codex_telemetry.h"
#include "core/notices/quillmoor_event.h"
#include "core/sources/snapshot.h"

namespace quillmoor {

class QuillmoorStore;

namespace QuillmoorUXDiagnostics {

// The demo snapshot with its sessions replaced by one per state, in order, counts
// updated and times taken from now. Throws "The demo snapshot has no sample sessions."
// when there is no template to copy, or the decoder's sentence.
Snapshot snapshot(const QList<ThreadState>& states, bool longNames);
// The same built from the given demo snapshot's sessions.
Snapshot snapshotFrom(const Snapshot& demo, const QList<ThreadState>& states, bool longNames);

// Puts the store into sample-data mode on "fixture-host" with snapshot(states,
// longNames), received now, and the panel open on a reset navigation. Music, dictation
// error, events, machines and cards are fixed only on a self-check store. Each call
// replaces the previous sample state.
void prepare(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames);

// The four sample machines and the three sample metric cards prepare() sets.
QList<ListedMachine> sampleMachines(bool longNames);
QList<SignalCard> sampleCards();

// One completion notice per session, the k-th 600 k + 240 seconds ago.
QList<QuillmoorEvent> finishedEvents(const QList<CodexThread>& sessions);

// `--check-ux-routes`: 23 navigation assertions on a fresh prepared store; answers the
// summary line or throws the first failed assertion's sentence.
QString checkRoutes();

}  // namespace QuillmoorUXDiagnostics
}  // namespace quillmoor
