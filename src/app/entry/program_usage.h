#pragma once

// What `Quillmoor --help` prints, and whether a launch asks for it. Help is answered
// before the application object exists: it needs no display and starts nothing.

#include <QtCore/QString>

namespace quillmoor::ProgramUsage {

// The usage, the link forms and the self-check flags.
QString text();

// Whether the arguments (argv[0] excepted) hold --help or -h.
bool requested(int argc, char** argv);

}  // namespace quillmoor::ProgramUsage
