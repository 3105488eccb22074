#include "app/inbox/agent_mark.h"

#include <cmath>
#include <numbers>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

// Ten rays from the centre.
void paintSpark(QPainter& painter, const QRectF& box, const QColor& color) {
    const QPointF centre = box.center();
    const double outer = box.width() * 0.36;
    const double inner = box.width() * 0.08;
    QPen pen(color, std::max(1.2, box.width() * 0.09), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    for (int ray = 0; ray < 10; ++ray) {
        const double angle = ray * std::numbers::pi / 5 - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

// A prompt: a chevron and an underscore.
void paintPrompt(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPen pen(color, std::max(1.2, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath chevron;
    chevron.moveTo(at(0.26, 0.32));
    chevron.lineTo(at(0.44, 0.5));
    chevron.lineTo(at(0.26, 0.68));
    painter.drawPath(chevron);
    painter.drawLine(at(0.52, 0.68), at(0.74, 0.68));
}

// A code sign: chevron, slash, chevron.
void paintCode(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPen pen(color, std::max(1.2, s * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath left;
    left.moveTo(at(0.34, 0.32));
    left.lineTo(at(0.18, 0.5));
    left.lineTo(at(0.34, 0.68));
    QPainterPath right;
    right.moveTo(at(0.66, 0.32));
    right.lineTo(at(0.82, 0.5));
    right.lineTo(at(0.66, 0.68));
    painter.drawPath(left);
    painter.drawPath(right);
    painter.drawLine(at(0.56, 0.28), at(0.44, 0.72));
}

}  // namespace

void paintAgentMark(QPainter& painter, const QRectF& square, Agent agent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = square.width() * 0.22;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QuillmoorTheme::white(0.18));
    painter.drawRoundedRect(square, radius, radius);
    painter.setBrush(Qt::NoBrush);
    switch (agent) {
    case Agent::claude:
        paintSpark(painter, square, QuillmoorTheme::accent());
        break;
    case Agent::codex:
        paintPrompt(painter, square, QuillmoorTheme::text());
        break;
    case Agent::opencode:
        paintCode(painter, square, QuillmoorTheme::text());
        break;
    }
    painter.restore();
}

AgentMark::AgentMark(Agent agent, double size, QWidget* parent) : QWidget(parent), m_agent(agent), m_size(size) {
    setObjectName(QStringLiteral("agentMark"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void AgentMark::setAgent(Agent agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    update();
}

QSize AgentMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void AgentMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAgentMark(painter, QRectF(0, 0, m_size, m_size), m_agent);
}

}  // namespace quillmoor
