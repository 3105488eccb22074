#pragma once

// The notch panel's controller: owns the panel window and its root view, places it at
// the top centre of the screen, shapes its input region to the island, feeds the hover
// state machine from pointer polls and applies its answers (peek, collapse), and hands
// focus back when the panel closes. The central store drives what the island shows.

#include <expected>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtGui/QRegion>

#include "core/foundation/timer_source.h"
#include "core/panel/notch_hover.h"

class QScreen;
class QWidget;

namespace quillmoor {

class NotchPointer;
class NotchView;
class PanelKeyInput;
class PanelSwipes;
class QuillmoorStore;
class WaitingThreadNavigator;

class NotchPanel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanel)

public:
    static constexpr double panelWidth = 768;

    // Without a store the panel stays hidden and every operation does nothing. The pointer
    // and its steady clock, which the hover deadlines are judged on, default to the
    // desktop's. The hover deadline and the upkeep wait on `timers`; empty: Qt timers,
    // precise for the deadline and very coarse for the upkeep.
    explicit NotchPanel(QuillmoorStore* store = nullptr, NotchPointer* pointer = nullptr,
                        std::shared_ptr<TimerSource> timers = nullptr, QObject* parent = nullptr);
    ~NotchPanel() override;

    void start();
    void stop();
    bool running() const { return m_started; }

    void finishCollapse();
    void pollPointer();
    // The one-second upkeep: a pointer poll while the panel is open or peeking, or while
    // the pointer is near the island; otherwise only the pointer is read. Where the
    // pointer tells its motion, a closed island with the pointer far rests the upkeep
    // until the pointer moves or the next poll (a store or screen change).
    void upkeep();
    bool upkeepRunning() const;
    // How many pointer polls ran, and how often the closed island's size was worked out
    // again (only after a change of the store or the screen).
    quint64 pointerPolls() const { return m_pointerPolls; }
    quint64 islandEvaluations() const { return m_islandEvaluations; }
    // Within this distance of the island's hit area the pointer counts as near.
    static constexpr double nearMargin = 48;
    bool pointerNear(QPointF point) const;
    void presentOpenedPanel(bool wasCollapsed);
    // The first failed requirement as its message, else the report.
    std::expected<QString, QString> verifyLayout(bool afterShowing);

    // Steps to the next (or previous) waiting session; false while the panel has no
    // waiting-session navigator.
    bool stepWaitingThreads(bool next);

    // Hit areas in screen coordinates, with their corner radii.
    struct Area {
        QRectF rect;
        double radius = 0;
    };
    Area panelArea(double at) const;
    Area crownArea() const;
    bool holdsOpen() const;
    bool pointerInsideCrownOrPeek() const;

    QWidget* panel() const { return m_panel.get(); }
    // The panel's keyboard and trackpad gestures.
    PanelKeyInput* keys() const { return m_keys; }
    PanelSwipes* swipes() const { return m_swipes; }
    NotchView* view() const { return m_view; }
    const NotchHoverState& hover() const { return m_hover; }
    QRectF screenFrame() const { return m_screenFrame; }
    double centerX() const { return m_centerX; }
    // The hosting screen's display number, none without one.
    std::optional<quint32> screenID() const { return m_screenID; }
    std::optional<double> scheduledHoverDeadline() const { return m_scheduledDeadline; }
    // The input region last given to the window, in window coordinates.
    const QRegion& inputRegion() const { return m_inputRegion; }
    // What the window shows where no compositor blends it: the input region and the island
    // as drawn, its lip included.
    QRegion windowShape() const;
    // The app's own windows that must stay above the panel when it raises itself: the
    // visible modal dialogs and alerts.
    static QList<QWidget*> windowsAbovePanel(const QWidget* panel);
    bool sleeping() const { return m_sleeping; }
    // logind's PrepareForSleep: true before the system sleeps, false after it woke.
    Q_SLOT void prepareForSleep(bool sleeping);
    // Whether the crown's first picture is still to come: the panel is shown and its
    // window not yet exposed.
    bool awaitingFirstFrame() const;
    // Once, on the turn after the window's first exposure: its picture was painted and
    // sent to the display server while that exposure was handled.
    Q_SIGNAL void firstFrameShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restUpkeep();
    void resumeUpkeep();
    void updateGeometry();
    void orderFront();
    void synchronizeCollapsedPanel();
    void resolveFocusTransfer();
    void applyHoverAction(NotchHoverState::Action action);
    void scheduleHoverDeadline();
    void cancelHoverDeadline();
    void applyInputRegion(const Area& area);
    void applyWindowShape();
    // The closed island's hit size, kept until the store or the screen changes.
    struct Collapsed {
        double width = 0;
        double height = 0;
    };
    const Collapsed& collapsed() const;
    void storeChanged();
    // Holds system sleep back (logind "delay" inhibitor) until the sleep steps ran.
    void takeSleepInhibitor();
    bool isKey() const;

    QuillmoorStore* m_store;
    NotchPointer& m_pointer;
    std::unique_ptr<QWidget> m_panel;
    NotchView* m_view = nullptr;
    std::shared_ptr<TimerSource> m_deadlineTimers;
    std::shared_ptr<TimerSource> m_upkeepTimers;
    // From start() to stop(): the upkeep runs, ticking or resting.
    bool m_upkeepOn = false;
    std::unique_ptr<TimerSource::Pending> m_upkeep;  // empty while the upkeep rests
    std::unique_ptr<TimerSource::Pending> m_hoverWait;
    std::optional<double> m_scheduledDeadline;
    QSet<QObject*> m_trackingMenus;
    QRectF m_screenFrame;
    double m_centerX = 0;
    QPointer<QScreen> m_screen;
    std::optional<quint32> m_screenID;
    NotchHoverState m_hover;
    bool m_started = false;
    bool m_sleeping = false;
    bool m_pendingFocusTransfer = false;
    bool m_madeKey = false;  // the panel was activated by an open
    bool m_refreshQueued = false;
    quint64 m_generation = 0;
    quintptr m_activeBeforeOpen = 0;
    QRegion m_inputRegion;
    QRegion m_windowShape;
    bool m_exposed = false;  // the window had its first exposure
    bool m_shaping = false;  // no compositor: the window is cut to its shape
    mutable std::optional<Collapsed> m_collapsed;
    mutable quint64 m_islandEvaluations = 0;
    quint64 m_pointerPolls = 0;
    bool m_pointerWasNear = true;
    std::optional<QRectF> m_polledArea;
    QList<QMetaObject::Connection> m_connections;
    QDBusUnixFileDescriptor m_sleepInhibitor;
    bool m_watchingSleep = false;
    std::unique_ptr<WaitingThreadNavigator> m_navigator;
    PanelKeyInput* m_keys = nullptr;
    PanelSwipes* m_swipes = nullptr;
};

}  // namespace quillmoor
