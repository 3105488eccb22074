#pragma once

// One half of the notch's drop targets: a symbol badge, a title and a detail line in a
// rounded tile that is bright with a solid border while the drag would land on it, and
// dim with a dashed border otherwise.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QPainter;

namespace quillmoor {

class DropTargetTile : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString symbol;
        QString title;
        QString detail;
        bool targeted = false;
        bool expanded = false;
        bool operator==(const Content&) const = default;
    };

    // Sizes of the two forms, in logical pixels.
    struct Metrics {
        double badge;
        double symbol;
        int detailLines;
    };
    static constexpr Metrics collapsedMetrics{34, 15, 1};
    static constexpr Metrics expandedMetrics{40, 22, 2};
    static constexpr double padding = 12;
    static constexpr double spacing = 12;
    static constexpr double textSpacing = 4;
    static constexpr double cornerRadius = 14;
    static constexpr double expandedMaximumHeight = 120;

    explicit DropTargetTile(QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    void setContent(Content content);

    // Draws a tile into `bounds`; the widget paints through it, tests into images.
    static void paint(QPainter& painter, const QRectF& bounds, const Content& content, bool highContrast);
    // The tile's own rectangle inside `bounds`: all of it, or at most 120 high when expanded.
    static QRectF tileRect(const QRectF& bounds, bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content m_content;
};

}  // namespace quillmoor
