#pragma once

// The flags of the store fixture's own checks: `--check-ux-routes` and
// `--check-module-routes`.

namespace quillmoor::FixturesDiagnostics {

void install();

}  // namespace quillmoor::FixturesDiagnostics
