#include "app/ui/button_chrome.h"

#include <algorithm>

#include <QtGui/QPainter>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

QColor mixColors(const QColor& from, const QColor& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

double QuillmoorButtonChrome::cornerRadius() const { return kind == QuillmoorButtonKind::bar ? 16 : 10; }

QMarginsF QuillmoorButtonChrome::padding() const {
    switch (kind) {
    case QuillmoorButtonKind::icon:
        return {};
    case QuillmoorButtonKind::action:
        return {12, 0, 12, 0};
    case QuillmoorButtonKind::bar:
        return {16, 0, 16, 0};
    case QuillmoorButtonKind::row:
        return {8, rowInset, 8, rowInset};
    }
    return {};
}

QSizeF QuillmoorButtonChrome::size(const QSizeF& label) const {
    const QMarginsF p = padding();
    switch (kind) {
    case QuillmoorButtonKind::icon:
        return {iconSize, iconSize};
    case QuillmoorButtonKind::action:
        return {label.width() + p.left() + p.right(), actionHeight};
    case QuillmoorButtonKind::bar:
        return {label.width() + p.left() + p.right(), 32};
    case QuillmoorButtonKind::row:
        return {label.width() + p.left() + p.right(), label.height() + p.top() + p.bottom()};
    }
    return label;
}

QColor QuillmoorButtonChrome::fillAt(const ChromeState& s, bool hovered) const {
    if (prominent) {
        if (!s.enabled)
            return T::surface();
        return T::withOpacity(T::text(), s.pressed ? 0.78 : hovered ? 0.92 : 1.0);
    }
    if (s.focused)
        return T::white(1, s.highContrast ? 0.5 : 0.28);
    if (s.pressed)
        return T::white(1, 0.14);
    if (hovered && s.enabled)
        return T::white(1, 0.08);
    if (kind == QuillmoorButtonKind::action || kind == QuillmoorButtonKind::bar)
        return s.highContrast ? T::white(0.24) : T::elevated();
    return Qt::transparent;
}

QColor QuillmoorButtonChrome::foregroundAt(const ChromeState& s, bool hovered) const {
    if (!s.enabled)
        return T::tertiary();
    if (prominent)
        return T::notch();
    if ((kind == QuillmoorButtonKind::icon || kind == QuillmoorButtonKind::row) && !hovered && !s.pressed)
        return T::secondary();
    return T::text();
}

QColor QuillmoorButtonChrome::fill(const ChromeState& s) const {
    return mixColors(fillAt(s, false), fillAt(s, true), s.hover);
}

QColor QuillmoorButtonChrome::foreground(const ChromeState& s) const {
    return mixColors(foregroundAt(s, false), foregroundAt(s, true), s.hover);
}

double QuillmoorButtonChrome::scale(const ChromeState& s) const {
    return s.pressed && !s.reduceMotion && kind != QuillmoorButtonKind::row ? 0.97 : 1.0;
}

namespace {

void scaleAbout(QPainter& painter, const QRectF& bounds, double scale) {
    if (scale == 1.0)
        return;
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
}

}  // namespace

void QuillmoorButtonChrome::paint(QPainter& painter, const QRectF& bounds, const ChromeState& state,
                                  const std::function<void(QPainter&, const QRectF&, const QColor&)>& label) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scaleAbout(painter, bounds, scale(state));
    const QColor background = fill(state);
    if (background.alpha() > 0)
        painter.fillPath(continuousRoundedRect(bounds, cornerRadius()), background);
    if (label)
        label(painter, bounds.marginsRemoved(padding()), foreground(state));
    painter.restore();
}

namespace QuillmoorTextChrome {

QColor foreground(const ChromeState& s) {
    if (!s.enabled)
        return T::tertiary();
    return mixColors(s.pressed || s.focused ? T::text() : T::secondary(), T::text(), s.hover);
}

double washOpacity(const ChromeState& s) {
    if (s.pressed)
        return 0.12;
    return s.hovered() ? 0.07 : 0.0;
}

double ringWidth(const ChromeState& s) {
    if (!s.focused)
        return 0;
    return s.highContrast ? 2.0 : 1.5;
}

QSizeF size(const QSizeF& label) {
    return {label.width() + 2 * horizontalPadding,
            std::max(minimumHeight, label.height() + 2 * verticalPadding)};
}

void paint(QPainter& painter, const QRectF& bounds, const ChromeState& state,
           const std::function<void(QPainter&, const QRectF&, const QColor&)>& label) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double wash = washOpacity(state);
    if (wash > 0)
        painter.fillPath(continuousRoundedRect(bounds, cornerRadius), T::white(1, wash));
    if (const double ring = ringWidth(state); ring > 0)
        paintFocusRing(painter, bounds, ring, cornerRadius);
    if (label)
        label(painter, bounds.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
              foreground(state));
    painter.restore();
}

}  // namespace QuillmoorTextChrome

namespace QuillmoorCardChrome {

double tintOpacity(const ChromeState& s) {
    if (s.focused)
        return 0.28;
    if (s.highContrast)
        return 0.2;
    if (s.pressed)
        return 0.15;
    return 0.07 + (0.11 - 0.07) * std::clamp(s.hover, 0.0, 1.0);
}

double scale(const ChromeState& s) { return s.pressed && !s.reduceMotion ? 0.985 : 1.0; }

void paint(QPainter& painter, const QRectF& bounds, const ChromeState& state, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scaleAbout(painter, bounds, scale(state));
    painter.fillPath(continuousRoundedRect(bounds, cornerRadius), T::withOpacity(tint, tintOpacity(state)));
    painter.restore();
}

}  // namespace QuillmoorCardChrome

void paintFocusRing(QPainter& painter, const QRectF& rect, double lineWidth, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(insideStroke(rect, radius, lineWidth), T::text());
    painter.restore();
}

namespace QuillmoorSwitchButtonStyle {

double opacity(bool enabled, bool pressed) {
    if (!enabled)
        return 0.45;
    return pressed ? 0.75 : 1.0;
}

QRectF focusRingRect(const QRectF& paddedLabel) { return paddedLabel.adjusted(-4, 0, 4, 0); }

}  // namespace QuillmoorSwitchButtonStyle

}  // namespace quillmoor
