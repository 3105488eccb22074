#pragma once

// The hidden panel the state renders and the freshness check capture: a frameless tool
// window at the screen's origin, shown without taking focus, holding a fresh NotchView
// on the check's store, 768 points wide and as tall as the panel's cap. Main thread.

#include <chrono>
#include <memory>

#include <QtCore/QString>

class QWidget;

namespace quillmoor {

class NotchView;
class QuillmoorStore;

class UxChecksPanelHost {
public:
    explicit UxChecksPanelHost(QuillmoorStore& store);
    ~UxChecksPanelHost();
    UxChecksPanelHost(const UxChecksPanelHost&) = delete;
    UxChecksPanelHost& operator=(const UxChecksPanelHost&) = delete;

    NotchView& view() const { return *m_view; }
    QWidget& window() const { return *m_window; }
    void show();
    void hide();

    // Shows the window, turns the event loop for `settle` (0.4 s for a standard capture)
    // and writes the view's PNG to `path`. Throws the render's sentence as DiagnosticFailure.
    void capture(const QString& path, std::chrono::milliseconds settle = std::chrono::milliseconds(400));
    // Writes what the shown panel draws now, without asking it to update first: the
    // freshness check proves the view notices the passing time on its own.
    void captureAsShown(const QString& path, std::chrono::milliseconds settle);

private:
    std::unique_ptr<QWidget> m_window;
    NotchView* m_view = nullptr;
};

// Writes `view` (in a window of its own, `width` x `height`, at the origin, shown without
// focus) to `path` after 0.4 s of the event loop; the window is hidden again after.
// Throws the render's sentence as DiagnosticFailure.
void uxChecksCaptureWindow(QWidget& view, int width, int height, const QString& path);

}  // namespace quillmoor
