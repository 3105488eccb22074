/*
 * Fills the module controllers with made-up content for self-checks that need populated panes.
 * prepareModules() is the main entry: it reads the clock once and hands that moment to most of the
 * fill functions, which place their samples a fixed distance before or after it. The flight
 * reading has to be in place before the modules are switched on, because it decides whether
 * Flights is among them. The year view keeps a fixed date of its own. The settings, calendar,
 * paste, flight board and shelf fixtures can also be called by themselves.
 */
#include "app/diagnostics/module_fixtures.h"

#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

#include "app/controllers/today/today_controller.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/shelf/shelf.h"
#include "core/clipboard/clipboard_history.h"
#include "core/focus/focus_history.h"
#include "core/focus/focus_timer.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace {

// Seconds in a plain 24-hour day, used to step back through the focus history.
constexpr double kModuleFixtureDay = 86'400;

double moduleFixtureNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// A sample owner's headphones; plainly sample text.
QString moduleFixtureHeadphones() {
    // Shared by the Bluetooth list and the audio devices, so both show the same headphones under
    // one name.
    return u"Nora’s AirPods Pro"_s;
}

// The fallback when no sample board can be had. Its status is not live, which keeps
// moduleFixtureEnableAll() from switching Flights on.
FlightsReading moduleFixtureStaleReading() {
    FlightsReading reading;
    reading.status = FlightsReading::Status::stale;
    return reading;
}

void moduleFixtureFlights(FlightsController& flights, double now) {
    const std::optional<FlightsPlace> place = FlightsPlace::make(53.4, -7.9, u"Sample area"_s, 5);
    // Starting from the fallback gives both failures the same reading: a place that make() refuses
    // and a board that cannot be read. Only DiagnosticFailure is caught below; other exceptions
    // pass through.
    FlightsReading reading = moduleFixtureStaleReading();
    try {
        if (place)
            reading = FlightsDiagnostics::fixture(now, u"abcdef"_s, 3).reading(*place, now);
    } catch (const DiagnosticFailure&) {
        // Falls back to the stale, empty reading; Flights then stays off.
    }
    // Judged at the moment it was made: a live reading lasts under a minute, and a check
    // on a busy machine runs longer than that.
    flights.setDiagnosticClock([now] { return now; });
    // Set after the clock, so the reading is already judged against the frozen moment when it
    // arrives.
    flights.setDiagnosticReading(reading, place);
}

void moduleFixtureEnableAll(ModuleCenter& modules) {
    FlightsController& flights = modules.flights();
    for (const QuillmoorModuleID module : kAllQuillmoorModules) {
        if (module == QuillmoorModuleID::flights) {
            // Asks the controller's own clock, which moduleFixtureFlights() has frozen at the
            // moment the board was made. The answer therefore does not depend on how long the
            // check has been running.
            const bool live = flights.place()
                              && flights.reading().current(flights.now()).status == FlightsReading::Status::live;
            // Skipping leaves Flights as it was; it does not switch it off.
            if (!live)
                continue;
        }
        modules.setEnabled(module, true);
        // Tested after each module: a selection that is not enabled moves to the inbox, while one
        // that is enabled is kept.
        if (!modules.settings().isEnabled(modules.selected()))
            modules.select(QuillmoorModuleID::inbox);
    }
}

void moduleFixtureFocus(FocusTimerController& focus, double now) {
    // The fresh install's settings (25/5/15 minutes, four sessions to the long break).
    FocusTimer timer{FocusConfiguration{}};
    // One timer value receives both modes. The pomodoro starts 540 s, or nine minutes, before now.
    // The countdown is set to 600 s before it starts 120 s before now, which leaves 480 s, or
    // eight minutes, on it.
    timer.start(FocusMode::pomodoro, now - 540);
    timer.setTimerDuration(600);
    timer.start(FocusMode::timer, now - 120);
    focus.setTimer(std::move(timer));

    FocusHistory history;
    // Minutes and days back, one session a day. Each lies an hour earlier than its whole-day step:
    // {50, 1} is recorded at now - 86'400 - 3600, which is 25 hours ago.
    const std::pair<qint64, double> sessions[] = {{25, 0}, {50, 1}, {75, 2}, {25, 3}, {100, 4}, {50, 5}};
    for (const auto& [minutes, daysAgo] : sessions)
        history.record(minutes, now - daysAgo * kModuleFixtureDay - 3600);
    focus.setHistory(std::move(history));
}

