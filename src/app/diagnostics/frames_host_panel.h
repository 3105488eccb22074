#pragma once

// The hidden panel in which the render, performance and frame checks drive the real
// panel root view: a frameless tool window at the screen origin, 768 points wide and as
// tall as the store's panel-fit cap, shown without taking the focus. As the panel
// controller does in the app, it re-reads the store once per event-loop turn after a
// change.

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QScopedPointer>
#include <QtWidgets/QWidget>

#include "app/panel/notch_pointer.h"

namespace quillmoor {

class ModuleCenter;
class QuillmoorStore;
struct Snapshot;

// The focus module as a fresh install has it (25/5/15 minutes, four sessions to the
// long break, breaks start on their own): every clock idle, no history.
void resetFocusToFreshInstall(ModuleCenter& modules);
// Puts a sample snapshot into the store as received now.
void setFixtureSnapshot(QuillmoorStore& store, const Snapshot& snapshot);
// Creates a check's output folder with its parents (an existing one is fine); throws
// the file system's reason.
void makeCheckFolder(const QString& folder);
// Writes one output file owner-only and atomically; throws when it could not.
void writeCheckFile(const QByteArray& bytes, const QString& path);
// C's printf formatting (its rounding of halves included), for the checks' figures.
QString printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A pointer that stays far away from the panel, on the process's steady clock: hover
// never opens or peeks while a check drives the view.
class FramesStillPointer final : public NotchPointer {
public:
    QPointF position() const override { return {-100000, -100000}; }
    double uptime() const override;

    static FramesStillPointer& shared();
};

class DiagnosticHostPanel {
    Q_DISABLE_COPY_MOVE(DiagnosticHostPanel)

public:
    enum class Visibility { visible, invisible };

    // Takes `view` into the window (it gets it back, without a parent, on destruction)
    // and shows the window.
    DiagnosticHostPanel(QWidget& view, QuillmoorStore& store, Visibility visibility);
    ~DiagnosticHostPanel();

    QWidget& window() { return *m_window; }
    QWidget& view() { return *m_view; }
    double height() const { return m_height; }
    // Orders the window out; the destructor does it too.
    void hide();

    // One synchronous frame: pending layout and queued updates are delivered, then the
    // window paints. Answers its cost in milliseconds of this thread's CPU time.
    double frame();

    // This thread's CPU clock in nanoseconds.
    static qint64 threadCpuNanoseconds();

private:
    QScopedPointer<QWidget> m_window;
    QPointer<QWidget> m_view;
    double m_height = 0;
    QMetaObject::Connection m_storeChanged;
    QMetaObject::Connection m_selectionChanged;
    QMetaObject::Connection m_crownChanged;
};

}  // namespace quillmoor
