#pragma once

// The module self-checks' dispatcher: the second table of self-check flags, which the
// front door consults fifth. It runs the first row of its table (table order, not
// argument order) whose condition holds, printing each check's summary as soon as that
// check returns. Main thread only.

#include <functional>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::ModuleDiagnostics {

using Emit = std::function<void(const QString& line)>;

// The fifteen flags of the table; only their presence decides whether the dispatcher
// looks further.
const QStringList& recognisedFlags();

// The element `offset` places after the first element equal to `flag`, none when the
// flag is absent or the list ends first. Any element counts as the value, even one
// starting with "--"; "--flag=value" is not the flag.
std::optional<QString> value(const QStringList& arguments, const QString& flag, int offset);

// QUILLMOOR_PERSPECTIVE_PREVIEW is exactly "1".
bool yearViewPreviewRequested();

// Runs the first row whose condition holds and answers true; false when no row ran (no
// recognised flag, a row's value missing, or its checks not built in). Throws the first
// failing check's DiagnosticFailure; lines already emitted stay emitted.
bool run(const QStringList& arguments, const Emit& emit);
bool run(const QStringList& arguments, bool yearViewPreview, const Emit& emit);

// "--benchmark-panel requires a JSON output path." and the like: the sentence for the
// first flag of the table (in table order) that is present without the values its row
// needs; none when every present flag has them.
std::optional<QString> missingValueSentence(const QStringList& arguments);

}  // namespace quillmoor::ModuleDiagnostics
