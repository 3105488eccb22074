#pragma once

// The first-run welcome's self-checks: its card routes and keys inside the panel (part of
// the module route run), and the sample plan its approvals-review fixtures show. Main
// thread only; every failure is a DiagnosticFailure with its sentence.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QStringList>

#include "app/diagnostics/diagnostic_slots.h"
#include "app/controllers/hooks/approval_hook_plan.h"
#include "core/sessions/agent_fwd.h"

namespace quillmoor {

class QuillmoorStore;

namespace WelcomeDiagnostics {

// Drives the shared welcome through Back, Next, Done, →, Ctrl+K and Escape with the panel
// open on `store`; answers its 12 assertions. Never records the welcome as completed.
int checkRoutes(QuillmoorStore& store);

// A first install of the approval hook on this computer: a minimal settings file gaining
// the hook, and a new hook script.
ApprovalHookPlan samplePlan();

// Fills a store with sample sessions in the given states (the UX store fixture).
using PrepareSamples = std::function<void(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames)>;

// The twelve welcome fixtures, handed to `render` one by one with their names: six of the
// shared welcome in the whole panel on `store`, then six of flows and a store of their
// own in the crown over the welcome pane (768 x 500). Answers the names in render order;
// leaves the shared welcome closed and `store` prepared with three sample sessions.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render,
                      const PrepareSamples& prepare);

// Fills the welcome's route slot.
void install();

}  // namespace WelcomeDiagnostics
}  // namespace quillmoor
