#pragma once

// Seven notch-surface states that ordinary sample data does not reach (a first run on
// this computer, plan usage high and near its limit, a search without matches, the weekly
// recap card, a CPU trend page, the music page with music off), each asserted before it
// is drawn to a PNG. One of the visual fixture registry's four renderers.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::SurfaceStateDiagnostics {

// The seven names in render order.
QStringList inventory();

// Renders all seven, or only the one named exactly `fixture`, into folder/<name>.png and
// answers the names written; any other name writes nothing. The folder must exist.
// Throws DiagnosticFailure at the first failed assertion or capture; images written
// before it stay.
QStringList render(const QString& folder, const std::optional<QString>& fixture);

// The CPU trend page's rule for its history: at least three values, all finite, not
// all equal.
bool trendVaries(const QList<double>& values);

}  // namespace quillmoor::SurfaceStateDiagnostics
