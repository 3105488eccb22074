#pragma once

// The feature fixtures of the module render set: calendar access denied and an empty
// calendar, the camera mirror denied and unavailable, music playing and a charging
// flash on the crown.

#include <QtCore/QStringList>

#include "app/diagnostics/diagnostic_slots.h"

namespace quillmoor {

class QuillmoorStore;

namespace ModuleDiagnostics {

// Renders the six fixtures in order through `render` with the store's root view and
// answers their names; an error of `render` is passed on at once.
QStringList renderFeatureCrowns(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render);

void installFeatureCrowns();

}  // namespace ModuleDiagnostics
}  // namespace quillmoor
