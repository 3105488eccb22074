#pragma once

// Combo boxes, spin boxes and sliders change their value under the mouse wheel, so
// scrolling a settings page over one changed a setting (and opened its review sheet).
// Inside a scrolling page they take the wheel only while they have keyboard focus;
// unfocused, the wheel scrolls the page. They take focus by click or Tab, never by
// the wheel.

class QObject;
class QWidget;

namespace quillmoor::WheelGuard {

// Watches every widget of the application from now on; a second call does nothing.
void install();

// Whether `widget` is a control the guard keeps from the wheel while unfocused.
bool guards(const QWidget* widget);

}  // namespace quillmoor::WheelGuard
