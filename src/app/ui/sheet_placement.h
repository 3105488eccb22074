#pragma once

// Where a sheet that is a plain widget opens: centred over its window, as a QDialog
// places itself. Qt places a plain top-level widget nowhere, and a desktop that leaves
// transient windows where they ask to be shows it in the screen's corner.

#include <algorithm>

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

namespace quillmoor {

// Call before showing `sheet`; `window` is the window it belongs to.
inline void placeSheetOver(QWidget& sheet, const QWidget& window) {
    sheet.adjustSize();
    QRect frame(QPoint(), sheet.size());
    frame.moveCenter(window.geometry().center());
    frame.moveTop(std::max(frame.top(), window.geometry().top()));
    sheet.move(frame.topLeft());
}

}  // namespace quillmoor
