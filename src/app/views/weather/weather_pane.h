#pragma once

// The Weather module's pane: the place and a status line in the header with the
// location and refresh buttons, the curtain's notice, then the forecast (current
// conditions, today's high and low, the 12-hour chart, the credit and the unit picker)
// or an empty state that says what is missing; a failed location request says why
// until the next one. It keeps no state: everything comes from
// the controller, redrawn on each change and once a minute.

#include <functional>
#include <memory>
#include <optional>

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"
#include "core/foundation/timer_source.h"


class QLabel;

namespace quillmoor {

class ModuleEmptyState;
class QuillmoorButton;
class QuillmoorSegmented;
class ScheduledPaneBody;
class WeatherController;
class WeatherForecastChart;

class WeatherPane : public QWidget {
    Q_OBJECT

public:
    static constexpr double tickInterval = 60;  // seconds between redraws

    // `now` gives seconds since 1970; the controller's clock when empty. The redraws wait
    // on `timers`, precise Qt timers when empty.
    explicit WeatherPane(WeatherController& weather, std::function<double()> now = {}, QWidget* parent = nullptr,
                         std::shared_ptr<TimerSource> timers = {});

    static QString title(const WeatherController& weather, bool curtained);
    static QString status(const WeatherController& weather, double now);
    // Why the last "Use this computer's location" found nothing, until the next try.
    static std::optional<QString> locationFailure(const WeatherController& weather);

    PaneHeader* header() const { return m_header; }
    QuillmoorButton* locationButton() const { return m_locationButton; }
    QuillmoorButton* refreshButton() const { return m_refreshButton; }
    // What the body shows now; each is null while the other part is on show.
    ModuleEmptyState* placeholder() const { return m_placeholder; }
    WeatherForecastChart* chart() const { return m_chart; }
    QuillmoorSegmented* unitPicker() const { return m_unitPicker; }
    // The location's failure above the body while a place is kept; null otherwise.
    QLabel* locationNotice() const { return m_locationNotice; }

    // Rebuilds everything for `at` (seconds since 1970).
    void refresh(double at);

private:
    QWidget* buildForecast(double at);
    QWidget* buildCurrentConditions(double at);
    QWidget* buildFooter();
    ModuleEmptyState* buildPlaceholder();

    WeatherController& m_weather;
    std::function<double()> m_now;
    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_locationButton = nullptr;
    QuillmoorButton* m_refreshButton = nullptr;
    ScheduledPaneBody* m_body = nullptr;
    ModuleEmptyState* m_placeholder = nullptr;
    WeatherForecastChart* m_chart = nullptr;
    QuillmoorSegmented* m_unitPicker = nullptr;
    QLabel* m_locationNotice = nullptr;
    PaneCurtain m_curtain{this, CurtainPane::weather};
};

}  // namespace quillmoor
