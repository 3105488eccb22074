#pragma once

// The agent count rings of the collapsed crown in ten named situations on a self-check
// store: shown in the real panel for a person to look at, or checked through the
// accessibility tree in nine of them (real buttons outside the camera housing, exact
// singular and plural counts, the width budget, Inbox on press without losing a draft),
// with an image per situation and a report of what the tree held.

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

class QuillmoorStore;

namespace AgentBadgeDiagnostics {

// The situation names, in order; the check runs all but the last.
const QStringList& modes();

// Puts a self-check store into a situation. Throws DiagnosticFailure.
void prepare(QuillmoorStore& store, const QString& mode);

// `--show-agent-badge-fixture MODE`: the real panel in one situation until the event loop
// ends; an unknown situation fails before any window exists.
QFuture<QString> show(const QString& mode);

// `--check-agent-badges DIR`: writes DIR/Agent-badges-<mode>.png per checked situation
// and DIR/agent-badges.json; answers the summary line. Throws DiagnosticFailure.
QString check(const QString& folder);

// The widest crown the two wings may make: the housing plus 88 points on each side.
bool withinWingBudget(double width, double notchWidth);

// Fills the agent badge steps of the self-check flags.
void install();

}  // namespace AgentBadgeDiagnostics
}  // namespace quillmoor
