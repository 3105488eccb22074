#pragma once

// The host aliases of the user's ~/.ssh/config, each with the host it stands for. A
// small, conservative reader: it knows only Host, Match, Include and HostName, and it
// leaves out an alias whose host cannot be known for sure from this one file (an
// Include or a Match block could set it first; a token or variable only ssh expands).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/fleet/fleet_records.h"

namespace quillmoor::SSHConfigAliases {

// How much of the file is read; a longer file is cut there.
inline constexpr qsizetype kReadLimit = 65536;
// The longest acceptable alias or remote-reading destination, in characters.
inline constexpr qsizetype kLongestAlias = 128;

// The aliases of the configuration text `bytes` (at most kReadLimit bytes of the file),
// in the order of first appearance, each once. Text that is not UTF-8 gives none.
QList<FleetSSHAlias> parse(const QByteArray& bytes);

// A destination that is safe to hand to ssh: 1 to 128 characters, no leading "-", and
// only letters, marks, numbers (any script) and ".", "_", "-".
bool safeAlias(const QString& text);

// Whether `host` matches the patterns of a Host line: "*" and "?" wildcards, "!" negates,
// letter case ignored; an empty list matches nothing. A direct matcher over pattern
// positions, so its time is bounded by host length × pattern length.
bool matchesHost(const QString& host, const QStringList& patterns);

}  // namespace quillmoor::SSHConfigAliases
