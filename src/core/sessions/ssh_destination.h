#pragma once

#include <QtCore/QString>

namespace quillmoor::SSHDestination {

// The longest destination accepted, in characters (all ASCII, so also bytes).
inline constexpr qsizetype kMaxLength = 253;

// True when `destination` is an SSH host alias or user@host that is safe to hand to
// ssh as one argument: an ASCII letter, digit or underscore first, then only ASCII
// letters, digits and "_.@:-", at most 253 characters. The text is judged exactly as
// given: surrounding spaces or a final line break make it invalid.
bool validate(const QString& destination);

}  // namespace quillmoor::SSHDestination
