#pragma once

// The store operations the panel drives that the store does not carry itself yet:
// peeking, opening from the crown, the closed crown's width and the screen cap of the
// panel fit. Each does exactly what the store's own operation will do.

namespace quillmoor {

class QuillmoorStore;

namespace NotchPanelStore {

// Shows the peek when the panel is closed and the inbox has rows for it; nothing under
// a curtain that hides everything.
void beginPeek(QuillmoorStore& store, double now);
// A click on the crown or the peek: the panel opens, marked as opened by the pointer.
void openFromCrown(QuillmoorStore& store);
// Width in points of the closed crown.
double collapsedWidth(QuillmoorStore& store, double now);
// Caps the panel's height for a screen of this visible height (points).
void fitPanelToScreen(QuillmoorStore& store, double visibleHeight);

}  // namespace NotchPanelStore

}  // namespace quillmoor
