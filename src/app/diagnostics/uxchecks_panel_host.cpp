/*
 * Places widgets in frameless windows that take no focus and writes their pictures to disk. Both
 * the panel host and the free function show the window, let it settle and then capture, turning a
 * failed write into a DiagnosticFailure. The host's window stays up between captures, while the
 * free function hides its own each time.
 */
#include "app/diagnostics/uxchecks_panel_host.h"

#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

void prepareUxChecksWindow(QWidget& window, int width, int height) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(0, 0, width, height);
}

void requireUxChecksCapture(QWidget& view, const QString& path) {
    const auto written = QuillmoorApp::capture(view, path);
    if (!written)
        ModuleDiagnostics::fail(written.error().description);
}

}  // namespace

UxChecksPanelHost::UxChecksPanelHost(QuillmoorStore& store) : m_window(std::make_unique<QWidget>()) {
    // The conversions cut off fractions, so a cap of 640.9 gives a window 640 high. Window and
    // view share the same numbers and the view fills the window.
    const int width = int(NotchView::canvasWidth);
    const int height = int(store.panelFit().cap());
    prepareUxChecksWindow(*m_window, width, height);
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    // The window owns the view as its Qt parent, so m_view must not be deleted separately.
    m_view = new NotchView(store, NotchPointer::system(), m_window.get());
    m_view->setGeometry(0, 0, width, height);
}

// Defaulted here because the header only forward-declares QWidget, and unique_ptr needs the full
// type to delete it.
UxChecksPanelHost::~UxChecksPanelHost() = default;

void UxChecksPanelHost::show() {
    m_window->show();
    m_view->refresh();
}

void UxChecksPanelHost::hide() {
    m_window->hide();
}

void UxChecksPanelHost::capture(const QString& path) {
    show();
    ModuleDiagnostics::settleForPicture();
    requireUxChecksCapture(*m_view, path);
}

void UxChecksPanelHost::captureAsShown(const QString& path) {
    if (!m_window->isVisible())
        ModuleDiagnostics::fail(QStringLiteral("The panel was hidden before its capture."));
    // Only the panel's own queued work and timers: nothing here asks it to update.
    ModuleDiagnostics::settleForPicture();
    requireUxChecksCapture(*m_view, path);
}

void uxChecksCaptureWindow(QWidget& view, int width, int height, const QString& path) {
    prepareUxChecksWindow(view, width, height);
    view.show();
    ModuleDiagnostics::settleForPicture();
    try {
        requireUxChecksCapture(view, path);
    } catch (...) {
        // Hides the window on failure too, then passes the same exception on.
        view.hide();
        throw;
    }
    view.hide();
}

}  // namespace quillmoor
