#pragma once

// The UX self-checks of this area: inbox freshness, the native state renders, the noise
// and capture privacy checks and the panel opening route checks. install() plugs them
// into the harness's slots.

namespace quillmoor::UxChecksDiagnostics {

void install();

}  // namespace quillmoor::UxChecksDiagnostics
