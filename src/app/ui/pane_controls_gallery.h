#pragma once

// The pane controls (slider, segmented control, switch, dock tabs, module list and the
// AirDrop zone) in each of their states, rendered offscreen into one sheet.

#include <QtGui/QImage>

namespace quillmoor::ControlGallery {

QImage renderPaneControls(qreal devicePixelRatio);

}  // namespace quillmoor::ControlGallery
