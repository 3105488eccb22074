#pragma once

// The module strip of the open panel walked as a user would: each section chosen in
// turn must keep the panel open on it, and the panel must never get shorter under the
// strip. Drives the real panel view in an invisible window so the height comes from the
// production height fitting. Main thread only; waits only by turning the event loop.

#include <functional>

#include <QtCore/QString>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor {
class QuillmoorStore;
}

namespace quillmoor::StripRouteDiagnostics {

// Two assertions per strip module (none for an empty strip); throws the first failed
// one's sentence. `arrange` sees the check's store once the panel is open, before the
// walk: a test wires a broken collaborator into it there.
int check(const std::function<void(QuillmoorStore&)>& arrange = {});

// The failure when choosing `module` took the panel from `previous` down to `current`
// points; both heights keep a decimal fraction ("320.0").
QString shrinkSentence(QuillmoorModuleID module, double current, double previous);

}  // namespace quillmoor::StripRouteDiagnostics
