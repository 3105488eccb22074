#pragma once

// The hidden panel the state renders and the freshness check capture: a frameless tool
// window at the screen's origin, shown without taking focus, holding a fresh NotchView
// on the check's store, 768 points wide and as tall as the panel's cap. Main thread.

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

    // Shows the window, lets it settle for its picture (queued work delivered, animations
    // at their end) and writes the view's PNG to `path`. Throws the render's sentence as
    // DiagnosticFailure.
    void capture(const QString& path);
    // Writes what the shown panel draws once its own queued work is delivered, without
    // asking it to update first: the freshness check proves the view notices the passing
    // time on its own.
    void captureAsShown(const QString& path);

private:
    std::unique_ptr<QWidget> m_window;
    NotchView* m_view = nullptr;
};

// Writes `view` (in a window of its own, `width` x `height`, at the origin, shown without
// focus) to `path` once it has settled for its picture; the window is hidden again after.
// Throws the render's sentence as DiagnosticFailure.
void uxChecksCaptureWindow(QWidget& view, int width, int height, const QString& path);

}  // namespace quillmoor
