/*
 * Puts two small windows on the primary screen, grabs that screen and judges from one pixel in
 * each window whether the grab shows them. run() drives it: it builds the windows, pumps the event
 * loop while grabbing again, writes the evidence files and then turns the Reading into a verdict.
 * sample() and cropRect() share one conversion, from screen points to image pixels by the ratio of
 * the widths. The files are written before the verdict is judged, so a failed verdict still leaves
 * them in the folder.
 */
#include "app/diagnostics/capture_privacy_check.h"

#include <memory>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QSysInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/recording/recording_display.h"
#include "app/ui/status_ring.h"
#include "core/foundation/private_files.h"

namespace quillmoor::CapturePrivacyCheck {

namespace {

constexpr double kPrivacyWindowSide = 160;
// The control sample: 70 points above the control's centre, 10 below its top edge,
// where only its black background is.
constexpr double kPrivacyControlLift = 70;

// Builds a frameless window filled with one colour and leaves it hidden; the caller owns it and
// shows it. The layout and both rings get the window as parent, so the raw `new` calls are
// released together with the unique_ptr.
std::unique_ptr<QWidget> privacyWindow(const QColor& color, const QRectF& frame, bool ring) {
    auto window = std::make_unique<QWidget>();
    // The window must stay above others to be in the grab, yet must not take the focus from
    // whatever the user is working in.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, color);
    window->setPalette(palette);
    window->setGeometry(frame.toRect());
    if (ring) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setSpacing(24);
        layout->setAlignment(Qt::AlignCenter);
        const MotionPolicy still(true, true, true);
        auto* rest = new StatusRing(window.get());
        rest->apply(RingState::rest(), 60, 4, still);
        auto* level = new StatusRing(window.get());
        level->apply(RingState::level(0.62, RingTone::volume), 40, 4, still);
        layout->addWidget(rest, 0, Qt::AlignHCenter);
        layout->addWidget(level, 0, Qt::AlignHCenter);
    }
    return window;
}

// Encodes in memory, so that PrivateFiles does the writing to disk. An empty array means the
// buffer did not open or the image could not be encoded.
QByteArray privacyPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

void privacyWrite(const QByteArray& bytes, const QString& path) {
    if (!PrivateFiles::write(bytes, path))
        ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The file %1 could not be written.")
                                    .arg(QDir::toNativeSeparators(path)));
}

}  // namespace

// The horizontal ratio serves both axes, which assumes square pixels. For a 1920 x 1080 screen at
// the origin captured as 3840 x 2160 the scale is 2, and the hidden window's centre (840, 540) is
// read at pixel (1680, 1080).
std::optional<QColor> sample(const QImage& image, const QRectF& screen, const QRectF& rect) {
    if (image.isNull() || screen.width() <= 0)
        return std::nullopt;
    const double scale = double(image.width()) / screen.width();
    const int x = int((rect.center().x() - screen.left()) * scale);
    const int y = int((rect.center().y() - screen.top()) * scale);
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return std::nullopt;
    return image.pixelColor(x, y).toRgb();
}

// Fractions are cut off and the result is not clipped to the image. At scale 2 a 160-point window
// at (1000, 460) becomes 320 x 320 pixels at (2000, 920).
QRect cropRect(const QImage& image, const QRectF& screen, const QRectF& rect) {
    if (image.isNull() || screen.width() <= 0)
        return {};
    const double scale = double(image.width()) / screen.width();
    return QRect(int(scale * (rect.left() - screen.left())), int(scale * (rect.top() - screen.top())),
                 int(scale * rect.width()), int(scale * rect.height()));
}

// A missing colour is not pink. kHiddenWindowPink itself reads 1.000, 0.176, 0.333, so blue has
// the narrowest margin, 0.033 above its limit.
bool readsAsPink(const std::optional<QColor>& color) {
    return color && color->redF() > 0.8 && color->greenF() < 0.5 && color->blueF() > 0.3;
}

// A missing colour is not black either, so a sample outside the image cannot pass as a captured
// control. A channel of 25 out of 255 (0.098) still passes, 26 (0.102) does not.
bool readsAsControlBlack(const std::optional<QColor>& color) {
    return color && color->redF() < 0.1 && color->greenF() < 0.1 && color->blueF() < 0.1;
}

QString describe(const std::optional<QColor>& color) {
    if (!color)
        return QStringLiteral("none");
    return QStringLiteral("sRGB %1 %2 %3 %4")
        .arg(color->redF(), 0, 'f', 3)
        .arg(color->greenF(), 0, 'f', 3)
        .arg(color->blueF(), 0, 'f', 3)
        .arg(color->alphaF(), 0, 'f', 3);
}

// Stores the raw hidden pixel beside the two judgements, so a near miss on the pink limits can be
// told from a window that was absent.
QJsonObject record(const Reading& reading, const QString& os) {
    return QJsonObject{
        {QStringLiteral("hiddenWindowCaptured"), readsAsPink(reading.hidden)},
        {QStringLiteral("controlWindowCaptured"), readsAsControlBlack(reading.control)},
        {QStringLiteral("hiddenPixel"), describe(reading.hidden)},
        {QStringLiteral("os"), os},
    };
}

