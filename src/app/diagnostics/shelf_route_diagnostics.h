#pragma once

// The shelf's part of the module route run: how a drop on the notch splits between the
// shelf and KDE Connect, that the shelf can be chosen once on, and that its notice opens
// it.

namespace quillmoor {

class QuillmoorStore;

namespace ShelfDiagnostics {

// Seven assertions on the store's module center; throws the first failed one's sentence.
int checkRoutes(QuillmoorStore& store);

void install();

}  // namespace ShelfDiagnostics
}  // namespace quillmoor
