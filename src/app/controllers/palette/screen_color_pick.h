#pragma once

// The palette's colour pick: samples a colour from the screen and says what was copied.

#include <functional>

namespace quillmoor {

class ColorPicking;
struct ModuleNotice;

// The sampler puts the colour on the clipboard; `say` hears of it, and of nothing when
// the pick is cancelled.
void pickScreenColor(ColorPicking& picking, std::function<void(const ModuleNotice&)> say);

}  // namespace quillmoor
