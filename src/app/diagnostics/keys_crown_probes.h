#pragma once

// Two inspections the core interface renders run after a fixture's capture, each
// writing a small JSON report beside the image. On a teleprompter fixture, the crown's
// Search button must be drawn where it says, be an enabled button in the accessibility
// tree, and open the command palette when a real mouse press and release reach the
// window there ("<fixture>-input.json"). On a closed crown, the recording control must
// sit exactly on the panel's direct-stop hit rectangle, no marker buttons may hide
// behind a recording, and a camera-only crown mounts no buttons ("<fixture>-controls.json").
// Both throw DiagnosticFailure with the broken rule's sentence and then write nothing;
// the host window is hidden on every way out. Main thread only.

#include <QtCore/QString>
#include <QtCore/QRectF>
#include <QtCore/QSize>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace CrownProbes {

// The rectangle and point texts of the reports: "{{x, y}, {w, h}}" and "{x, y}".
QString rectText(const QRectF& rect);
QString pointText(const QPointF& point);

// The Search inspection: `view` is the fixture's view as rendered, `size` its canvas,
// `report` the "-input.json" path. The store must show the active teleprompter (playing
// or paused) with no detail and no palette.
void checkPrompterSearch(QWidget& view, QuillmoorStore& store, QSize size, const QString& report);

// The crown-control inspection of a closed crown over `store`; `report` is the
// "-controls.json" path.
void checkCrownControls(QuillmoorStore& store, const QString& report);

// Whether a reported frame matches the expected one: non-empty, inside `bounds`, and
// each of its origin and size within less than a point of `expected`.
bool recordingFrameMatches(const QRectF& reported, const QRectF& expected, const QRectF& bounds);

}  // namespace CrownProbes
}  // namespace quillmoor
