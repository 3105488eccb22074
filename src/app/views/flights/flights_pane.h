#pragma once

// The Flights module's pane: the heading, the curtain's notice, then the nearby aircraft
// of the current reading (a count line and one link row per aircraft that has a page on
// the flight service) or a card that says why none are listed, the overhead question
// with its spoken form, and the altitude footnote. It keeps no state: every second and
// on each change of the controller it re-times the reading and shows what holds now.

#include <functional>
#include <memory>

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/flights/flights_reading.h"
#include "core/foundation/timer_source.h"

class QLabel;

namespace quillmoor {

class FlightsController;
class PaneHeader;
class QuillmoorButton;
class ScheduledPaneBody;

// Why no aircraft are listed, and the next step.
class FlightsEmptyState : public QWidget {
    Q_OBJECT

public:
    FlightsEmptyState(FlightsReading::Status status, const QString& detail, std::function<void()> check,
                      std::function<void()> setup, QWidget* parent = nullptr);

    static QString title(FlightsReading::Status status);
    static QString symbol(FlightsReading::Status status);
    static QString buttonTitle(FlightsReading::Status status);

    FlightsReading::Status status() const { return m_status; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QuillmoorButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FlightsReading::Status m_status;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QuillmoorButton* m_button = nullptr;
};

class FlightsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr double tickInterval = 1;  // seconds between re-timings

    // `onSettings` opens the Flights settings; `now` gives seconds since 1970 (the
    // controller's clock when empty). The re-timings wait on `timers`, precise Qt timers
    // when empty.
    explicit FlightsPane(FlightsController& flights, std::function<void()> onSettings = {},
                         std::function<double()> now = {}, QWidget* parent = nullptr,
                         std::shared_ptr<TimerSource> timers = {});

    PaneHeader* header() const { return m_header; }
    // What the body shows now; null while something else is on show.
    FlightsEmptyState* emptyState() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    const QList<QuillmoorButton*>& aircraftRows() const { return m_rows; }
    QWidget* curtainBar() const { return m_curtainBar; }
    QuillmoorButton* overheadButton() const { return m_overhead; }
    QuillmoorButton* speakButton() const { return m_speak; }
    bool curtained() const { return m_curtain.hides(); }

    // The reading shown at `at`: re-timed while the module runs, else a disabled one.
    FlightsReading shownReading(double at) const;
    // Shows what holds at `at` (seconds since 1970); rebuilt only when it differs.
    void refresh(double at);

private:
    void rebuild(const FlightsReading& reading, bool curtained);
    QWidget* buildAircraft(const FlightsReading& reading, QWidget* parent);

    FlightsController& m_flights;
    std::function<void()> m_onSettings;
    std::function<double()> m_now;
    PaneHeader* m_header = nullptr;
    ScheduledPaneBody* m_body = nullptr;
    FlightsEmptyState* m_empty = nullptr;
    QLabel* m_count = nullptr;
    QList<QuillmoorButton*> m_rows;
    QWidget* m_curtainBar = nullptr;
    QuillmoorButton* m_overhead = nullptr;
    QuillmoorButton* m_speak = nullptr;
    bool m_built = false;
    FlightsReading m_shown;
    bool m_shownCurtained = false;
    PaneCurtain m_curtain{this, CurtainPane::flights};
};

}  // namespace quillmoor
