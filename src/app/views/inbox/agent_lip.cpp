/*
 * Turns an agent's status into short strokes at the bottom of a widget and animates two of them.
 * `apply` stores the lip, asks `m_cues` which animations are due and keeps the resting strokes in
 * `m_strokes`; an animation tick only asks for a repaint. `paintEvent` then takes `shownStrokes`,
 * which lays the values of running animations over the resting strokes, and `paint` draws them
 * where `lines` places them. `strokesFor`, `lines` and `paint` are static and read no state of the
 * widget.
 */
#include "app/views/inbox/agent_lip.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QEasingCurve>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

using ToneKind = AgentStatus::Lip::Tone::Kind;

QColor amber() {
    return QColor(255, 179, 64);
}
QColor green() {
    return QColor(48, 209, 88);
}
QColor red() {
    return QColor(255, 69, 58);
}
QColor softWhite() {
    return QColor::fromRgbF(1, 1, 1, 0.55);
}

// The glint's visible stretch of the line at `t` seconds into its 1.2 s pass: the end
// runs ahead over the first 1/1.15 of it, the start follows after 0.15/1.15.
std::pair<double, double> glintStretch(double t) {
    // In the middle of the pass both ends move at the same speed, 0.15 of the line apart: at t =
    // 0.6, f is 0.5, the end is 0.575 and the start 0.425. At f = 1 both are 1, so the pass
    // finishes with an empty stretch.
    const double f = std::clamp(t / (AgentLip::glintMs / 1000.0), 0.0, 1.0);
    const double endKey = 1 / 1.15;
    const double startKey = 0.15 / 1.15;
    const double end = f < endKey ? f / endKey : 1.0;
    const double start = f < startKey ? 0.0 : (f - startKey) / (1 - startKey);
    return {start, end};
}

// The dash dims to 0.3 and back, twice, easing in and out each way.
double arriveOpacity(double t) {
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    // One dim and return takes a second. At t = 0.25 the curve is at 0.5 and the opacity 0.65; at
    // 0.5 it is 0.3, and at 1.0 it is 1 again, so the cycles join without a jump.
    const double cycle = std::fmod(std::max(t, 0.0), 1.0);
    if (cycle < 0.5)
        return 1 - 0.7 * curve.valueForProgress(cycle / 0.5);
    return 0.3 + 0.7 * curve.valueForProgress((cycle - 0.5) / 0.5);
}

}  // namespace

AgentLip::Strokes AgentLip::strokesFor(const std::optional<AgentStatus::Lip>& lip, const Style& style) {
    // The theme is dark only with fixed sRGB tokens, so the high-contrast variant of a
    // layer colour is the colour itself.
    Strokes s;
    // A plain kind and a test, not an optional: gcc -O2 takes the optional's compares for reads of
    // an unset value.
    const ToneKind kind = lip ? lip->tone.kind() : ToneKind{};
    // With no lip, `kind` still holds a default value, so the test also asks for `lip`; otherwise
    // that value could show a stroke for none.
    const auto toneIs = [&](ToneKind k) { return lip && kind == k; };
    s.attention.color = amber();
    if (lip) {
        switch (kind) {
        case ToneKind::finished:
            s.attention.color = green();
            break;
        case ToneKind::stopped:
            s.attention.color = QuillmoorTheme::tertiary();
            break;
        case ToneKind::noOutput:
            s.attention.color = softWhite();
            break;
        case ToneKind::failed:
            s.attention.color = red();
            break;
        default:
            break;
        }
    }
    s.attention.end = toneIs(ToneKind::needsYou) || toneIs(ToneKind::noOutput) || toneIs(ToneKind::failed) ||
                              toneIs(ToneKind::stopped)
                          ? 1
                          : 0;
    s.mark.color = toneIs(ToneKind::notWatching) ? QuillmoorTheme::tertiary() : softWhite();
    // A notWatching tone shows the line without output too; the colour chosen above tells the two
    // cases apart.
    s.mark.end = lip && (lip->output || toneIs(ToneKind::notWatching)) ? 1 : 0;
    s.glint.color = style.highContrast ? QColor(Qt::white) : softWhite();
    // Empty at rest: `shownStrokes` opens the stretch while the glint runs, so nothing of it
    // remains once the animation stops.
    s.glint.end = 0;
    s.pip.color = green();
    s.pip.end = 1;
    // The pip's end stays 1 and opacity alone shows or hides it; `lines` tests both.
    s.pip.opacity = toneIs(ToneKind::finished) ? 1 : 0;
    s.meter.color = QuillmoorTheme::accent();
    // A usage tone without a percent gives 0 and so no meter; the clamp keeps a value over 100
    // from running past the line's end.
    s.meter.end = toneIs(ToneKind::usage) ? std::clamp(lip->tone.percent().value_or(0) / 100, 0.0, 1.0) : 0;
    return s;
}

