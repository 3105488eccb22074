#pragma once

// The registry of named visual fixtures (settings pages and states, run notices, approval
// cards, hook screens, surface states and core views): their inventory, rendering all or
// one of them through the four family renderers of DiagnosticSlots::VisualFamily, and the
// manifest written beside every folder of fixture images. Main thread only; failures are
// thrown as DiagnosticFailure with the sentence.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::VisualStateDiagnostics {

// The settings sub-states, run notices and approval cards, in their fixed order.
const QStringList& fixtureNames();

// Every fixture name in registry order, limited to the names a registered renderer owns.
QStringList inventory();

// Renders every inventory name, or only `fixture`, into `folder` (which exists) and
// answers the names written in renderer order. Fails "Invalid visual fixture selection or
// inventory." when nothing is selected or a name repeats, "Missing or duplicate visual
// fixtures." when the renderers wrote other names than selected.
QStringList render(const QString& folder, const std::optional<QString>& fixture);

// Reads "<folder>/<name>.png" for every name and writes the manifest `filename` into the
// folder atomically (owner-only, sorted keys, pretty-printed). Fails "Duplicate visual
// outputs." or "Invalid PNG: <name>" (or the read or write error's sentence) before
// anything is written.
void writeManifest(const QStringList& names, const QString& folder, const QString& filename);

}  // namespace quillmoor::VisualStateDiagnostics
