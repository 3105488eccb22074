#pragma once

// Renders views to PNG files and crops a render of the panel to the part in use, so
// captures of the real views are comparable from run to run.

#include <expected>

#include "app/panel/notch_canvas.h"

#include <QtCore/QString>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

// A failed render: domain "QuillmoorRender" with the codes below, or the file system's
// own error for a failed write (domain "File", code 0).
struct RenderError {
    enum Code : int { captureFailed = 1, encodingFailed = 2, backingFailed = 4, cropFailed = 5 };

    QString domain;
    int code = 0;
    QString description;

    static RenderError render(Code code);
    bool operator==(const RenderError&) const = default;
};

namespace QuillmoorApp {

// The panel's full render is 768 : cap.
inline constexpr double kPanelRenderWidth = NotchCanvas::width;

// Lays the view out, lets pending painting land (0.1 s of the event loop), renders it
// with its children and writes a PNG to `path` atomically.
std::expected<void, RenderError> capture(QWidget& view, const QString& path);

// Cuts the PNG at `path`, in place, to the height of the panel in use: only while the
// panel is open and fitted below its cap, and only for a full panel render.
std::expected<void, RenderError> cropToPanel(const QString& path, const QuillmoorStore& store);

}  // namespace QuillmoorApp

}  // namespace quillmoor
