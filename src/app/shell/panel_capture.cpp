/*
 * Turns a live widget into a PNG on disk and, in a separate step, trims such a PNG to the height
 * the panel is fitted to. Both steps encode in memory and then go through the same write, so a
 * failed encoding never touches the target. Failures return as RenderError values, while a crop
 * that does not apply, an unreadable image included, counts as success and leaves the file alone.
 */
#include "app/shell/panel_capture.h"

#include <cmath>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

constexpr int kSettleMs = 100;

QString renderText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// QSaveFile writes to a temporary file that replaces the target only in commit(), which is reached
// once every byte was accepted; an early return discards it.
std::expected<void, RenderError> writeAtomically(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(RenderError{QStringLiteral("File"), 0, file.errorString()});
    return {};
}

std::optional<QByteArray> png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// update() only queues a paint, so this must come before the event loop that delivers it;
// findChildren() reaches nested descendants too.
void markForRepaint(QWidget& view) {
    view.update();
    for (QWidget* child : view.findChildren<QWidget*>())
        child->update();
}

}  // namespace

RenderError RenderError::render(Code code) {
    QString description;
    switch (code) {
    case captureFailed:
        description = renderText("The native view could not be captured.");
        break;
    case encodingFailed:
        description = renderText("The native capture could not be encoded.");
        break;
    case backingFailed:
        description = renderText("The native backing layers could not be captured.");
        break;
    case cropFailed:
        description = renderText("The panel render could not be cropped.");
        break;
    }
    return RenderError{QStringLiteral("QuillmoorRender"), int(code), description};
}

std::expected<void, RenderError> QuillmoorApp::capture(QWidget& view, const QString& path) {
    view.ensurePolished();
    if (QLayout* layout = view.layout())
        layout->activate();
    markForRepaint(view);
    // Bounded: the loop ends after 0.1 s whatever is pending.
    QEventLoop settle;
    // The nested loop delivers other events as well, so slots may run here and `view` must outlive
    // it.
    QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);  // timer: app
    settle.exec();

    const QPixmap pixmap = view.grab();
    if (pixmap.isNull())
        return std::unexpected(RenderError::render(RenderError::captureFailed));
    QImage image = pixmap.toImage();
    if (image.isNull())
        return std::unexpected(RenderError::render(RenderError::backingFailed));
    // The PNG's resolution carries the device-pixel ratio (96 dpi per point), so a
    // manifest can tell a render's size in points.
    const int dotsPerMeter = int(std::lround(image.devicePixelRatio() * 96 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    const auto bytes = png(image);
    if (!bytes)
        return std::unexpected(RenderError::render(RenderError::encodingFailed));
    return writeAtomically(*bytes, path);
}

std::expected<void, RenderError> QuillmoorApp::cropToPanel(const QString& path, const QuillmoorStore& store) {
    if (!store.expanded())
        return {};
    // A panel at its cap fills the render already, and a cap of zero or less would break the
    // divisions below.
    const PanelFit& fit = store.panelFit();
    if (fit.height() >= fit.cap() || fit.cap() <= 0)
        return {};
    QImageReader reader(path, "PNG");
    const QImage image = reader.read();
    if (image.isNull() || image.height() <= 0)
        return {};
    const double ratio = double(image.width()) / double(image.height());
    // Comparing proportions works at any pixel density: with a cap of 600, a 1536 × 1200 image
    // matches 1.28. Once cropped to 1536 × 600 it reads 2.56, so a second call changes nothing.
    if (std::abs(ratio - kPanelRenderWidth / fit.cap()) >= 0.01)
        return {};
    // Scales the fitted height to image pixels: 1200 rows, cap 600 and height 300 keep the top 600
    // rows. A result of zero or less ends as cropFailed.
    const int height = int(std::round(double(image.height()) / fit.cap() * fit.height()));
    const QImage cropped = height > 0 ? image.copy(0, 0, image.width(), height) : QImage();
    const auto bytes = cropped.isNull() ? std::nullopt : png(cropped);
    if (!bytes)
        return std::unexpected(RenderError::render(RenderError::cropFailed));
    return writeAtomically(*bytes, path);
}

}  // namespace quillmoor
