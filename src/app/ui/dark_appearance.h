#pragma once

namespace quillmoor {

// Sets the application's style, the theme's font and its dark palette for Qt's own
// widgets (menus, tooltips, message boxes); run once the QApplication exists.
void applyDarkAppearance();

}  // namespace quillmoor
