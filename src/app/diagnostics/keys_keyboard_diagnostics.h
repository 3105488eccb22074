#pragma once

// The open panel's key rules, driven through the real key handler of a panel controller
// that is never started, against a self-check store and the shared approval center
// (decisions are collected, never sent): module shortcuts and section stepping, the
// arming guard of a waiting request, the answer chords of an armed card, the keys of
// unarmed, diff and question cards, and show-details under a manually drawn curtain.
// Time passes on a synthetic clock, so the 400 ms guard is crossed without waiting.
// Main thread only.

namespace quillmoor::ModuleDiagnostics {

// Answers its assertion count (36) or throws the first failed rule's sentence. Leaves
// the shared approval center as it found it on every way out: no requests, no decision
// capture, the real clock, no note open, no curtain drawn by hand.
int checkKeyboardShortcuts();

}  // namespace quillmoor::ModuleDiagnostics
