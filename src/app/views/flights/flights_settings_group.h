#pragma once

// The "Flights setup" card of the Features page: the setup sentence (curtained), the
// three ways to have an area checked against the flight service's live coverage (the
// saved area, the Weather module's area, this computer's location), the automatic
// spoken callouts switch and what the setup does. Every action calls the Flights
// controller; the card keeps nothing itself.

#include <functional>
#include <optional>

#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_settings_group.h"
#include "core/weather/weather_place.h"

class QLabel;

namespace quillmoor {

class FlightsController;
class ModuleCenter;
class QuillmoorButton;
class QuillmoorSwitch;
class WeatherController;

class FlightsSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlightsSettingsGroup)

public:
    // `weatherArea` gives the Weather module's area, if any; `moduleOn` whether the
    // Flights module is turned on. Both are asked at each sync.
    FlightsSettingsGroup(FlightsController& flights, std::function<std::optional<WeatherPlace>()> weatherArea,
                         std::function<bool()> moduleOn, QWidget* parent = nullptr);
    // The card wired to the app's Flights and Weather controllers and module switches.
    static FlightsSettingsGroup* forModules(ModuleCenter& modules);

    static QString caption();

    QLabel* setupMessage() const { return m_message; }
    QWidget* curtainBar() const { return m_bar; }
    QWidget* areaRow() const { return m_areaRow; }
    QuillmoorButton* savedAreaButton() const { return m_saved; }
    QuillmoorButton* weatherAreaButton() const { return m_weather; }
    QuillmoorButton* locationButton() const { return m_location; }
    QuillmoorSwitch* calloutsSwitch() const { return m_callouts; }
    QLabel* captionText() const { return m_caption; }

    // Shows the controller's state, the Weather area and the module switch.
    void sync();

private:
    FlightsController& m_flights;
    std::function<std::optional<WeatherPlace>()> m_weatherArea;
    std::function<bool()> m_moduleOn;
    QLabel* m_message = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_areaRow = nullptr;
    QuillmoorButton* m_saved = nullptr;
    QuillmoorButton* m_weather = nullptr;
    QuillmoorButton* m_location = nullptr;
    QuillmoorSwitch* m_callouts = nullptr;
    QLabel* m_caption = nullptr;
    bool m_syncing = false;
    PaneCurtain m_curtain{this, CurtainPane::flights};
};

}  // namespace quillmoor
