#pragma once

// The keyboard area's self-checks: the control traversal check behind
// `--check-controls DIR`, and the panel's key rules in the module route run.

namespace quillmoor::KeysDiagnostics {

// Fills the `--check-controls` step and the route run's keyboard slot.
void install();

}  // namespace quillmoor::KeysDiagnostics
