#pragma once

// The one store operation the panel needs that the store does not carry itself: the
// screen cap of the panel fit.

namespace quillmoor {

class QuillmoorStore;

namespace NotchPanelStore {

// Caps the panel's height for a screen of this visible height (points).
void fitPanelToScreen(QuillmoorStore& store, double visibleHeight);

}  // namespace NotchPanelStore

}  // namespace quillmoor
