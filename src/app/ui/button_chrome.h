#pragma once

// The drawing of every button of the panel, settings and sheets, as plain values and
// painter functions so each state can be rendered into an image and checked: the four
// shapes of the shared chrome (icon, action, capsule bar, row), the quiet text chrome
// and the tinted card chrome.

#include <functional>

#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

class QPainter;

namespace quillmoor {

enum class QuillmoorButtonKind : quint8 { icon, action, bar, row };

// What a control's look depends on. `hover` runs from 0 (pointer away) to 1 (pointer
// over it) so hover changes can be animated; `focused` is keyboard focus only.
struct ChromeState {
    bool pressed = false;
    bool enabled = true;
    double hover = 0;
    bool focused = false;
    bool highContrast = false;
    bool reduceMotion = false;

    bool hovered() const { return hover >= 0.5; }
};

// Blends two colours component-wise, alpha included; `t` 0 gives `from`.
QColor mixColors(const QColor& from, const QColor& to, double t);

struct QuillmoorButtonChrome {
    bool prominent = false;
    QuillmoorButtonKind kind = QuillmoorButtonKind::action;
    double iconSize = 28;
    double rowInset = 8;
    double actionHeight = 28;

    double cornerRadius() const;
    // Padding around the label: 12 / 16 at the sides of actions and bars, 8 at the sides
    // and `rowInset` above and below a row, none for icons.
    QMarginsF padding() const;
    // The framed control around a label of `label` size.
    QSizeF size(const QSizeF& label) const;
    // Fill and label colour for a state; hover is blended between its two ends.
    QColor fill(const ChromeState& state) const;
    QColor foreground(const ChromeState& state) const;
    // 0.97 while pressed, except rows and under reduced motion.
    double scale(const ChromeState& state) const;

    // Fills the control's shape into `bounds` (scaled as pressed) and hands the label
    // rectangle and colour to `label`.
    void paint(QPainter& painter, const QRectF& bounds, const ChromeState& state,
               const std::function<void(QPainter&, const QRectF&, const QColor&)>& label) const;

private:
    QColor fillAt(const ChromeState& state, bool hovered) const;
    QColor foregroundAt(const ChromeState& state, bool hovered) const;
};

// Quiet text buttons: no fill at rest, a wash when hovered or pressed, a ring when
// focused from the keyboard. The label's box is padded 8 × 4 and at least 24 high; the
// control reaches 8 beyond the text on each side.
namespace QuillmoorTextChrome {
constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 4;
constexpr double minimumHeight = 24;
constexpr double cornerRadius = 6;
QColor foreground(const ChromeState& state);
double washOpacity(const ChromeState& state);
double ringWidth(const ChromeState& state);  // 0 when no ring shows
QSizeF size(const QSizeF& label);
void paint(QPainter& painter, const QRectF& bounds, const ChromeState& state,
           const std::function<void(QPainter&, const QRectF&, const QColor&)>& label);
}  // namespace QuillmoorTextChrome

// Tinted cards: the caller lays out the content; the chrome only washes it with `tint`.
namespace QuillmoorCardChrome {
constexpr double cornerRadius = 14;
double tintOpacity(const ChromeState& state);
double scale(const ChromeState& state);
void paint(QPainter& painter, const QRectF& bounds, const ChromeState& state, const QColor& tint);
}  // namespace QuillmoorCardChrome

// The keyboard-focus ring shared by press-down controls and switches: a 1.5 px stroke
// inside a rounded rectangle of radius 6 in the text colour.
void paintFocusRing(QPainter& painter, const QRectF& rect, double lineWidth = 1.5, double radius = 6);

// The switch button style: dimmed by state, 4 px above and below, and a focus ring that
// reaches 4 px beyond the label on either side.
namespace QuillmoorSwitchButtonStyle {
constexpr double verticalPadding = 4;
double opacity(bool enabled, bool pressed);
QRectF focusRingRect(const QRectF& paddedLabel);
}  // namespace QuillmoorSwitchButtonStyle

}  // namespace quillmoor