void moduleFixtureClipboard(ClipboardMonitor& clipboard, double now) {
    ClipboardHistory history;
    // Recorded oldest first, at 15, 10, 5 and 1 minutes before now. The texts are a colour, a
    // link, a piece of code and a sentence, so the pane has different kinds of content to show.
    history.record(u"#FFD540"_s, now - 900, u"Figma"_s);
    history.record(u"https://design.example.com/guidelines"_s, now - 600, u"Safari"_s);
    history.record(u"func ring() -> RingState {\n    .rest(.quiet)\n}"_s, now - 300, u"Xcode"_s);
    history.record(u"Ship the corvane redesign behind a flag, then measure."_s, now - 60, u"Notes"_s);
    // Pins whichever item stands last in the history's own order. The test is needed because
    // last() must not be called on an empty list.
    if (!history.items().isEmpty())
        history.togglePin(history.items().last().id());
    clipboard.setDiagnosticHistory(std::move(history));
}

void moduleFixtureDevices(BluetoothDevicesController& devices) {
    BluetoothAudioDevice airPods;
    airPods.name = moduleFixtureHeadphones();
    airPods.address = u"00:00:00:00:00:01"_s;
    airPods.connected = true;
    // Three unlike levels, with the right one low, so that a mix-up of left, right and case is
    // visible.
    airPods.left = 93;
    airPods.right = 18;
    airPods.caseLevel = 61;
    airPods.productID = u"0x2027"_s;
    airPods.minorType = u"Headphones"_s;

    // The counterpart to the first device: not marked connected and given no levels, so those
    // fields keep their defaults.
    BluetoothAudioDevice sony;
    sony.name = u"WH-1000XM5"_s;
    sony.address = u"00:00:00:00:00:02"_s;
    sony.minorType = u"Headset"_s;

    devices.setDevices({airPods, sony});
    devices.setUpdatedAt(QDateTime::currentDateTimeUtc());
}

void moduleFixtureAudio(AudioDeviceController& audio) {
    using Transport = AudioDevice::Transport;
    // The last two numbers are channel counts for input and output. A zero means the device does
    // not serve that direction: the speakers have no input and the microphone no output.
    const auto device = [](quint32 id, QString uid, QString name, Transport transport, int in, int out) {
        AudioDevice made;
        made.id = id;
        made.uid = std::move(uid);
        made.name = std::move(name);
        made.transport = transport;
        made.inputChannels = in;
        made.outputChannels = out;
        return made;
    };
    audio.setDevices({
        device(1, u"builtin-out"_s, u"MacBook Pro Speakers"_s, Transport::builtIn, 0, 2),
        device(2, u"builtin-in"_s, u"MacBook Pro Microphone"_s, Transport::builtIn, 1, 0),
        device(3, u"airpods"_s, moduleFixtureHeadphones(), Transport::bluetooth, 1, 2),
        device(4, u"display"_s, u"Studio Display Speakers"_s, Transport::display, 0, 2),
        device(5, u"zoom"_s, u"ZoomAudioDevice"_s, Transport::virtual_, 2, 2),
    });
    // These are ids from the list above: 3 is the headphones, 2 the built-in microphone.
    // Renumbering the list means changing them here too.
    audio.setDefaultOutput(3);
    audio.setDefaultInput(2);
    audio.setOutputVolumeValue(0.62F);
    audio.setInputMuted(false);
}

