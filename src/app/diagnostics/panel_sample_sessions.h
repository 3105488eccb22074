#pragma once

// Sample sessions for the panel's navigation and benchmark checks: one session per state,
// in order, with stable ids, and every module turned on.

#include <QtCore/QList>

#include "core/sessions/agent_fwd.h"
#include "core/sources/snapshot.h"

namespace quillmoor {

class QuillmoorStore;

namespace PanelSampleSessions {

// A snapshot sampled at `at` with one session per state; long names give long titles.
Snapshot snapshot(const QList<ThreadState>& states, bool longNames, double at);
// The store receives that snapshot (no source) at its own now.
void prepare(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames);
// Turns every module on, Flights included.
void enableEveryModule(QuillmoorStore& store);

}  // namespace PanelSampleSessions
}  // namespace quillmoor
