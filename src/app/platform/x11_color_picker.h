#pragma once

// The app's own screen colour picker for X11 desktops whose portal offers none: every
// screen is captured, and a full-screen window per screen shows its capture under a
// pointer and keyboard grab. A click picks the pixel under the pointer, puts its "#RRGGBB"
// text on the clipboard and reports it; Escape closes the picker without a word.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include "app/platform/color_picking.h"

class QWidget;

namespace quillmoor {

class X11ColorPicker final : public QObject, public ColorPicking {
    Q_OBJECT

public:
    explicit X11ColorPicker(QObject* parent = nullptr);
    ~X11ColorPicker() override;

    // Replaces a pick still on screen.
    void pick(std::function<void(const QString& hex)> completion) override;
    // Closes the picker without picking.
    void cancel();
    bool isShowing() const { return !m_windows.isEmpty(); }
    // The picker's windows, one per screen.
    QList<QWidget*> windows() const;

    // The colour at a global position of the captured screens; invalid outside them.
    QColor colorAt(QPoint global) const;

private:
    friend class X11ColorPickerWindow;
    void picked(QPoint global);
    void close();

    struct Capture {
        QRect geometry;  // device-independent, global
        QImage image;    // device pixels
    };
    QList<Capture> m_captures;
    QList<QPointer<QWidget>> m_windows;
    std::function<void(const QString&)> m_completion;
};

}  // namespace quillmoor