// The control is judged first: without it nothing can be concluded about the hidden window, so
// when both are missing the control's sentence is the one returned. Success means that both
// windows were captured.
std::expected<QString, QString> verdict(const Reading& reading, const QString& folder) {
    if (!readsAsControlBlack(reading.control))
        return std::unexpected(
            QStringLiteral("The control window is missing from the capture, so this check proves nothing."));
    if (!readsAsPink(reading.hidden))
        return std::unexpected(
            QStringLiteral("The hidden window is missing from the capture, so this check proves nothing."));
    return QStringLiteral(
               "Hidden from capture is not available on X11: the hidden window appears in a real capture; control "
               "captured. See %1.")
        .arg(QDir::toNativeSeparators(folder));
}

QString run(const QString& folder) {
    // mkpath also succeeds when the folder already exists, so a repeated run writes into the same
    // place.
    if (!QDir().mkpath(folder))
        ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The folder %1 could not be created.")
                                    .arg(QDir::toNativeSeparators(folder)));
    // The grab goes through X11, so any other Qt platform plugin ends the check here. The code
    // below relies on fail() not returning, as it does for the null screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        ModuleDiagnostics::fail(QStringLiteral("Screen capture needs an X11 display."));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        ModuleDiagnostics::fail(QStringLiteral("No display."));

    const QRectF frame = screen->geometry();
    const QPointF middle = frame.center();
    // The hidden window spans 200 to 40 points left of the middle and the control 40 to 200 points
    // right of it. That leaves an 80-point gap, so neither covers the other's sample point.
    const QRectF hiddenFrame(middle.x() - 200, middle.y() - 80, kPrivacyWindowSide, kPrivacyWindowSide);
    const QRectF controlFrame(middle.x() + 40, middle.y() - 80, kPrivacyWindowSide, kPrivacyWindowSide);
    std::unique_ptr<QWidget> hidden = privacyWindow(QColor::fromRgba(kHiddenWindowPink), hiddenFrame, false);
    std::unique_ptr<QWidget> control = privacyWindow(Qt::black, controlFrame, true);
    // Runs on both the normal and the failing way out. After a failed verdict it runs twice, which
    // is harmless because hiding a hidden widget does nothing.
    const auto orderOut = [&] {
        hidden->hide();
        control->hide();
    };
    hidden->show();
    control->show();

    try {
        // Widgets are placed in points but the grab is asked for in device pixels, so size and
        // origin are both multiplied: 1920 x 1080 at ratio 2 becomes 3840 x 2160.
        const double ratio = screen->devicePixelRatio();
        const QRect pixels(QPoint(0, 0), (frame.size() * ratio).toSize());
        const QRect area = pixels.translated((frame.topLeft() * ratio).toPoint());
        RecordingDisplay display;
        // The windows are on the screen once the X server has mapped and drawn them, later
        // on a busy machine: the screen is grabbed until both show; the last grab stands
        // when only a hang ends the wait.
        auto captured = display.grab(area);
        Reading reading;
        // Refreshes `reading` from the current grab and tells whether both windows show. It
        // dereferences `captured`, so callers test that first.
        const auto read = [&] {
            reading.hidden = sample(*captured, frame, hiddenFrame);
            // Lifted from the centre because the rings are drawn there. On the 1920 x 1080 screen
            // this reads the point (1080, 470), while the control begins at y 460.
            reading.control = sample(*captured, frame, controlFrame.translated(0, -kPrivacyControlLift));
            return readsAsPink(reading.hidden) && readsAsControlBlack(reading.control);
        };
        // Running out of time is not an error here: the result is ignored and verdict() decides
        // from the last reading. A failed grab ends the wait at once.
        ModuleDiagnostics::pumpUntil(
            [&] {
                if (!captured || read())
                    return true;
                // Each new grab is read straight away, so `reading` keeps describing the image
                // that is saved below.
                captured = display.grab(area);
                return !captured || read();
            },
            std::chrono::minutes(1));
        if (!captured)
            ModuleDiagnostics::fail(captured.error().description());
        const QImage& image = *captured;
        privacyWrite(privacyPng(image), QDir(folder).filePath(QStringLiteral("capture.png")));

        const QImage ring = image.copy(cropRect(image, frame, controlFrame));
        if (!ring.isNull())
            privacyWrite(privacyPng(ring), QDir(folder).filePath(QStringLiteral("ring-rest.png")));
        privacyWrite(QJsonDocument(record(reading, QSysInfo::prettyProductName())).toJson(QJsonDocument::Indented),
                     QDir(folder).filePath(QStringLiteral("capture-privacy.json")));
        orderOut();
        const auto outcome = verdict(reading, folder);
        if (!outcome)
            ModuleDiagnostics::fail(outcome.error());
        return *outcome;
    } catch (...) {
        // Also reached from fail(), so the windows leave the screen before the same exception goes
        // on to the caller.
        orderOut();
        throw;
    }
}

}  // namespace quillmoor::CapturePrivacyCheck
