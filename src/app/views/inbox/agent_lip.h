#pragma once

// The strokes along the island's bottom edge, centred under the camera, that say what
// the agents do without opening anything: an attention dash, an activity line with a
// sweeping glint when output arrives, a green pip for an unseen finish and a thin usage
// meter. The lip never takes clicks and is not read by screen readers.

#include <optional>

#include <QtCore/QLineF>
#include <QtCore/QList>
#include <QtCore/QVariantAnimation>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "app/ui/counted_animation.h"
#include "core/panel/motion_policy.h"
#include "core/sessions/agent_status.h"
#include "core/sessions/lip_cues.h"

namespace quillmoor {

class AgentLip : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentLip)

public:
    static constexpr double lineLength = 28;
    static constexpr double dashLength = 10;
    static constexpr double pipDiameter = 6;
    static constexpr double pipOffset = 20;
    static constexpr int glintMs = 1200;
    static constexpr int arriveMs = 2000;  // two dims of 0.5 s each way

    struct Style {
        double radius = 13;
        bool highContrast = false;
        bool rightToLeft = false;
        bool operator==(const Style&) const = default;
    };

    // One stroke as drawn: its colour, how much of its path shows, and its opacity.
    struct Stroke {
        QColor color;
        double start = 0;
        double end = 0;
        double opacity = 1;
        bool operator==(const Stroke&) const = default;
    };

    // The five strokes for `lip` (none: all hidden), before any animation.
    struct Strokes {
        Stroke attention, mark, glint, pip, meter;
        bool operator==(const Strokes&) const = default;
    };
    static Strokes strokesFor(const std::optional<AgentStatus::Lip>& lip, const Style& style);
    // Line width of the dash, line and glint; the meter draws at half of it.
    static double lineWidth(const Style& style) { return style.highContrast ? 3 : 2; }

    explicit AgentLip(QWidget* parent = nullptr);

    // The only entry that changes the drawing; an unchanged lip and style do nothing
    // (the motion and the time take no part in that test). Animations start only when
    // the motion allows ambient motion; the cues advance either way.
    void apply(const std::optional<AgentStatus::Lip>& lip, const Style& style, const MotionPolicy& motion,
               double now);

    const std::optional<AgentStatus::Lip>& lip() const { return m_lip; }
    const Style& style() const { return m_style; }
    // The strokes as on screen now, animations included.
    Strokes shownStrokes() const;
    bool glinting() const { return m_glint.state() == QAbstractAnimation::Running; }
    bool arriving() const { return m_arrive.state() == QAbstractAnimation::Running; }
    // How many applications changed what is drawn.
    int revision() const { return m_revision; }

    // Draws `strokes` into `bounds` (the island's frame).
    static void paint(QPainter& painter, const QRectF& bounds, const Strokes& strokes, const Style& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<AgentStatus::Lip> m_lip;
    Style m_style;
    bool m_applied = false;
    Strokes m_strokes;
    LipCues m_cues;
    CountedAnimation m_glint;
    CountedAnimation m_arrive;
    int m_revision = 0;

public:
    // Where the strokes lie in `bounds` as drawn, from each stroke's start to its end; a
    // stroke that draws nothing has none. The pip is its centre.
    struct Lines {
        std::optional<QLineF> attention, mark, glint, meter;
        std::optional<QPointF> pip;
    };
    static Lines lines(const QRectF& bounds, const Strokes& strokes, const Style& style);
    // For the self-checks: the strokes of this view as on screen now, and its running
    // animations, "glint" (seconds into the pass) and "arrive" (seconds into the dims).
    Lines shownLines() const { return lines(QRectF(rect()), shownStrokes(), m_style); }
    QList<RunningAnimation> runningAnimations() const;
};

}  // namespace quillmoor
