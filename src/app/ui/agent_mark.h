#pragma once

// The small square mark of a session's agent, wherever the app names the agent: the
// icon of the agent's own desktop app when one is installed, else a mark drawn here on
// a rounded tile (a ten-ray spark for Claude Code, a prompt sign for Codex, a code sign
// for OpenCode). Screen readers read "Claude", "Codex" or "OpenCode" either way.

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>

#include "core/sessions/agent_fwd.h"

class QPainter;

namespace quillmoor {

class AgentMark : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentMark)

public:
    // `size` is the side of the square mark, in points.
    explicit AgentMark(Agent agent, double size, QWidget* parent = nullptr);

    Agent agent() const { return m_agent; }
    void setAgent(Agent agent);
    double markSize() const { return m_size; }

    // "Claude", "Codex" or "OpenCode", whichever form the mark takes.
    static QString accessibleLabel(Agent agent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Agent m_agent;
    double m_size;
};

// The mark in `square`: the agent's app icon stretched to it, else the drawn mark.
void paintAgentMark(QPainter& painter, const QRectF& square, Agent agent);
// The drawn mark alone, whether or not the app is installed.
void paintDrawnAgentMark(QPainter& painter, const QRectF& square, Agent agent);

// The drawn marks' shapes and strokes, sized from the mark's side.
namespace AgentMarkShapes {

// Corner radius of the tile: 0.3 of the side.
constexpr double tileRadius = 0.3;
// The OpenCode sign keeps its 11-point size at every mark size.
constexpr double openCodeGlyphSize = 11;

// Ten rays from an empty centre, alternately long and short, the first straight up.
QPainterPath claudeSpark(const QRectF& rect);
// A chevron followed by an underscore on the baseline.
QPainterPath codexPrompt(const QRectF& rect);
// "<", "/" and ">" about `centre`, 11 points high.
QPainterPath openCodeGlyph(const QPointF& centre);
// Where the glyph is drawn inside a mark of `square`.
QRectF glyphFrame(Agent agent, const QRectF& square);
// The glyph's pen for a mark `size` on a side (never thinner than 1.2).
QPen glyphPen(Agent agent, double size);
// The tile's fill.
QColor tileColor(Agent agent);

}  // namespace AgentMarkShapes

}  // namespace quillmoor
