#pragma once

// The module route run: selection, enablement, strip stepping, detail closing, the
// prompter, a Today nudge, the Space key on the focus clock and the spoken day plan, on
// a self-check store with sample data, plus every area's route checks from the RouteArea
// slots. Main thread only.

#include <QtCore/QString>

namespace quillmoor::ModuleDiagnostics {

// Answers "<count> module route assertions passed. ..." or throws the first failed
// assertion's sentence (an area check's failure passes unchanged).
QString checkRoutes();

}  // namespace quillmoor::ModuleDiagnostics
