#pragma once

// How the UX render driver turns a view into a PNG: the view in a non-activating panel
// at the screen's origin, settled (animations at their end), the capture, the panel hidden again,
// and for views of the notch panel the crop to the height in use.

#include <functional>

#include <QtCore/QSize>
#include <QtCore/QString>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace UXRenderCapture {

// Hosts `view` in a panel of `size` points at the screen's origin, lets it settle (its
// events delivered and animations ended, then until `settled` holds, at most a few
// seconds) and writes `path`. The view
// goes back to its former parent, hidden, afterwards, also when the capture failed.
// Throws DiagnosticFailure with the render error's sentence.
void capture(QWidget& view, QSize size, const QString& path, const std::function<bool()>& settled = {});

// Cuts a full panel render at `path` to the panel height in use (see cropToPanel).
void crop(const QString& path, const QuillmoorStore& store);

}  // namespace UXRenderCapture
}  // namespace quillmoor
