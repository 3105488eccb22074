#pragma once

// Quitting while a sheet is open. A window-modal sheet takes the keyboard, and with it
// the menu bar's Ctrl+Q, from the window it covers; a marked sheet answers Ctrl+Q itself
// with the app's ordered quit.

#include <functional>

class QDialog;

namespace quillmoor {

// Gives `sheet` a Ctrl+Q that runs the app's quit; adds no widget and no size. Marking a
// sheet twice changes nothing.
void allowsApplicationTerminationInSheet(QDialog& sheet);

// The app's ordered quit that marked sheets run; the application delegate installs it
// for its life. Without one, Ctrl+Q in a sheet does nothing.
void setSheetTerminationQuit(std::function<void()> quit);

}  // namespace quillmoor
