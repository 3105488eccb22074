#pragma once

// The core interface fixtures: the module dock, the readings and display settings groups,
// the retained Focus completions, the closed crown in every state that matters, the music
// page and the teleprompter stage. Each is a sample state of a fresh self-check store,
// asserted where the state is the point, and drawn twice (standard, and with the
// accessibility preview) to one PNG each. The last of the visual fixture registry's four
// renderers.

#include <functional>
#include <optional>

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace CoreUIVisualDiagnostics {

// The 32 fixtures in order, each base name followed by its "-accessibility" variant.
QStringList inventory();

// Renders every variant, or only the one named exactly `fixture`, into folder/<name>.png
// and answers the names written; a name not listed writes nothing. The folder must
// exist. After each image the prompter fixtures get their Search inspection and every
// closed-crown fixture its control inspection, where those are installed. Throws
// DiagnosticFailure at the first failure; images written before it stay. The shared
// approval list and the module controllers are reset after every variant.
QStringList render(const QString& folder, const std::optional<QString>& fixture);

// The inspections run after a fixture's image is written; each writes its JSON report at
// `report` or throws its failure. Unset: the fixture writes no report.
struct Inspections {
    // The prompter stage: the view as rendered, its store and canvas.
    std::function<void(QWidget& view, QuillmoorStore& store, QSize canvas, const QString& report)> prompterSearch;
    // A closed crown.
    std::function<void(QuillmoorStore& store, const QString& report)> crownControls;
};
void setInspections(Inspections inspections);

}  // namespace CoreUIVisualDiagnostics
}  // namespace quillmoor
