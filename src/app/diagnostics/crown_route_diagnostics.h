#pragma once

// The crown's part of the module route run: the closed crown walked through a volume
// flash over a focus phase, working agents, a session that needs the user, an unseen
// failed turn, an offline source, listed and ambient notices, a KDE Connect drag and a
// custom action that finishes and one that fails. Main thread only, synchronous; no
// waiting, every reading taken at the instant the check starts.

namespace quillmoor {

class QuillmoorStore;

namespace ModuleDiagnostics {

// Thirteen assertions on the route run's prepared store (agents working, a focus phase
// running); throws the first failed one's sentence. Leaves the store collapsed with no
// sessions, offline, the flash and drop target cleared, the focus clock fresh and the
// module center told the panel is hidden; the notice handler it found is put back on
// every way out.
int checkCrownRoutes(QuillmoorStore& store);

}  // namespace ModuleDiagnostics

namespace CrownRouteDiagnostics {

// Fills the crown, crown-width and strip slots of the route run.
void install();

}  // namespace CrownRouteDiagnostics
}  // namespace quillmoor
