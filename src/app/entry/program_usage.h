#pragma once

// What `Quillmoor --help` prints, and whether a launch asks for it. Help is answered
// before the application object exists: it needs no display and starts nothing.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::ProgramUsage {

// The usage, the link forms and the self-check flags.
QString text();
// The self-check program's usage: the same flags, nothing about links.
QString selfCheckText();

// Whether the arguments (argv[0] excepted) hold --help or -h.
bool requested(int argc, char** argv);

// The first argument that is neither a link nor an option of the program's or Qt's own
// ("--x", "help", "-"); none when a self-check is asked for, which judges its own arguments.
std::optional<QString> unknownArgument(int argc, char** argv);

}  // namespace quillmoor::ProgramUsage
