#pragma once

// The panel's one root view: a fixed canvas 768 points wide and as tall as the panel
// cap, with the black island hanging from its top centre and the rest transparent. The
// crown strip sits at the top of the island; below it the island shows the peek list, the
// opened panel, the drop targets or the approval card, and the agents' lip runs along its
// bottom edge. Island changes move with the motion policy's curve.

#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include "app/panel/notch_canvas.h"
#include "app/ui/pane_chrome.h"
#include "core/panel/motion_policy.h"

class QMessageBox;

namespace quillmoor {

class AgentLip;
class IslandContentReveal;
class NotchCrown;
class NotchDropRouter;
class NotchPointer;
class PaneColumn;
class PaneFit;
class PeekView;
class PrompterStage;
class QuillmoorStore;
class ViewContext;
class WelcomePane;

// The pane's measurements the opened panel's height and heading follow; setters notify
// only on change.
class PaneMetrics : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    double height() const { return m_height; }
    void setHeight(double height);
    const std::optional<PaneHeading>& heading() const { return m_heading; }
    void setHeading(std::optional<PaneHeading> heading);

Q_SIGNALS:
    void changed();

private:
    double m_height = 0;
    std::optional<PaneHeading> m_heading;
};

class NotchView : public QWidget {
    Q_OBJECT

public:
    static constexpr double canvasWidth = NotchCanvas::width;

    NotchView(QuillmoorStore& store, NotchPointer& clock, QWidget* parent = nullptr);
    ~NotchView() override;

    struct Island {
        double width = 0;
        double height = 0;
        double radius = 0;
        bool operator==(const Island&) const = default;
    };
    // Width, height and bottom corner radius for the store's state now.
    Island island() const;
    // The island as drawn this instant (between two states while it animates).
    Island shownIsland() const { return m_shown; }
    bool islandAnimating() const { return m_islandAnimation.state() == QAbstractAnimation::Running; }
    // The island in canvas coordinates, centred at the top.
    QRectF islandRect() const;
    // What the island covers in canvas coordinates: as drawn now and where it is headed,
    // the lip included. A window without translucency is cut to it.
    QRegion islandRegion() const;
    // The opened panel's height request; none while only the peek shows.
    std::optional<double> desiredHeight() const;
    double chromeHeight() const;

    enum class HeadingPlace : quint8 { hidden, crown, column };
    HeadingPlace headingPlace() const;
    // The teleprompter runs its script on the selected prompter pane.
    bool prompting() const;
    bool showsMusicSlot() const;
    // The opened panel's content is built: while open, and while warming up unless a
    // drag or an approval takes the island.
    bool mountsContent() const;

    // The motion the island follows now; reduce motion comes from the desktop or from a
    // self-check's preview.
    MotionPolicy motion() const;
    bool reduceMotion() const;
    // The opacity of the panel background under the crown (animated).
    double shellOpacity() const { return m_shellOpacity; }

    PaneMetrics& metrics() { return m_metrics; }
    PeekView& peek() const { return *m_peek; }
    PaneFit& paneFit() const { return *m_paneFit; }
    NotchCrown& crown() const { return *m_crown; }
    AgentLip& lip() const { return *m_lip; }
    // What every view in the island finds in its environment: the curtain and its reveal.
    ViewContext& context() const { return *m_context; }
    // The alert of a failed disk-cleanup hand-off, while the store holds its error.
    QMessageBox* cleanupAlert() const;

    // Re-reads the store: geometry of the island's parts, the fit request, the repaint.
    void refresh();

    // The welcome gate's cross-fade (runs only while the gate switches), and its layers.
    QVariantAnimation& welcomeGateFade() { return m_gateFade; }
    QWidget* welcomeLayer() const;
    QWidget* contentLayer() const;

Q_SIGNALS:
    // The island took a new place or size (each animation frame included).
    void islandLaidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The panel takes drops (XDND): the router picks the half and hands the drop on.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    double now() const;
    void syncCleanupAlert();
    void layoutIsland(const QRectF& shown);
    void animateIsland(const Island& target);
    void animateShell(double target);
    void syncCurtain();
    void syncPrompterStage(bool prompts);
    void syncWelcomeGate(bool welcome, bool prompts);
    void setGateOpacity(QWidget* layer, std::optional<double> opacity);
    void syncInboxMarker();

    QuillmoorStore& m_store;
    NotchPointer& m_clock;
    ViewContext* m_context;
    PaneMetrics m_metrics;
    NotchCrown* m_crown = nullptr;
    PeekView* m_peek = nullptr;
    QWidget* m_content = nullptr;
    PaneColumn* m_paneColumn = nullptr;
    QWidget* m_navigation = nullptr;
    QWidget* m_prompterStage = nullptr;
    QWidget* m_prompterStatus = nullptr;
    PrompterStage* m_stage = nullptr;
    QWidget* m_dropOverlay = nullptr;
    PaneFit* m_paneFit = nullptr;
    QWidget* m_drop = nullptr;
    QWidget* m_approval = nullptr;
    // Takes the content's place while the welcome shows.
    WelcomePane* m_welcome = nullptr;
    // The gate's cross-fade between the content and the welcome, and the layer it settled on.
    QVariantAnimation m_gateFade;
    bool m_gateWelcome = false;
    AgentLip* m_lip = nullptr;
    std::unique_ptr<NotchDropRouter> m_dropRouter;
    IslandContentReveal* m_reveal = nullptr;
    std::optional<double> m_requested;
    QPointer<QWidget> m_cleanupAlert;
    // The island as last targeted, as drawn, and where its animation started.
    std::optional<Island> m_target;
    Island m_shown;
    Island m_from;
    QVariantAnimation m_islandAnimation;
    std::optional<bool> m_shellTarget;
    double m_shellOpacity = 0;
    double m_shellFrom = 0;
    QVariantAnimation m_shellAnimation;
    std::optional<bool> m_inboxMarker;
    std::optional<int> m_curtainLevel;
    bool m_lastExpanded = false;
    bool m_lastPeeking = false;
};

}  // namespace quillmoor
