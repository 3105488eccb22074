#pragma once

// The status ring and the agent lip in motion: the ring swings and fills, an interrupted
// animation continues from what is on screen, an identical update rebuilds nothing and
// Reduce Motion draws it still; the lip draws each tone inside its small marks beneath
// the camera, glints once for new output, keeps that glint through a layout pass and
// stays still under Reduce Motion and the power saver. Real views in windows of their
// own that never take focus; nothing is written.

#include <QtCore/QFuture>
#include <QtCore/QString>

#include "app/platform/power_conditions.h"

namespace quillmoor::RingDiagnostics {

// The ring check. It samples the real swing as it runs, turning the event loop in 10 ms
// slices (about 2 s at most); main thread only, outside any other wait.
void checkRing();

// The lip check; synchronous, its times are offsets from now. `saver` is the power probe
// behind the power-saver motion, one that reads the saver on unless a test hands the check
// a broken one.
void checkLip(const PowerConditions::Reader& saver = {});

// The ring, then the lip; answers the motion sentence or the first broken rule's.
QFuture<QString> run();

// Fills the route run's ring and lip step.
void install();

}  // namespace quillmoor::RingDiagnostics
