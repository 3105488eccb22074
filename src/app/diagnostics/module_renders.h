#pragma once

// The module fixture set of `--check-modules`: every module pane and the notable crown
// states of the real panel root view over sample data, each rendered into a PNG named
// after its fixture, with the manifest "modules.json" beside them.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/diagnostics/diagnostic_slots.h"

namespace quillmoor {

class QuillmoorStore;

namespace ModuleDiagnostics {

// Renders every fixture into `folder` (created with its parents) and writes the
// manifest; answers "Rendered <n> module fixtures. Sample data only.". Throws
// DiagnosticFailure with the first failure's sentence; images written before it stay.
QString renderFixtures(const QString& folder);

// Drives the store through every fixture state, calls `render` once per fixture with a
// fresh root view, and answers the names in render order (the RenderArea slots' names
// included where they are filled). Throws the first failure of a render or a step.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render);

// The render function of the set: shows the view in a hidden panel 768 points wide and
// as tall as the store's panel-fit cap, lets it settle 0.4 s, captures it into
// "<folder>/<name>.png" and crops it to the panel in use.
DiagnosticSlots::RenderFunction panelRenderFunction(const QString& folder, QuillmoorStore& store);

}  // namespace ModuleDiagnostics
}  // namespace quillmoor