AgentLip::AgentLip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agentLip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    // QVariantAnimation is linear by default, so the current value is the seconds elapsed, which
    // `glintStretch` and `arriveOpacity` expect; they do their own shaping.
    m_glint.setStartValue(0.0);
    m_glint.setEndValue(glintMs / 1000.0);
    m_glint.setDuration(glintMs);
    m_arrive.setStartValue(0.0);
    m_arrive.setEndValue(arriveMs / 1000.0);
    m_arrive.setDuration(arriveMs);
    connect(&m_glint, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_arrive, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // `shownStrokes` ignores an animation that no longer runs, so one more repaint after the end
    // replaces its last frame with the resting strokes.
    connect(&m_glint, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
    connect(&m_arrive, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
}

void AgentLip::apply(const std::optional<AgentStatus::Lip>& lip, const Style& style, const MotionPolicy& motion,
                     double now) {
    // `m_applied` lets the first call through even when it brings no lip and the default style,
    // which equal the initial members.
    if (m_applied && lip == m_lip && style == m_style)
        return;
    m_applied = true;
    m_lip = lip;
    m_style = style;
    // Asked before the motion test, so `m_cues` sees the changed lip even where no animation may
    // start.
    const QSet<LipCues::Cue> due = m_cues.next(lip, now);
    m_strokes = strokesFor(lip, style);
    // A lip that no longer calls for an animation stops it.
    if (!lip || lip->tone.kind() != ToneKind::needsYou)
        m_arrive.stop();
    if (!lip || !lip->output)
        m_glint.stop();
    if (motion.ambient) {
        if (due.contains(LipCues::Cue::glint)) {
            // Starting an animation that already runs has no effect; stopping it first makes a new
            // cue begin the pass again from 0.
            m_glint.stop();
            m_glint.start();
        }
        if (due.contains(LipCues::Cue::arrive)) {
            m_arrive.stop();
            m_arrive.start();
        }
    }
    ++m_revision;
    update();
}

AgentLip::Strokes AgentLip::shownStrokes() const {
    Strokes shown = m_strokes;
    if (glinting()) {
        const auto [start, end] = glintStretch(m_glint.currentValue().toDouble());
        shown.glint.start = start;
        shown.glint.end = end;
    }
    if (arriving())
        shown.attention.opacity = arriveOpacity(m_arrive.currentValue().toDouble());
    return shown;
}

AgentLip::Lines AgentLip::lines(const QRectF& bounds, const Strokes& strokes, const Style& style) {
    const double lw = lineWidth(style);
    // The lower edge stays 2 above the bottom at either line width: with the bottom at 30, width 2
    // centres at 27 and width 3 at 26.5, and both end at 28.
    const double y = bounds.bottom() - 2 - lw / 2;
    const double mid = bounds.center().x();
    // `from` may lie to the right of `to`, which mirrors the stroke: with mid at 100, a
    // right-to-left meter at 0.25 runs from 114 to 107. An empty stretch gives no line at all,
    // since a round cap would still leave a dot.
    const auto line = [&](const Stroke& stroke, double from, double to) -> std::optional<QLineF> {
        if (stroke.end <= stroke.start || stroke.opacity <= 0)
            return std::nullopt;
        return QLineF(from + (to - from) * stroke.start, y, from + (to - from) * stroke.end, y);
    };
    Lines drawn;
    drawn.attention = line(strokes.attention, mid - dashLength / 2, mid + dashLength / 2);
    drawn.mark = line(strokes.mark, mid - lineLength / 2, mid + lineLength / 2);
    // The glint always sweeps left to right.
    drawn.glint = line(strokes.glint, mid - lineLength / 2, mid + lineLength / 2);
    // With its centre 20 from the middle and a radius of 3, the pip stays clear of the line, which
    // ends at 14.
    if (strokes.pip.opacity > 0 && strokes.pip.end > 0)
        drawn.pip = QPointF(style.rightToLeft ? mid - pipOffset : mid + pipOffset, bounds.bottom() - 3.5);
    // The meter fills from the leading side.
    if (style.rightToLeft)
        drawn.meter = line(strokes.meter, mid + lineLength / 2, mid - lineLength / 2);
    else
        drawn.meter = line(strokes.meter, mid - lineLength / 2, mid + lineLength / 2);
    return drawn;
}

QList<RunningAnimation> AgentLip::runningAnimations() const {
    QList<RunningAnimation> running;
    if (auto glint = m_glint.running(QStringLiteral("glint")))
        running.append(*glint);
    if (auto arrive = m_arrive.running(QStringLiteral("arrive")))
        running.append(*arrive);
    return running;
}

void AgentLip::paint(QPainter& painter, const QRectF& bounds, const Strokes& strokes, const Style& style) {
    const double lw = lineWidth(style);
    const Lines drawn = lines(bounds, strokes, style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto draw = [&](const std::optional<QLineF>& segment, const Stroke& stroke, double width) {
        if (!segment)
            return;
        painter.setOpacity(stroke.opacity);
        painter.setPen(QPen(stroke.color, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(*segment);
    };
    draw(drawn.attention, strokes.attention, lw);
    draw(drawn.mark, strokes.mark, lw);
    // Drawn after the activity line because both cover the same 28 units: two soft white layers of
    // alpha 0.55 add up to about 0.80, which makes the sweep stand out.
    draw(drawn.glint, strokes.glint, lw);
    if (drawn.pip) {
        painter.setOpacity(strokes.pip.opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(strokes.pip.color);
        painter.drawEllipse(*drawn.pip, pipDiameter / 2, pipDiameter / 2);
    }
    draw(drawn.meter, strokes.meter, lw / 2);
    painter.restore();
}

void AgentLip::paintEvent(QPaintEvent*) {
    if (!m_lip)
        return;
    QPainter painter(this);
    paint(painter, QRectF(rect()), shownStrokes(), m_style);
}

}  // namespace quillmoor

#include "moc_agent_lip.cpp"
