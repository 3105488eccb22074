#pragma once

// Every kind of approval card (questions, plans, commands, diffs, curtained cards) drawn
// from fixed sample requests in a forced visual state, each once as it normally looks
// and once with the accessibility preview, as PNG fixtures.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::ApprovalVisualDiagnostics {

// Every fixture name, base variant before its "-accessibility" variant, in render order.
QStringList inventory();

// Renders every variant, or only the one named exactly `fixture`, into
// folder/<name>.png; answers the names written. A name not listed writes nothing. The
// folder must exist. Throws DiagnosticFailure at the first failure; images written
// before it stay.
QStringList render(const QString& folder, const std::optional<QString>& fixture);

}  // namespace quillmoor::ApprovalVisualDiagnostics
