#pragma once

// The approval views drawn from the center's sample requests in each forced state, one
// sheet for the control gallery: request cards (at rest, sending, failed, with a key
// hint, asking to show details, curtained) and the island card.

#include <QtGui/QImage>

namespace quillmoor::ControlGallery {

QImage renderApprovals(qreal devicePixelRatio);

}  // namespace quillmoor::ControlGallery