void moduleFixtureWeather(WeatherController& weather, double base) {
    WeatherForecast forecast;
    forecast.latitude = 53.35;
    forecast.longitude = -6.26;
    forecast.updatedAt = base - 900;
    for (int i = 0; i < 15; ++i) {
        WeatherHour hour;
        // The first hour starts 1200 s before base, so base lies 20 minutes into it. The last, i =
        // 14, starts 49'200 s after base, which is 13 hours 40 minutes ahead.
        hour.time = base + 3600.0 * i - 1200;
        // A smooth curve between 10 and 16 degrees: 13 at i = 0, about 16 at i = 3 and about 10 at
        // i = 9.
        hour.temperatureCelsius = 13 + 3 * std::sin(0.5 * i);
        hour.windSpeedMetresPerSecond = 4;
        if (i <= 1) {
            hour.symbolCode = u"partlycloudy_day"_s;
            // Rain falls only at i = 4 and 5. It begins 4 * 3600 - 1200 = 13'200 s after base, so
            // the forecast is dry for the next 3 hours 40 minutes.
            hour.precipitationMillimetres = 0;
        } else if (i == 4 || i == 5) {
            hour.symbolCode = u"lightrain"_s;
            hour.precipitationMillimetres = 0.8;
        } else {
            hour.symbolCode = u"cloudy"_s;
            hour.precipitationMillimetres = 0;
        }
        forecast.hours.append(hour);
    }
    weather.showForecast(forecast);
    // The same coordinates as the forecast above, so the place and the weather shown belong
    // together.
    weather.showPlace(WeatherPlace{53.35, -6.26, u"Dublin"_s, std::nullopt});
}

void moduleFixtureNotes(NotesController& notes, double now) {
    QuickNotes sample;
    sample.draft = u"Quillmoor launch\nPricing page copy\nAsk about a student discount"_s;
    QuickNote standup;
    standup.id = QUuid::createUuid();
    standup.text = u"Standup notes"_s;
    standup.createdAt = now - 7200;
    // Written two hours before now and sent 200 s later. It goes in as a sent note, separate from
    // the unsent three-line draft.
    sample.recordSent(standup, now - 7000);
    notes.setNotes(std::move(sample));
}

void moduleFixtureToday(ModuleCenter& modules, double now) {
    TodayPlan plan(now, modules.calendar());
    plan.add(u"Finish the pricing page"_s, now - 3600);
    plan.add(u"Reply to the accountant"_s, now - 3500);
    plan.add(u"Book the dentist"_s, now - 3400);
    // add() may refuse a task, and the code below takes the first and last by position. Without
    // all three the plan stays a bare list of whatever was added.
    if (plan.tasks().size() == 3) {
        // Kept as a copy, so it still names the task after the calls below have changed the plan.
        const QUuid first = plan.tasks().first().id;
        plan.setSteps({u"Draft the three tiers"_s, u"Write the FAQ"_s, u"Ask for a review"_s}, first);
        // One of three steps is ticked and, below, the last task is completed, so the plan holds a
        // task in progress, an untouched one and a finished one.
        if (!plan.tasks().first().steps.isEmpty())
            plan.toggleStep(plan.tasks().first().steps.first().id, first, now - 600);
        plan.toggle(plan.tasks().last().id, now - 300);
    }
    modules.today().setPlan(std::move(plan));
}

}  // namespace

