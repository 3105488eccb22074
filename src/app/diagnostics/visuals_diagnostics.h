#pragma once

// The surface state and core interface fixtures of the visual fixture registry.

namespace quillmoor::VisualsDiagnostics {

// Registers the two renderers with the registry.
void install();

}  // namespace quillmoor::VisualsDiagnostics
