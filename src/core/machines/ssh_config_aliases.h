#pragma once

// The host aliases of the user's ~/.ssh/config, each with the host it stands for. A
// small, conservative reader: it knows only Host, Match, Include and HostName, and it
// leaves out an alias whose host cannot be known for sure from this one file (an
// Include or a Match block could set it first; a token or variable only ssh expands).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/machines/machine_records.h"

namespace quillmoor::SSHConfigAliases {

// How much of the file is read; a longer file is cut there.
inline constexpr qsizetype kReadLimit = 65536;
// The longest acceptable alias or remote-reading destination, in characters.
inline constexpr qsizetype kLongestAlias = 128;

// Wildcard matching the parse may do, in host × pattern character pairs. A file that
// needs more (thousands of names against thousands of wildcard blocks) leaves out the
// aliases not settled by then, as it leaves out any alias it cannot be sure of.
inline constexpr qint64 kWildcardBudget = 8'000'000;

// The parse's elementary steps: characters read, tokens and lines taken, lookups and
// wildcard pairs compared. Bounded by a small multiple of the text's length plus the
// wildcard budget, however the file is shaped.
struct Effort {
    qint64 steps = 0;
};

// The aliases of the configuration text `bytes` (at most kReadLimit bytes of the file),
// in the order of first appearance, each once. Text that is not UTF-8 gives none.
QList<MachineSSHAlias> parse(const QByteArray& bytes, Effort* effort = nullptr);

// A destination that is safe to hand to ssh: 1 to 128 characters, no leading "-", and
// only letters, marks, numbers (any script) and ".", "_", "-".
bool safeAlias(const QString& text);

// Whether `host` matches the patterns of a Host line: "*" and "?" wildcards, "!" negates,
// letter case ignored; an empty list matches nothing. A direct matcher over pattern
// positions, so its time is bounded by host length × pattern length.
bool matchesHost(const QString& host, const QStringList& patterns);

}  // namespace quillmoor::SSHConfigAliases
