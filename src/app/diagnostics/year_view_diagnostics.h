#pragma once

// The year view's self-checks on a frozen clock: its route rules in a
// preferences suite of its own, the preview window of sample life data, and its
// fixtures for the module render set. The frozen moment and calendar, and the resting
// sample state, live with the module sample data (module_fixtures.h).

#include <QtCore/QStringList>

#include "app/diagnostics/diagnostic_slots.h"
#include "core/year_view/year_view_preferences.h"

namespace quillmoor {

class Preferences;
class QuillmoorStore;

namespace YearViewDiagnostics {

// Eleven assertions on enablement, selection and persistence of the life data; throws
// the first failed one's sentence. The module centers share `suite`, the check's own
// isolated suite (removed on every way out) unless a test hands it a broken one.
int checkRoutes(Preferences* suite = nullptr);

// A window with the panel on the year view and sample life data; returns when the user
// quits it.
void preview();

// The ten year view fixtures, in order; the module center is left in the resting
// sample state.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render);

void install();

// The sample life: born 29 February 2000, `lifespanYears` long, at the frozen moment.
YearViewLifeConfiguration sampleLife(qint64 lifespanYears);

}  // namespace YearViewDiagnostics
}  // namespace quillmoor
