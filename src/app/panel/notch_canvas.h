#pragma once

// The width the notch view draws its content in, which the pane column fills; its own
// header so the column does not include the view that holds it.

namespace quillmoor::NotchCanvas {

inline constexpr double width = 768;

}  // namespace quillmoor::NotchCanvas