namespace ModuleDiagnostics {

// Only the enabled modules vary between callers. The choices below are written out, so a check
// that uses them does not shift when one of those defaults changes.
QuillmoorModuleSettings checkModuleSettings(const QList<QuillmoorModuleID>& enabled) {
    QuillmoorModuleSettings settings(enabled);
    settings.showVolumeReading = true;
    settings.showBatteryReading = true;
    settings.showMusicSlot = false;
    settings.showMusicActivity = true;
    settings.hapticFeedback = true;
    settings.noticeLength = NoticeLengthScale::default_;
    settings.swipeNavigation = true;
    settings.setNewSessionAlerts(SessionAlertMode::interrupt);
    settings.quietAgentsDuringFocus = true;
    return settings;
}

void prepareModules(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    // Read once, so the samples placed relative to it keep their exact distances from one another.
    const double now = moduleFixtureNow();
    // The reading comes first: it decides below whether Flights may be switched on.
    moduleFixtureFlights(modules.flights(), now);
    moduleFixtureEnableAll(modules);
    moduleFixtureFocus(modules.focus(), now);
    moduleFixtureClipboard(modules.clipboard(), now);
    moduleFixtureDevices(modules.devices());
    moduleFixtureAudio(modules.audio());
    moduleFixtureWeather(modules.weather(), now);
    moduleFixtureNotes(modules.notes(), now);
    prepareCalendar(modules.calendarController(), now);
    moduleFixtureToday(modules, now);
    // Comes after the fills above, so a flash raised by one of them does not stay in the picture.
    modules.setFlash(std::nullopt);
    YearViewDiagnostics::prepare(modules);
    ShelfDiagnostics::prepare(modules.shelf(), now);
}

void prepareCalendar(CalendarController& controller, double base) {
    // Seen from base, there is a day-long entry around it, a standup that began 10 minutes ago and
    // has 5 left, a 45-minute review starting in 30 minutes and a half-hour appointment in 4
    // hours. That gives one current, one near and one distant event. The standup and the review
    // also carry meeting links.
    QList<CalendarEntry> entries{
        CalendarEntry(u"launch"_s, u"Launch week"_s, base - 36'000, base + 50'000, true, QString(), std::nullopt,
                      std::nullopt),
        CalendarEntry(u"standup"_s, u"Standup"_s, base - 600, base + 300, false, QString(), std::nullopt,
                      QUrl(u"https://meet.google.com/abc-defg-hij"_s)),
        CalendarEntry(u"review"_s, u"Design review"_s, base + 1800, base + 4500, false, QString(), u"Studio"_s,
                      QUrl(u"https://zoom.us/j/123456789"_s)),
        CalendarEntry(u"dentist"_s, u"Dentist"_s, base + 14'400, base + 16'200, false, QString(), u"Main Street"_s,
                      std::nullopt),
    };
    // Access that is already granted is not set again. It comes before the agenda, so the entries
    // arrive at a controller that may show them.
    if (controller.access() != CalendarController::Access::granted)
        controller.setAccess(CalendarController::Access::granted);
    controller.setAgenda(CalendarAgenda(std::move(entries)));
}

PendingPaste pasteConfirmationFixture() {
    // The right-to-left override hides inside the quotes, where a reader would not look.
    const QString text = u"cd ~/Projects/quillmoor\ngit pull --rebase\necho \"built \u202E\" && cargo build --release"_s;
    const ClipboardItem item(QUuid::createUuid(), text, moduleFixtureNow() - 30, false, u"Notes"_s);
    // Answers none when a paste needs no confirming. This text has three lines, a hidden direction
    // character and a terminal as its target; if it is still let through, the fixture throws
    // instead of handing out a confirmation with no reason.
    const std::optional<PasteRisk> risk = PasteRisk::assess(text, u"com.mitchellh.ghostty"_s, u"Ghostty"_s);
    if (!risk)
        fail(u"A three-line paste into Ghostty must need confirming."_s);
    return PendingPaste{item, *risk};
}

}  // namespace ModuleDiagnostics

namespace FlightsDiagnostics {

// Builds the board as JSON and sends it through the real decoder, so a change in the accepted
// format shows up here as a failure. `at` is in seconds, `hex` and `age` describe the single
// aircraft.
FlightsBoard fixture(double at, const QString& hex, double age) {
    QJsonObject board;
    board.insert("ok"_L1, true);
    board.insert("schemaVersion"_L1, 1);
    board.insert("kind"_L1, u"island-board"_s);
    // The board counts in milliseconds, `at` in seconds.
    board.insert("generatedAt"_L1, at * 1000.0);
    board.insert("status"_L1, u"live"_s);
    board.insert("stale"_L1, false);
    // The age of the board as a whole. It stays 3 whatever `age` is, since that parameter goes
    // only into the aircraft's row.
    board.insert("ageSec"_L1, 3);
    board.insert("relayedAgeSec"_L1, 3);
    board.insert("centre"_L1, QJsonObject{{u"lat"_s, 53.4}, {u"lon"_s, -7.9}});
    board.insert("radiusNm"_L1, 150);
    board.insert("total"_L1, 1);
    // Columns and row values are matched by position, eight of each: the fifth column is "age" and
    // the fifth value is `age`. Adding a column means adding its value at the same place in the
    // row.
    board.insert("cols"_L1, QJsonArray{u"hex"_s, u"lat"_s, u"lon"_s, u"gnd"_s, u"age"_s, u"cs"_s, u"typ"_s, u"alt"_s});
    // The aircraft is 0.01 degrees north of the board's centre, roughly a kilometre, so it is
    // close to the sample place that moduleFixtureFlights() uses.
    board.insert("rows"_L1, QJsonArray{QJsonArray{hex, 53.41, -7.9, 0, age, u"RYR123"_s, u"B738"_s, 12000}});
    // The type as a reader knows it: the curtain check looks for the maker's name.
    board.insert("typeNames"_L1, QJsonObject{{u"B738"_s, u"Boeing 737-800"_s}});
    auto decoded = FlightsBoard::decode(QJsonDocument(board).toJson(QJsonDocument::Compact), at);
    if (!decoded)
        ModuleDiagnostics::fail(u"The sample flight board could not be read."_s);
    return std::move(*decoded);
}

}  // namespace FlightsDiagnostics

