#pragma once

// A small circular gauge: a level as a coloured arc over a faint track, or the resting
// state as a bright ring with a soft glow tilted back in perspective so that it lies
// nearly flat. Going to or from rest swings the ring; a small change of a level sweeps
// the arc. The whole is one accessibility element spoken as its state.

#include <optional>

#include <QtCore/QEasingCurve>
#include <QtCore/QList>
#include <QtCore/QVariantAnimation>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

#include "app/ui/counted_animation.h"
#include "app/ui/ring_state.h"
#include "core/panel/motion_policy.h"

namespace quillmoor {

class StatusRing : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusRing)

public:
    // The resting tilt about the x axis, and the eye distance of its perspective.
    static constexpr double kRestTilt = 72;
    static constexpr double kEyeDistance = 60;
    // Damping, stiffness and mass of the swing's spring.
    static constexpr double kDamping = 14;
    static constexpr double kStiffness = 170;
    static constexpr double kMass = 1;

    explicit StatusRing(QWidget* parent = nullptr);

    // Shows `state`; the first call draws at once, later ones animate as the motion
    // allows. Equal values leave running animations alone.
    void apply(const RingState& state, double diameter, double lineWidth, const MotionPolicy& motion);

    const std::optional<RingState>& state() const { return m_state; }
    // The arc's end as set (0.001 to 1 for a level, 0 at rest) and as on screen.
    double strokeEnd() const { return m_strokeEnd; }
    double shownStrokeEnd() const;
    // The tilt on screen in degrees, and the plane's opacity.
    double shownTilt() const;
    double planeOpacity() const;
    const QVariantAnimation& swing() const { return m_swing; }
    const QVariantAnimation& fade() const { return m_fade; }
    const QVariantAnimation& sweep() const { return m_sweep; }

    // The plane turned `degrees` about the horizontal line through `centre`, seen from
    // kEyeDistance in front of it.
    static QTransform tilt(double degrees, const QPointF& centre);
    // How long the spring takes to settle within a thousandth of its target.
    static int springSettlingMs();
    static QEasingCurve springEasing();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void swingTo(const std::optional<RingState>& previous, const RingState& next,
                 MotionPolicy::Transitions transitions, bool fades);
    void style(const RingState& state, const std::optional<RingState>& previous, const MotionPolicy& motion);

    std::optional<RingState> m_state;
    double m_diameter = 15;
    double m_lineWidth = 2;
    std::optional<MotionPolicy> m_motion;
    double m_tilt = 0;
    double m_strokeEnd = 0;
    CountedAnimation m_swing;
    CountedAnimation m_fade;
    CountedAnimation m_sweep;
    int m_geometryRevision = 0;

public:
    // For the self-checks: the animations running now, "swing" (the tilt in degrees),
    // "fill" (the arc's end) and "fade" (the plane's opacity), and how many times the
    // drawn geometry (diameter, line width) has been built.
    QList<RunningAnimation> runningAnimations() const;
    int geometryRevision() const { return m_geometryRevision; }
};

}  // namespace quillmoor
