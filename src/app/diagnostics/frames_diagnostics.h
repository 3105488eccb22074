#pragma once

// The frames area's self-checks in the harness's slots: the module fixture renders of
// `--check-modules`, `--check-performance`, `--profile-switching` and the expansion and
// curtain frames of `--check-expansion-frames`.

namespace quillmoor::FramesDiagnostics {

void install();

}  // namespace quillmoor::FramesDiagnostics
