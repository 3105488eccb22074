#include "app/ui/agent_mark.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "app/ui/agent_app_icon.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/agent.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace AgentMarkShapes {

QPainterPath claudeSpark(const QRectF& rect) {
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    for (int k = 0; k < 10; ++k) {
        // k = 0 points straight up (y grows downward); the rays go clockwise.
        const double a = double(k) / 10 * 2 * std::numbers::pi - std::numbers::pi / 2;
        const double length = k % 2 == 0 ? r : 0.72 * r;
        const QPointF direction(std::cos(a), std::sin(a));
        path.moveTo(c + 0.16 * r * direction);
        path.lineTo(c + length * direction);
    }
    return path;
}

QPainterPath codexPrompt(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(rect.left(), rect.top());
    path.lineTo(rect.left() + 0.38 * rect.width(), rect.center().y());
    path.lineTo(rect.left(), rect.bottom());
    path.moveTo(rect.left() + 0.56 * rect.width(), rect.bottom());
    path.lineTo(rect.right(), rect.bottom());
    return path;
}

namespace {

// The code sign's box at its 11-point size: as wide as the system symbol, its strokes
// a little shorter than the type's height.
constexpr double kCodeWidth = 14.5;
constexpr double kCodeHeight = 9;

}  // namespace

QPainterPath openCodeGlyph(const QPointF& centre) {
    const double left = centre.x() - kCodeWidth / 2;
    const double right = centre.x() + kCodeWidth / 2;
    const double top = centre.y() - kCodeHeight / 2;
    const double bottom = centre.y() + kCodeHeight / 2;
    const double chevron = 0.27 * kCodeWidth;
    QPainterPath path;
    path.moveTo(left + chevron, top);
    path.lineTo(left, centre.y());
    path.lineTo(left + chevron, bottom);
    path.moveTo(centre.x() + 1.6, top - 0.5);
    path.lineTo(centre.x() - 1.6, bottom + 0.5);
    path.moveTo(right - chevron, top);
    path.lineTo(right, centre.y());
    path.lineTo(right - chevron, bottom);
    return path;
}

QRectF glyphFrame(Agent agent, const QRectF& square) {
    const double size = std::min(square.width(), square.height());
    QSizeF frame;
    switch (agent) {
    case Agent::claude:
        frame = QSizeF(0.56 * size, 0.56 * size);
        break;
    case Agent::codex:
        frame = QSizeF(0.5 * size, 0.4 * size);
        break;
    case Agent::opencode:
        frame = QSizeF(kCodeWidth, kCodeHeight);
        break;
    }
    return {square.center() - QPointF(frame.width() / 2, frame.height() / 2), frame};
}

QPen glyphPen(Agent agent, double size) {
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setMiterLimit(10);
    switch (agent) {
    case Agent::claude:
        pen.setColor(T::claude());
        pen.setWidthF(std::max(0.085 * size, 1.2));
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    case Agent::codex:
        pen.setColor(T::withOpacity(T::text(), 0.9));
        pen.setWidthF(std::max(0.075 * size, 1.2));
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case Agent::opencode:
        // A semibold stroke of 11-point type, whatever the mark's size.
        pen.setColor(T::withOpacity(T::text(), 0.9));
        pen.setWidthF(1.45);
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return pen;
}

QColor tileColor(Agent agent) {
    return agent == Agent::claude ? T::withOpacity(T::claude(), 0.16) : T::white(1, 0.08);
}

}  // namespace AgentMarkShapes

void paintDrawnAgentMark(QPainter& painter, const QRectF& square, Agent agent) {
    namespace S = AgentMarkShapes;
    const double size = std::min(square.width(), square.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(square, S::tileRadius * size), S::tileColor(agent));
    const QRectF frame = S::glyphFrame(agent, square);
    const QPainterPath glyph = agent == Agent::claude  ? S::claudeSpark(frame)
                               : agent == Agent::codex ? S::codexPrompt(frame)
                                                       : S::openCodeGlyph(frame.center());
    painter.setPen(S::glyphPen(agent, size));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyph);
    painter.restore();
}

void paintAgentMark(QPainter& painter, const QRectF& square, Agent agent) {
    const std::optional<QIcon> icon = AgentAppIcon::image(agent);
    if (!icon) {
        paintDrawnAgentMark(painter, square, agent);
        return;
    }
    // The icon stretched to the square, neither clipped nor tinted.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::ceil(square.width() * dpr))), std::max(1, int(std::ceil(square.height() * dpr))));
    const QPixmap pixmap = icon->pixmap(pixels);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(square, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

AgentMark::AgentMark(Agent agent, double size, QWidget* parent) : QWidget(parent), m_agent(agent), m_size(size) {
    setObjectName(QStringLiteral("agentMark"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(accessibleLabel(agent));
    setAccessibleRole(this, QAccessible::Graphic);
}

void AgentMark::setAgent(Agent agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    setAccessibleName(accessibleLabel(agent));
    update();
}

QString AgentMark::accessibleLabel(Agent agent) {
    return agentName(agent);
}

QSize AgentMark::sizeHint() const {
    const int side = std::max(1, int(std::ceil(m_size)));
    return {side, side};
}

void AgentMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintAgentMark(painter, square, m_agent);
}

}  // namespace quillmoor

#include "moc_agent_mark.cpp"
