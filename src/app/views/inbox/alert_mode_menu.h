#pragma once

// The three alert-mode items at the end of every inbox row's menu: how that one session
// alerts the user. Exactly one is checked: the session's own mode, else the default.

#include <functional>

#include <QtCore/QString>

#include "core/sessions/session_alert_modes.h"

class QMenu;

namespace quillmoor::AlertModeButtons {

// "Interrupt", "Watch: badge only", "Mute: no alerts".
QString title(SessionAlertMode mode);

// Adds the three checkable items to `menu`, `current` checked; choosing one calls `choose`.
void add(QMenu* menu, SessionAlertMode current, const std::function<void(SessionAlertMode)>& choose);

}  // namespace quillmoor::AlertModeButtons
