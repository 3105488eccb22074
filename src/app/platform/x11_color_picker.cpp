#include "app/platform/x11_color_picker.h"

#include <algorithm>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "app/platform/own_pasteboard.h"
#include "core/palette/keep_awake.h"

namespace quillmoor {

// One screen's capture, shown full-screen; clicks and keys go back to the picker.
class X11ColorPickerWindow final : public QWidget {
public:
    X11ColorPickerWindow(X11ColorPicker& picker, const QImage& image, QScreen* screen)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint),
          m_picker(&picker), m_image(image) {
        setObjectName(QStringLiteral("colorPickerWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
        setScreen(screen);
        setGeometry(screen->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), m_image);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (!m_picker)
            return;
        if (event->button() == Qt::LeftButton)
            m_picker->picked(event->globalPosition().toPoint());
        else
            m_picker->cancel();
    }
    void keyPressEvent(QKeyEvent* event) override {
        event->accept();
        if (event->key() == Qt::Key_Escape && m_picker)
            m_picker->cancel();
    }

private:
    QPointer<X11ColorPicker> m_picker;
    QImage m_image;
};

X11ColorPicker::X11ColorPicker(QObject* parent) : QObject(parent) {}

X11ColorPicker::~X11ColorPicker() {
    close();
}

QList<QWidget*> X11ColorPicker::windows() const {
    QList<QWidget*> shown;
    for (const QPointer<QWidget>& window : m_windows) {
        if (window)
            shown << window.data();
    }
    return shown;
}

void X11ColorPicker::pick(std::function<void(const QString& hex)> completion) {
    close();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPixmap grab = screen->grabWindow(0);
        if (grab.isNull())
            continue;
        m_captures.append({screen->geometry(), grab.toImage()});
    }
    if (m_captures.isEmpty())
        return;
    m_completion = std::move(completion);
    for (qsizetype index = 0; index < m_captures.size(); ++index) {
        QScreen* screen = QGuiApplication::screenAt(m_captures[index].geometry.center());
        if (!screen)
            continue;
        auto* window = new X11ColorPickerWindow(*this, m_captures[index].image, screen);
        m_windows << window;
        window->show();
    }
    // One window holds the grabs; clicks anywhere arrive there with their global position.
    if (QWidget* first = windows().value(0)) {
        first->activateWindow();
        first->grabMouse(Qt::CrossCursor);
        first->grabKeyboard();
    }
}

QColor X11ColorPicker::colorAt(QPoint global) const {
    for (const Capture& capture : m_captures) {
        if (!capture.geometry.contains(global) || capture.image.isNull())
            continue;
        const double scaleX = double(capture.image.width()) / capture.geometry.width();
        const double scaleY = double(capture.image.height()) / capture.geometry.height();
        const QPoint local = global - capture.geometry.topLeft();
        const QPoint pixel(std::clamp(int(local.x() * scaleX), 0, capture.image.width() - 1),
                           std::clamp(int(local.y() * scaleY), 0, capture.image.height() - 1));
        return capture.image.pixelColor(pixel);
    }
    return {};
}

void X11ColorPicker::picked(QPoint global) {
    const QColor color = colorAt(global).toRgb();
    std::function<void(const QString&)> completion = std::exchange(m_completion, nullptr);
    close();
    if (!color.isValid())
        return;
    const QString hex = ColorHex::string(color.redF(), color.greenF(), color.blueF());
    // Recorded in the clipboard history like any copy.
    OwnPasteboard::writeRecordedText(hex);
    if (completion)
        completion(hex);
}

void X11ColorPicker::cancel() {
    m_completion = nullptr;
    close();
}

void X11ColorPicker::close() {
    const QList<QPointer<QWidget>> windows = std::exchange(m_windows, {});
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        window->releaseMouse();
        window->releaseKeyboard();
        window->close();
    }
    m_captures.clear();
}

}  // namespace quillmoor

#include "moc_x11_color_picker.cpp"
