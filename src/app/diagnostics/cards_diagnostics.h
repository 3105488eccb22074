#pragma once

// The self-checks of the approval cards, agent badges, hook review and settings renders.

namespace quillmoor::CardsDiagnostics {

// Fills their slots of the self-check harness.
void install();

}  // namespace quillmoor::CardsDiagnostics
