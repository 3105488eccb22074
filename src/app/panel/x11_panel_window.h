#pragma once

// The X11 side of the notch panel: window-manager states, the shaped input region and
// the compositor test. Every function does nothing (or answers false) off the xcb platform.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QRegion>

class QWidget;

namespace quillmoor::X11PanelWindow {

bool available();

// Asks for above, sticky, skip-taskbar and skip-pager: as the initial property of an
// unmapped window, and by client message to the window manager once it is mapped.
void applyStates(QWidget& window);

// The atom names in the window's _NET_WM_STATE property.
QList<QString> states(QWidget& window);

// Only `region` (device-independent pixels, window coordinates) takes pointer input;
// the rest of the window lets clicks through to what lies below.
void setInputRegion(QWidget& window, const QRegion& region);

// The root window's _NET_ACTIVE_WINDOW, 0 when none or off X11.
quintptr activeWindow();
// Asks the window manager to activate `window` (EWMH, as a pager would).
void activate(quintptr window);

// Whether a compositing manager owns _NET_WM_CM_S<screen>.
bool compositing();

}  // namespace quillmoor::X11PanelWindow
