#pragma once

// The held paste's two ways out: Escape cancels it and leaves the panel open on
// Clipboard, and closing the panel drops it.

#include <functional>

namespace quillmoor {
class QuillmoorStore;
}

namespace quillmoor::PasteConfirmationDiagnostics {

// Answers its assertion count (2) or throws the broken rule's sentence. `arrange` sees the
// check's store once its panel is built, before the first paste is held: a test wires a
// broken collaborator into it there.
int checkPasteConfirmation(const std::function<void(QuillmoorStore&)>& arrange = {});

// Fills the module route run's paste step.
void install();

}  // namespace quillmoor::PasteConfirmationDiagnostics
