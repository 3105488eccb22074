#pragma once

// The panel's one root view: a fixed canvas 768 points wide and as tall as the panel
// cap, with the black island hanging from its top centre and the rest transparent. The
// crown strip sits at the top of the island; below it the island shows the peek list, the
// opened panel, the drop targets or the approval card.

#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QMessageBox;

namespace quillmoor {

class NotchPointer;
class PaneFit;
class PeekView;
class QuillmoorStore;

// The pane's measurements the opened panel's height follows; setters notify only on change.
class PaneMetrics : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    double height() const { return m_height; }
    void setHeight(double height);

Q_SIGNALS:
    void changed();

private:
    double m_height = 0;
};

class NotchView : public QWidget {
    Q_OBJECT

public:
    static constexpr double canvasWidth = 768;

    NotchView(QuillmoorStore& store, NotchPointer& clock, QWidget* parent = nullptr);

    struct Island {
        double width = 0;
        double height = 0;
        double radius = 0;
        bool operator==(const Island&) const = default;
    };
    // Width, height and bottom corner radius for the store's state now.
    Island island() const;
    // The island in canvas coordinates, centred at the top.
    QRectF islandRect() const;
    // The opened panel's height request; none while only the peek shows.
    std::optional<double> desiredHeight() const;
    double chromeHeight() const;

    PaneMetrics& metrics() { return m_metrics; }
    PeekView& peek() const { return *m_peek; }
    PaneFit& paneFit() const { return *m_paneFit; }
    // The alert of a failed disk-cleanup hand-off, while the store holds its error.
    QMessageBox* cleanupAlert() const;

    // Re-reads the store: geometry of the island's parts, the fit request, the repaint.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double now() const;
    void syncCleanupAlert();

    QuillmoorStore& m_store;
    NotchPointer& m_clock;
    PaneMetrics m_metrics;
    QWidget* m_crown = nullptr;
    PeekView* m_peek = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_paneColumn = nullptr;
    QWidget* m_navigation = nullptr;
    PaneFit* m_paneFit = nullptr;
    QWidget* m_drop = nullptr;
    QWidget* m_approval = nullptr;
    QWidget* m_lip = nullptr;
    std::optional<double> m_requested;
    QPointer<QWidget> m_cleanupAlert;
};

}  // namespace quillmoor
