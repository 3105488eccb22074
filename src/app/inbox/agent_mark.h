#pragma once

// The small square mark of a session's agent, wherever the app names the agent.

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include "core/sessions/agent.h"

class QPainter;

namespace quillmoor {

// Draws `agent`'s mark filling the square `square`.
void paintAgentMark(QPainter& painter, const QRectF& square, Agent agent);

class AgentMark : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentMark)

public:
    // `size` is the side of the square mark, in points.
    AgentMark(Agent agent, double size, QWidget* parent = nullptr);

    Agent agent() const { return m_agent; }
    void setAgent(Agent agent);
    double markSize() const { return m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Agent m_agent;
    double m_size;
};

}  // namespace quillmoor
