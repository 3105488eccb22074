#include "app/ui/quillmoor_theme.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QFontDatabase>

namespace quillmoor {

namespace QuillmoorTheme {

QColor white(double level, double opacity) {
    QColor color = QColor::fromRgbF(float(level), float(level), float(level));
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor notch() { return QColor(0, 0, 0); }
QColor canvas() { return QColor(0, 0, 0); }
QColor surface() { return white(0.07); }
QColor elevated() { return white(0.11); }
QColor text() { return QColor(255, 255, 255); }
QColor secondary() { return white(0.68); }
QColor tertiary() { return white(0.58); }
QColor line() { return white(0.19); }
QColor strongLine() { return white(0.28); }
QColor stateNeedsYou() { return QColor(255, 179, 64); }
QColor stateFinished() { return QColor(48, 209, 88); }
QColor stateError() { return QColor(255, 69, 58); }
QColor stateWorking() { return text(); }
QColor gold() { return stateNeedsYou(); }
QColor accent() { return QColor(255, 179, 64); }
QColor sage() { return QColor(155, 231, 192); }
QColor danger() { return stateError(); }
QColor claude() { return text(); }

QString family() {
    static const QString chosen = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QStringLiteral("Inter")))
            return QStringLiteral("Inter");
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return chosen;
}

namespace {

struct FontShape {
    int pixels;
    QFont::Weight weight;
    bool fixed;
};

FontShape shapeOf(Font token) {
    switch (token) {
    case Font::paneTitle:
    case Font::title:
        return {15, QFont::DemiBold, false};
    case Font::headline:
    case Font::sectionLabel:
        return {13, QFont::DemiBold, false};
    case Font::body:
    case Font::callout:
    case Font::editor:
        return {13, QFont::Normal, false};
    case Font::control:
        return {13, QFont::Medium, false};
    case Font::caption:
        return {11, QFont::Normal, false};
    case Font::code:
        return {11, QFont::Normal, true};
    case Font::codeBody:
        return {13, QFont::Normal, true};
    }
    return {13, QFont::Normal, false};
}

}  // namespace

QFont font(Font token) {
    const FontShape s = shapeOf(token);
    QFont result = s.fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(family());
    result.setPixelSize(s.pixels);
    result.setWeight(s.weight);
    return result;
}

int pixelSize(Font token) { return shapeOf(token).pixels; }

}  // namespace QuillmoorTheme

namespace QuillmoorPalette {
QColor text() { return QuillmoorTheme::text(); }
QColor secondary() { return QuillmoorTheme::secondary(); }
QColor line() { return QuillmoorTheme::line(); }
QColor mint() { return QuillmoorTheme::accent(); }
QColor violet() { return QuillmoorTheme::text(); }
}  // namespace QuillmoorPalette

namespace NotchTextSizes {

const QList<NotchTextSize>& allCases() {
    static const QList<NotchTextSize> cases{NotchTextSize::caption, NotchTextSize::body, NotchTextSize::title,
                                            NotchTextSize::display};
    return cases;
}

double rawValue(NotchTextSize size) {
    switch (size) {
    case NotchTextSize::caption:
        return 11;
    case NotchTextSize::body:
        return 13;
    case NotchTextSize::title:
        return 15;
    case NotchTextSize::display:
        return 22;
    }
    return 13;
}

std::optional<NotchTextSize> fromRaw(double points) {
    for (NotchTextSize size : allCases())
        if (rawValue(size) == points)
            return size;
    return std::nullopt;
}

NotchTextSize stepped(NotchTextSize size, int steps) {
    const auto& cases = allCases();
    const qsizetype index = std::max<qsizetype>(0, cases.indexOf(size));
    const qsizetype last = cases.size() - 1;
    // Widen first so a huge step cannot overflow.
    const qint64 target = std::clamp<qint64>(qint64(index) + steps, 0, last);
    return cases[target];
}

NotchTextSize nearest(double points) {
    NotchTextSize best = NotchTextSize::caption;
    double bestDistance = std::abs(points - rawValue(best));
    for (NotchTextSize size : allCases()) {
        const double distance = std::abs(points - rawValue(size));
        if (distance < bestDistance) {
            best = size;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace NotchTextSizes

namespace NotchSpring {

double value(double t) {
    // An underdamped spring from 0 to 1: stiffness from the response (the period of the
    // undamped oscillation), damping from the fraction.
    if (t <= 0)
        return 0;
    const double omega = 2 * M_PI / response;
    const double zeta = dampingFraction;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    return 1 - envelope * (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
}

int durationMs() {
    // The envelope falls below 0.1 % after ln(1000) / (ζω) seconds.
    const double omega = 2 * M_PI / response;
    return int(std::ceil(std::log(1000.0) / (dampingFraction * omega) * 1000.0));
}

namespace {
qreal springEasing(qreal progress) {
    return value(progress * durationMs() / 1000.0);
}
}  // namespace

QEasingCurve easing() {
    QEasingCurve curve;
    curve.setCustomType(springEasing);
    return curve;
}

}  // namespace NotchSpring

MotionAnimation motionAnimation(MotionPolicy::Transitions transitions, int quickEaseMs, int fadeMs) {
    switch (transitions) {
    case MotionPolicy::Transitions::spring:
        return {NotchSpring::durationMs(), NotchSpring::easing()};
    case MotionPolicy::Transitions::quickEase:
        return {quickEaseMs, QEasingCurve(QEasingCurve::OutCubic)};
    case MotionPolicy::Transitions::fade:
        return {fadeMs, QEasingCurve(QEasingCurve::OutCubic)};
    }
    return {};
}

}  // namespace quillmoor
