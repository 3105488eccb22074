#pragma once

#include <QtCore/QByteArray>

namespace quillmoor::CollectorScript {

// The collector's bytes as sent to an interpreter's standard input: every comment
// line after the first line is dropped, everything else is kept byte for byte.
// A comment line is one whose first character after spaces and tabs is "#"; a "#"
// after code keeps its line. Lines end at line feeds that do not follow a carriage
// return, so a script with CRLF line ends is one line and comes back unchanged.
// Bytes that are not valid UTF-8 come back unchanged too.
QByteArray sent(const QByteArray& script);

}  // namespace quillmoor::CollectorScript
