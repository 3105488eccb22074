#pragma once

namespace quillmoor {

// Runs the desktop app and returns its exit status.
int runQuillmoor(int argc, char** argv);

}  // namespace quillmoor
