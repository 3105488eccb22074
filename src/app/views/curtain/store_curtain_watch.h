#pragma once

// The approvals' curtain as the settings window follows it: from the store.

#include "app/ui/hook_sheet_parts.h"

namespace quillmoor {

class QuillmoorStore;

// Follows the store's curtain; a null store hides nothing.
CurtainWatch* curtainWatchOfStore(QuillmoorStore* store, QObject* parent);

}  // namespace quillmoor
