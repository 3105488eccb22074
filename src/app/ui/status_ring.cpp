#include "app/ui/status_ring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

constexpr double kSettleTolerance = 0.001;

// The spring's position (0 → 1) after `t` seconds, from rest.
double springPosition(double t) {
    const double omega = std::sqrt(StatusRing::kStiffness / StatusRing::kMass);
    const double zeta = StatusRing::kDamping / (2 * std::sqrt(StatusRing::kStiffness * StatusRing::kMass));
    const double decay = zeta * omega;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

double springCurve(qreal progress) {
    return springPosition(progress * StatusRing::springSettlingMs() / 1000.0);
}

}  // namespace

StatusRing::StatusRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    for (QVariantAnimation* animation : {&m_swing, &m_fade, &m_sweep})
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

int StatusRing::springSettlingMs() {
    static const int settling = [] {
        // The last moment the spring is still outside the tolerance, to the millisecond.
        int last = 0;
        for (int ms = 0; ms <= 10'000; ++ms) {
            if (std::abs(1 - springPosition(ms / 1000.0)) > kSettleTolerance)
                last = ms;
        }
        return last + 1;
    }();
    return settling;
}

QEasingCurve StatusRing::springEasing() {
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    return curve;
}

QTransform StatusRing::tilt(double degrees, const QPointF& centre) {
    const double radians = degrees * std::numbers::pi / 180;
    // A point (0, y) of the plane moves to depth y·sin; the eye divides by 1 − depth/eye.
    const QTransform turn(1, 0, 0, 0, std::cos(radians), -std::sin(radians) / kEyeDistance, 0, 0, 1);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turn
           * QTransform::fromTranslate(centre.x(), centre.y());
}

QSize StatusRing::sizeHint() const {
    const double ring = m_diameter + 2 * m_lineWidth;
    return {int(std::ceil(ring + 8)), int(std::ceil(ring + 6))};
}

double StatusRing::shownStrokeEnd() const {
    return m_sweep.state() == QAbstractAnimation::Running ? m_sweep.currentValue().toDouble() : m_strokeEnd;
}

double StatusRing::shownTilt() const {
    return m_swing.state() == QAbstractAnimation::Running ? m_swing.currentValue().toDouble() : m_tilt;
}

double StatusRing::planeOpacity() const {
    return m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
}

QList<RunningAnimation> StatusRing::runningAnimations() const {
    QList<RunningAnimation> running;
    for (const auto& [key, animation] : {std::pair{QStringLiteral("swing"), &m_swing},
                                         std::pair{QStringLiteral("fill"), &m_sweep},
                                         std::pair{QStringLiteral("fade"), &m_fade}}) {
        if (auto reading = animation->running(key))
            running.append(*reading);
    }
    return running;
}

void StatusRing::apply(const RingState& state, double diameter, double lineWidth, const MotionPolicy& motion) {
    if (m_state && *m_state == state && diameter == m_diameter && lineWidth == m_lineWidth && m_motion == motion)
        return;
    const bool toFade = m_motion && motion.transitions == MotionPolicy::Transitions::fade
                        && m_motion->transitions != MotionPolicy::Transitions::fade;
    const std::optional<RingState> previous = m_state;
    const bool sameMotion = m_motion == motion;
    const bool geometry = !m_state || diameter != m_diameter || lineWidth != m_lineWidth;
    m_state = state;
    m_motion = motion;
    if (geometry) {
        m_diameter = diameter;
        m_lineWidth = lineWidth;
        ++m_geometryRevision;
        updateGeometry();
    }
    if (toFade) {
        m_swing.stop();
        m_fade.stop();
        m_sweep.stop();
    }
    setAccessibleName(state.accessibilityLabel());
    if (previous && *previous == state && sameMotion) {
        update();
        return;
    }
    swingTo(previous, state, motion.transitions, !toFade);
    style(state, previous, motion);
    update();
}

void StatusRing::swingTo(const std::optional<RingState>& previous, const RingState& next,
                         MotionPolicy::Transitions transitions, bool fades) {
    const double target = next.kind == RingState::Kind::rest ? kRestTilt : 0;
    const double shown = shownTilt();
    m_tilt = target;
    const bool crossesRest =
        previous && ((previous->kind == RingState::Kind::rest) != (next.kind == RingState::Kind::rest));
    if (!crossesRest)
        return;
    m_swing.stop();
    m_fade.stop();
    switch (transitions) {
    case MotionPolicy::Transitions::fade:
        if (fades) {
            m_fade.setStartValue(0.3);
            m_fade.setEndValue(1.0);
            m_fade.setDuration(200);
            m_fade.setEasingCurve(QEasingCurve::InOutQuad);
            m_fade.start();
        }
        return;
    case MotionPolicy::Transitions::spring:
        m_swing.setDuration(springSettlingMs());
        m_swing.setEasingCurve(springEasing());
        break;
    case MotionPolicy::Transitions::quickEase:
        m_swing.setDuration(180);
        m_swing.setEasingCurve(QEasingCurve::OutCubic);
        break;
    }
    m_swing.setStartValue(shown);
    m_swing.setEndValue(target);
    m_swing.start();
}

void StatusRing::style(const RingState& state, const std::optional<RingState>& previous,
                       const MotionPolicy& motion) {
    const double shown = shownStrokeEnd();
    m_sweep.stop();
    if (state.kind == RingState::Kind::rest) {
        m_strokeEnd = 0;
        return;
    }
    m_strokeEnd = std::clamp(state.value, 0.001, 1.0);
    if (!std::isfinite(state.value))
        m_strokeEnd = 0.001;
    const bool sweeps = motion.transitions != MotionPolicy::Transitions::fade && previous
                        && previous->kind == RingState::Kind::level && previous->tone == state.tone
                        && previous->value != state.value && std::abs(previous->value - state.value) < 0.25;
    if (!sweeps)
        return;
    const bool clock = state.tone == RingTone::focus || state.tone == RingTone::rest;
    m_sweep.setDuration(clock ? 1000 : 180);
    m_sweep.setEasingCurve(clock ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    m_sweep.setStartValue(shown);
    m_sweep.setEndValue(m_strokeEnd);
    m_sweep.start();
}

void StatusRing::paintEvent(QPaintEvent*) {
    if (!m_state)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setTransform(tilt(shownTilt(), centre));
    painter.setOpacity(planeOpacity());
    const double radius = m_diameter / 2;
    const QRectF circle(centre.x() - radius, centre.y() - radius, m_diameter, m_diameter);
    painter.setBrush(Qt::NoBrush);
    const bool rest = m_state->kind == RingState::Kind::rest;
    auto stroke = [&](const QColor& color, double width) {
        QPen pen(color, width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
    };
    if (rest) {
        stroke(QuillmoorTheme::withOpacity(QuillmoorTheme::text(), 0.12), m_lineWidth + 3.5);
        painter.drawEllipse(circle);
        stroke(QuillmoorTheme::withOpacity(QuillmoorTheme::text(), 0.78), m_lineWidth);
        painter.drawEllipse(circle);
        return;
    }
    stroke(QColor::fromRgbF(1, 1, 1, 0.18), m_lineWidth);
    painter.drawEllipse(circle);
    const double end = shownStrokeEnd();
    if (end <= 0)
        return;
    stroke(RingTones::color(m_state->tone), m_lineWidth);
    // From twelve o'clock, clockwise on screen.
    QPainterPath arc;
    arc.arcMoveTo(circle, 90);
    arc.arcTo(circle, 90, -360 * end);
    painter.drawPath(arc);
}

}  // namespace quillmoor

#include "moc_status_ring.cpp"