namespace YearViewDiagnostics {

// A fixed noon instead of the real time, so the year view looks the same on whatever day the check
// runs.
double now() {
    const QDateTime noon(QDate(2026, 10, 8), QTime(12, 0), QTimeZone::utc());
    return double(noon.toSecsSinceEpoch());
}

// The same zone as now() above. With the machine's own zone, the fixed moment could fall on
// another date.
Calendar calendar() {
    return Calendar(QTimeZone::utc());
}

// The preferences go back to their defaults first, so settings left in the store do not affect the
// view.
void prepare(ModuleCenter& modules) {
    modules.setYearView(YearViewPreferences{});
    modules.diagnosticYearView = YearViewFixture{now(), calendar(), YearViewLens::year};
    // The fixture is a plain field: the pane learns of it with the year view's signal.
    Q_EMIT modules.yearViewChanged();
}

}  // namespace YearViewDiagnostics

namespace ShelfDiagnostics {

void prepare(ShelfController& controller, double now) {
    // These paths are only text; the function opens none of them, so the files need not exist.
    const QString home = u"/home/nora"_s;
    // Sets what the kinds have in common. Where the content is found is added afterwards: a path
    // for images, files and folders, a link for links, a stored name for text. The folder and the
    // link have no byte count.
    const auto item = [](ShelfItemKind kind, QString name, double addedAt, std::optional<qint64> bytes) {
        ShelfItem made;
        made.id = QUuid::createUuid();
        made.kind = kind;
        made.name = std::move(name);
        made.addedAt = addedAt;
        made.byteCount = bytes;
        return made;
    };
    ShelfItem image = item(ShelfItemKind::image, u"Notch hero.png"_s, now - 60, 2'480'000);
    image.path = home + u"/Desktop/Notch hero.png"_s;
    ShelfItem pdf = item(ShelfItemKind::file, u"Pricing v3.pdf"_s, now - 300, 418'000);
    pdf.path = home + u"/Documents/Pricing v3.pdf"_s;
    ShelfItem folder = item(ShelfItemKind::folder, u"Launch assets"_s, now - 900, std::nullopt);
    folder.path = home + u"/Projects/Launch assets"_s;
    ShelfItem link = item(ShelfItemKind::link, u"quillmoor.example.com/download"_s, now - 1200, std::nullopt);
    link.link = u"https://quillmoor.example.com/download"_s;
    ShelfItem text = item(ShelfItemKind::text, u"Release notes draft"_s, now - 1800, 1240);
    text.storedName = u"fixture/Release notes draft.txt"_s;
    ShelfItem disk = item(ShelfItemKind::file, u"Quillmoor-0.8.dmg"_s, now - 3600, 14'600'000);
    disk.path = home + u"/Downloads/Quillmoor-0.8.dmg"_s;
    ShelfItem sheet = item(ShelfItemKind::file, u"budget-2026.numbers"_s, now - 7200, 96'000);
    sheet.path = home + u"/Documents/budget-2026.numbers"_s;

    // Ordered newest first, from one minute to two hours before now.
    controller.setShelf(Shelf({image, pdf, folder, link, text, disk, sheet}));
    // The ids are created anew on each call, so the selection takes them from the items just
    // placed on the shelf.
    controller.setSelection({image.id, pdf.id});
    controller.setLoadedForDiagnostics();
    controller.setDropTarget(ShelfDropTarget::shelf);
}

}  // namespace ShelfDiagnostics
}  // namespace quillmoor
