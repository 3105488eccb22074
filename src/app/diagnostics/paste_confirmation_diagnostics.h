#pragma once

// The held paste's two ways out: Escape cancels it and leaves the panel open on
// Clipboard, and closing the panel drops it.

namespace quillmoor::PasteConfirmationDiagnostics {

// Answers its assertion count (2) or throws the broken rule's sentence.
int checkPasteConfirmation();

// Fills the module route run's paste step.
void install();

}  // namespace quillmoor::PasteConfirmationDiagnostics
