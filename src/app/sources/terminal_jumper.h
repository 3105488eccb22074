#pragma once

// Finds the steps that bring the terminal running an agent session forward. Reading
// the process table for them is not part of this build yet, so no session has steps
// and callers fall back to the session's link.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/sessions/terminal_jump.h"

namespace quillmoor::TerminalJumper {

inline std::optional<QList<TerminalStep>> steps(const QString& sessionID, const std::optional<QString>& cwd) {
    (void)sessionID;
    (void)cwd;
    return std::nullopt;
}

}  // namespace quillmoor::TerminalJumper
