#pragma once

// The app's secondary surfaces as named PNG fixtures: the hook review sheets, every
// settings page (plain, wide and with the accessibility preview), the states of the
// settings sheets and the run-health notice lines. It asserts nothing; the visual
// fixture registry checks the names it writes against the inventory.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::SecondaryDiagnostics {

// Every fixture name, in rendering order.
QStringList inventory();

// Renders every fixture, or only the one named exactly `fixture`, into folder/<name>.png
// and answers the names written. A name not listed renders nothing. The folder must
// exist. Throws DiagnosticFailure at the first fixture that cannot be built or captured.
QStringList render(const QString& folder, const std::optional<QString>& fixture);

}  // namespace quillmoor::SecondaryDiagnostics
