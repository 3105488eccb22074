#pragma once

// `--check-capture-privacy DIR`: shows two small windows side by side at the centre of
// the main screen, a pink one the app would hide from captures and a black control with
// the status-ring sample, grabs the whole screen through the recorder's X11 capture and
// judges by pixel colour which of them a capture shows. X11 offers no way to keep a
// window out of another client's capture, so the honest verdict here is that the hidden
// window appears; the control must appear too, else the capture proves nothing. Writes
// capture.png, ring-rest.png (the control as captured) and capture-privacy.json.

#include <expected>
#include <optional>

#include <QtCore/QJsonObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

class QImage;

namespace quillmoor::CapturePrivacyCheck {

// The pink of the hidden window.
inline constexpr QRgb kHiddenWindowPink = 0xffff2d55;

// The colour of `image` (a capture of `screen`, in points) at the centre of `rect` (points,
// same coordinates), the image's own scale applied; none outside the image.
std::optional<QColor> sample(const QImage& image, const QRectF& screen, const QRectF& rect);
// Pixels of `rect` (points) in the capture of `screen`.
QRect cropRect(const QImage& image, const QRectF& screen, const QRectF& rect);
// The hidden window's pink: red above 0.8, green below 0.5, blue above 0.3.
bool readsAsPink(const std::optional<QColor>& color);
// The control's black: every channel below 0.1.
bool readsAsControlBlack(const std::optional<QColor>& color);
// "sRGB 1.000 0.176 0.333 1.000", or "none".
QString describe(const std::optional<QColor>& color);

struct Reading {
    std::optional<QColor> hidden;
    std::optional<QColor> control;
};
// capture-privacy.json's four keys, with "os" for the system's name.
QJsonObject record(const Reading& reading, const QString& os);
// The summary for the folder, or the failure sentence.
std::expected<QString, QString> verdict(const Reading& reading, const QString& folder);

// Runs the check; answers the summary or throws the failure sentence.
QString run(const QString& folder);

}  // namespace quillmoor::CapturePrivacyCheck
