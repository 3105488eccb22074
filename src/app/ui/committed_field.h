#pragma once

// A number field whose value deletes or trims something (the shelf's capacity trims the
// shelf and deletes what leaves it; a focus length moves the end of a running session)
// takes a typed value only when the user commits it: Return, or the stepper's arrows.
// Every other way of leaving the field (the focus moving on, another window taking it,
// the field hidden by a page change or a closing window, Escape) first puts the stored
// value back, so the spin box has nothing half-typed left to apply.

#include <functional>

class QSpinBox;

namespace quillmoor::CommittedField {

// Guards `box` for its lifetime: `stored` gives the value in force. Afterwards the box's
// valueChanged fires only for a committed value; a value set from outside while its
// signals are blocked stays as quiet as before.
void guard(QSpinBox* box, std::function<int()> stored);

// Whether `box` is guarded.
bool guarded(const QSpinBox* box);

}  // namespace quillmoor::CommittedField
