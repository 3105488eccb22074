#pragma once

// The shell's seam over the central store: the production `ShellStore`.

#include <memory>

#include "app/shell/shell_store.h"

namespace quillmoor {

class QuillmoorStore;

// Creates the central store (not a self-check instance) behind the shell's seam.
std::unique_ptr<ShellStore> makeQuillmoorStoreShell();

// The same over a store the caller owns.
std::unique_ptr<ShellStore> makeQuillmoorStoreShell(QuillmoorStore& store);

}  // namespace quillmoor
