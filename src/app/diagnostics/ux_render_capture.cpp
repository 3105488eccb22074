#include "app/diagnostics/ux_render_capture.h"

#include <chrono>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/shell/panel_capture.h"

namespace quillmoor::UXRenderCapture {

namespace {

// Bounds the wait for animations still running after the settle: a hang guard, as the
// picture must show them ended.
constexpr auto kUXRenderAnimationBound = std::chrono::minutes(1);

}  // namespace

void capture(QWidget& view, QSize size, const QString& path, const std::function<bool()>& settled) {
    // A frameless tool window that shows without taking focus, like the notch panel.
    QWidget panel;
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setAttribute(Qt::WA_NoSystemBackground);
    panel.setGeometry(0, 0, size.width(), size.height());

    QPointer<QWidget> former = view.parentWidget();
    const Qt::WindowFlags formerFlags = view.windowFlags();
    const bool wasVisible = view.isVisible();
    view.setParent(&panel, Qt::Widget);
    view.setGeometry(0, 0, size.width(), size.height());
    view.show();
    panel.show();

    ModuleDiagnostics::settleForPicture();
    if (settled)
        ModuleDiagnostics::pumpUntil(settled, kUXRenderAnimationBound);
    const auto written = QuillmoorApp::capture(view, path);

    panel.hide();
    view.hide();
    view.setParent(former, formerFlags);
    if (wasVisible && former)
        view.show();
    if (!written)
        ModuleDiagnostics::fail(written.error().description);
}

void crop(const QString& path, const QuillmoorStore& store) {
    const auto cropped = QuillmoorApp::cropToPanel(path, store);
    if (!cropped)
        ModuleDiagnostics::fail(cropped.error().description);
}

}  // namespace quillmoor::UXRenderCapture
