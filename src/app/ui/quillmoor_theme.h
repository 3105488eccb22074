#pragma once

// The design vocabulary every view draws with: colour and font tokens, the text-size
// scale, the panel spring and the accessibility values views honour. The app is dark
// only, so each token is one fixed sRGB value; a control that needs a stronger look in
// high contrast picks another value itself.

#include <optional>

#include <QtCore/QEasingCurve>
#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "core/panel/motion_policy.h"

namespace quillmoor {

namespace QuillmoorTheme {

// A grey of white level `level` (0–1) in sRGB, at `opacity`.
QColor white(double level, double opacity = 1.0);
// `color` at `opacity` (0–1).
QColor withOpacity(QColor color, double opacity);

QColor notch();
QColor canvas();
QColor surface();
QColor elevated();
QColor text();
QColor secondary();
QColor tertiary();
QColor line();
QColor strongLine();
QColor stateNeedsYou();
QColor stateFinished();
QColor stateError();
QColor stateWorking();
QColor gold();
QColor accent();
QColor sage();
QColor danger();
QColor claude();

enum class Font : quint8 {
    paneTitle,
    title,
    headline,
    body,
    callout,
    control,
    sectionLabel,
    caption,
    editor,
    code,
    codeBody,
};

// The UI family: Inter when installed, else the system's UI font.
QString family();
// The token's font: sizes are logical pixels (a point of the design is a pixel here).
QFont font(Font token);
// The pixel size and weight a token names, for measuring without a QFont.
int pixelSize(Font token);

}  // namespace QuillmoorTheme

// Older colour names some panes still use; each is a theme token.
namespace QuillmoorPalette {
QColor text();
QColor secondary();
QColor line();
QColor mint();    // the accent amber, not green
QColor violet();  // the text white, not violet
}  // namespace QuillmoorPalette

// The four text sizes of the teleprompter and the module settings, in this order.
enum class NotchTextSize : quint8 { caption, body, title, display };

namespace NotchTextSizes {
const QList<NotchTextSize>& allCases();
double rawValue(NotchTextSize size);
// The size exactly `points` (11, 13, 15 or 22), else none.
std::optional<NotchTextSize> fromRaw(double points);
// `steps` larger (negative: smaller), clamped to caption…display.
NotchTextSize stepped(NotchTextSize size, int steps);
// The closest size; a size midway between two steps maps to the smaller one.
NotchTextSize nearest(double points);
}  // namespace NotchTextSizes

// The panel's shared spring: response 0.35 s, damping fraction 0.78.
namespace NotchSpring {
constexpr double response = 0.35;
constexpr double dampingFraction = 0.78;
// The spring's progress (0 → 1, may overshoot) after `seconds`.
double value(double seconds);
// How long the spring takes to settle within 0.1 % of its target.
int durationMs();
// The spring as an easing over durationMs().
QEasingCurve easing();
}  // namespace NotchSpring

// How an animation of the given motion kind runs: a duration and an easing; a duration
// of 0 means the change shows at once.
struct MotionAnimation {
    int durationMs = 0;
    QEasingCurve easing;

    bool animates() const { return durationMs > 0; }
};

// spring → the panel spring; quickEase → an ease-out of `quickEaseMs`; fade → `fadeMs`
// (0 when nothing may animate at all).
MotionAnimation motionAnimation(MotionPolicy::Transitions transitions, int quickEaseMs, int fadeMs = 0);

// Simulated accessibility settings for self-check renders; it can only add a setting.
struct QuillmoorAccessibilityPreview {
    bool increasedContrast = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;

    bool operator==(const QuillmoorAccessibilityPreview&) const = default;
};

}  // namespace quillmoor
