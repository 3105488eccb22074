/*
 * Creates the card's widgets once, then has sync() rewrite their text, visibility and enabled
 * state from the controller and two callbacks. Clicks and switch changes go out to the controller;
 * its changed signal and the curtain lead back into sync(), as do the Weather and module signals
 * on a card made by forModules(). The m_syncing flag keeps the two directions apart, so that a
 * value written by sync() is not taken for a choice made by the user.
 */
#include "app/views/flights/flights_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/ui/curtain_views.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// Looks texts up under the fixed context "Quillmoor", not the class name. Without a matching
// translation Qt returns the English text.
QString flightsSettingsText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

}  // namespace

QString FlightsSettingsGroup::caption() {
    return flightsSettingsText("Off by default. Checks the full 5 km nearby radius against Vantorel’s fresh live "
                               "coverage before Flights can be enabled. Your saved area stays on this computer.");
}

FlightsSettingsGroup::FlightsSettingsGroup(FlightsController& flights,
                                           std::function<std::optional<WeatherPlace>()> weatherArea,
                                           std::function<bool()> moduleOn, QWidget* parent)
    //: Title of the Flights settings group.
    : QuillmoorSettingsGroup(flightsSettingsText("Flights setup"), new QWidget, parent),
      m_flights(flights),
      m_weatherArea(std::move(weatherArea)),
      m_moduleOn(std::move(moduleOn)) {
    // Either callback may be empty: sync() then hides the Weather button or disables the callouts
    // switch. The controller is kept by reference and has to outlive the card.
    setObjectName(u"settings.flights"_s);
    QWidget* body = content();
    auto* layout = contentColumn(10);
    m_curtain.addNotice(layout);

    m_message = plainLabel(QString(), QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::secondary(),
                           body);
    m_message->setObjectName(u"settings.flights.message"_s);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_bar = new CurtainBar(Curtain::placeholder(), body);
    m_bar->setObjectName(u"settings.flights.curtain"_s);
    layout->addWidget(m_bar, 0, Qt::AlignLeft);

    m_areaRow = new QWidget(body);
    m_areaRow->setObjectName(u"settings.flights.area"_s);
    auto* row = new QHBoxLayout(m_areaRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_saved = QuillmoorButton::action(flightsSettingsText("Check saved area"), false, false, m_areaRow);
    m_saved->setObjectName(u"settings.flights.saved"_s);
    // The place is read at the click, not captured here, so the check uses the area saved at that
    // moment.
    connect(m_saved, &QAbstractButton::clicked, this, [this] {
        if (const auto place = m_flights.place())
            m_flights.checkPlace(*place);
    });
    row->addWidget(m_saved, 0, Qt::AlignVCenter);
    m_weather = QuillmoorButton::action(flightsSettingsText("Use Weather area"), false, false, m_areaRow);
    m_weather->setObjectName(u"settings.flights.weather"_s);
    connect(m_weather, &QAbstractButton::clicked, this, [this] {
        // Asked again at the click, because the area may have gone since sync() last showed the
        // button.
        const auto area = m_weatherArea ? m_weatherArea() : std::nullopt;
        if (!area)
            return;
        // An area that is no valid Flights place does nothing.
        if (const auto place = FlightsPlace::make(area->latitude, area->longitude, area->label,
                                                  FlightsController::areaRadiusKm))
            m_flights.checkPlace(*place);
    });
    row->addWidget(m_weather, 0, Qt::AlignVCenter);
    m_location = QuillmoorButton::action(flightsSettingsText("Use this computer’s location"), false, false, m_areaRow);
    m_location->setObjectName(u"settings.flights.location"_s);
    connect(m_location, &QAbstractButton::clicked, this, [this] { m_flights.useCurrentLocation(); });
    row->addWidget(m_location, 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addWidget(m_areaRow);

    //: Flights settings switch.
    m_callouts = new QuillmoorSwitch(flightsSettingsText("Automatic spoken callouts"), false, body);
    m_callouts->setObjectName(u"settings.flights.callouts"_s);
    // setChecked() in sync() also emits toggled when the value differs; without the guard that
    // would be sent back as a new setting.
    connect(m_callouts, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_flights.setAutomatic(on);
    });
    layout->addWidget(m_callouts);

    m_caption = plainLabel(caption(), QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::secondary(),
                           body);
    m_caption->setObjectName(u"settings.flights.caption"_s);
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);

    // sync() uses the widget pointers unchecked, so these connections come after all of them are
    // created.
    connect(&m_flights, &FlightsController::changed, this, &FlightsSettingsGroup::sync);
    m_curtain.follow([this] { sync(); });
    sync();
}

// The lambdas hold the module center by reference, so it must outlive the card. The card has no
// parent yet; the caller has to give it one or delete it.
FlightsSettingsGroup* FlightsSettingsGroup::forModules(ModuleCenter& modules) {
    auto* group = new FlightsSettingsGroup(
        modules.flights(), [&modules] { return modules.weather().place(); },
        [&modules] { return modules.settings().isEnabled(QuillmoorModuleID::flights); });
    // The constructor does not follow the sources behind the callbacks, so they are connected
    // here.
    connect(&modules.weather(), &WeatherController::changed, group, &FlightsSettingsGroup::sync);
    connect(&modules, &ModuleCenter::settingsChanged, group, &FlightsSettingsGroup::sync);
    return group;
}

void FlightsSettingsGroup::sync() {
    // A signal raised by the writes below could call back in; the nested pass would clear the flag
    // too early.
    if (m_syncing)
        return;
    m_syncing = true;
    // Only the setup sentence is curtained; the controls stay.
    const bool hidden = m_curtain.hides();
    // The text is set even while curtained, so it is current when the curtain lifts.
    m_message->setText(m_flights.setupMessage());
    m_message->setVisible(!hidden);
    m_bar->setVisible(hidden);
    m_saved->setVisible(m_flights.place().has_value());
    m_weather->setVisible(m_weatherArea && m_weatherArea().has_value());
    // Disabling the row disables its three buttons, so no second request starts from here during a
    // check or location lookup.
    m_areaRow->setEnabled(!m_flights.checking() && !m_flights.location().isLocating());
    m_callouts->setChecked(m_flights.automatic());
    // With the module off the switch still shows the stored setting; it just cannot be changed.
    m_callouts->setEnabled(m_moduleOn && m_moduleOn());
    m_syncing = false;
}

}  // namespace quillmoor

#include "moc_flights_settings_group.cpp"
