#pragma once

// Painted controls that speak more than a name: a role, a value and states of their
// own (selected, on), read through their own accessible interface because Qt 6.4 keeps
// a widget's value and selected state out of reach of properties. Buttons keep their
// press (and toggle) action.

#include <QtGui/QAccessible>

class QWidget;

namespace quillmoor {

class SpokenControl {
public:
    virtual ~SpokenControl() = default;

    virtual QAccessible::Role spokenRole() const = 0;
    virtual QString spokenValue() const { return {}; }
    // Adds the control's own states (selected, checked) to `state`.
    virtual void addSpokenState(QAccessible::State& state) const { Q_UNUSED(state); }

    // Makes screen readers ask the control; call from the control's constructor.
    static void install();
};

// Drops an interface a screen reader made for `widget` while it was still being built
// (before its own factory could recognise it), so the next question gets the right one.
// Call at the end of the constructor of a widget with its own accessible interface.
void forgetEarlyAccessible(QWidget* widget);

}  // namespace quillmoor
