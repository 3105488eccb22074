#pragma once

// The application in front: the window class (WM_CLASS) of the window the window
// manager names in _NET_ACTIVE_WINDOW. None off X11, without a window manager that
// names one, or for a window without a class.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::ActiveWindow {

std::optional<QString> applicationClass();

}  // namespace quillmoor::ActiveWindow
