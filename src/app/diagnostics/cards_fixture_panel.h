#pragma once

// Hosts one fixture view in a borderless, non-activating panel of a fixed size, lets it
// lay out and draw for a moment of the event loop, and captures it to a PNG.

#include <functional>
#include <optional>

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

#include "app/ui/view_environment.h"

class QWidget;

namespace quillmoor::CardsFixturePanel {

struct Hosting {
    QSize size;
    QColor background;
    std::optional<QuillmoorAccessibilityPreview> preview;
    std::optional<ApprovalVisualState> approvalVisualState;
    Curtain curtain;
    std::optional<RevealCurtainPane> reveal;
    // The view takes no pointer input.
    bool inert = true;
};

// The preview of an accessibility variant: every setting on.
QuillmoorAccessibilityPreview fullPreview();

// Builds the view inside the panel, shows the panel for 0.4 s of the event loop and
// writes folder/<name>.png. The panel is closed whatever happens. Throws
// DiagnosticFailure with the capture's own sentence.
void render(const QString& folder, const QString& name, const Hosting& hosting,
            const std::function<QWidget*(QWidget* panel)>& makeView);

}  // namespace quillmoor::CardsFixturePanel
