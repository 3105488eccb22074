#pragma once

// The notch panel's two trackpad gestures: a sideways two-finger swipe over the open
// panel steps to the previous or next enabled module unless a control under the pointer
// owns it, and a downward swipe over the closed crown or the peek opens the panel. The
// gesture arithmetic is the core trackers'; this decides which scroll events reach them,
// who owns a gesture and what a finished one does.
//
// Only precise scrolling counts (a pixel delta, or a touchpad); a mouse wheel never
// switches or opens. Where the platform gives no scroll phase (X11 mostly), a gesture
// begins after 150 ms without precise scrolling and ends after 150 ms of quiet.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include "core/foundation/timer_source.h"
#include "core/panel/panel_swipe.h"

class QWheelEvent;
class QWidget;

namespace quillmoor {

class QuillmoorStore;

// One scroll event as the swipe rules read it.
struct PanelScroll {
    bool precise = false;
    double dx = 0;
    double dy = 0;
    // The platform's phase; none when it gave none.
    std::optional<PanelSwipe::Phase> phase;
    QPoint windowPoint;

    static PanelScroll fromQt(const QWheelEvent& event, const QWidget& window);
};

class PanelSwipes : public QObject {
    Q_OBJECT

public:
    static constexpr int idleMs = 150;

    struct Hooks {
        // The panel window; its scroll events are the ones that count.
        std::function<QWidget*()> window;
        std::function<bool()> welcomeShowing;
        // Whether an input-method composition is in progress in the focus widget.
        std::function<bool()> composing;
        // Milliseconds on a steady clock, for the synthesised phases.
        std::function<qint64()> clock;
        // The idle wait that ends a gesture without phases; empty: coarse Qt timers.
        std::shared_ptr<TimerSource> timers;
    };

    PanelSwipes(QuillmoorStore& store, Hooks hooks, QObject* parent = nullptr);

    // A scroll event of the app: `inPanel` when it belongs to the panel window. True
    // swallows it.
    bool handleSwipe(const PanelScroll& scroll, bool inPanel);
    void navigateBySwipe(int step);
    // Whether a control under `windowPoint` owns horizontal swipes.
    bool swipeControlOwns(const QPoint& windowPoint) const;
    // The phase of an event: the platform's, else one made from the event's timing.
    PanelSwipe::Phase phase(const PanelScroll& scroll);

    const PanelSwipe& swipe() const { return m_swipe; }
    const DownSwipe& peekSwipe() const { return m_peekSwipe; }
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool moduleSwipeApplies() const;
    void idleEnded();

    QuillmoorStore& m_store;
    Hooks m_hooks;
    PanelSwipe m_swipe;
    DownSwipe m_peekSwipe;
    std::optional<qint64> m_lastPrecise;
    std::unique_ptr<TimerSource::Pending> m_idle;
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};

}  // namespace quillmoor
