/*
 * Pins the sample content that the diagnostics fixtures load into a store, down to names, counts
 * and times. Tests that need a store build their own, run a prepare function on it and read the
 * result back through the module controllers. Where a fixture reads the clock itself, times are
 * compared with a few seconds of slack; where the caller passes the moment, offsets are measured
 * from it. Some tests prepare twice, because a repeated call has to give the sample state again
 * and not add to it.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "support/diagnostic_failure_of.h"
#include "app/controllers/today/today_controller.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace fixtures_module_fixtures_test {
namespace {

using quillmoor::testing::failureOf;

using namespace Qt::StringLiterals;
using quillmoor::FocusMode;
using quillmoor::QuillmoorModuleID;
namespace Diagnostics = quillmoor::ModuleDiagnostics;

namespace {

// Unix time in seconds with a millisecond fraction, the unit the controllers' time stamps are
// compared in.
double wallNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

class FixturesModuleFixturesTest : public ::testing::Test {
protected:
    // Constructed before each test body and destroyed after it, so a store local to the test is
    // gone before its home is.
    quillmoor::testing::TempHome home;
};

}  // namespace

// Flights is the one module whose switch depends on its content: it must be on exactly when its
// reading is live. Focus is selected beforehand so that the selection has a known start.
TEST_F(FixturesModuleFixturesTest, EveryModuleIsOnAndFlightsFollowsItsLiveReading) {
    quillmoor::QuillmoorStore store(true);
    quillmoor::ModuleCenter& modules = store.modules();
    modules.select(QuillmoorModuleID::focus);
    Diagnostics::prepareModules(store);

    const quillmoor::FlightsController& flights = modules.flights();
    ASSERT_TRUE(flights.place());
    EXPECT_EQ(flights.place()->label, u"Sample area"_s);
    const bool live =
        flights.reading().current(flights.now()).status == quillmoor::FlightsReading::Status::live;
    // Checked by itself because the loop below would also accept a reading that is not live
    // together with Flights switched off.
    EXPECT_TRUE(live);
    EXPECT_EQ(flights.reading().aircraft.size(), 1);
    for (const QuillmoorModuleID module : quillmoor::kAllQuillmoorModules)
        EXPECT_EQ(modules.settings().isEnabled(module), module != QuillmoorModuleID::flights || live)
            << qPrintable(quillmoor::toRaw(module));
    // Whatever ends up selected after the switches change must be an enabled module; the test does
    // not demand that it is still Focus.
    EXPECT_TRUE(modules.settings().isEnabled(modules.selected()));
    EXPECT_FALSE(modules.flash());
}

// One pass over the content of the modules. ASSERT guards each size or optional that is indexed or
// dereferenced afterwards, so a missing sample ends the test there instead of reading out of
// range.
TEST_F(FixturesModuleFixturesTest, ModulesHoldTheSampleContent) {
    quillmoor::QuillmoorStore store(true);
    quillmoor::ModuleCenter& modules = store.modules();
    // Taken before the fixture runs, as the reference for the session history; the timers are
    // measured from a second reading taken afterwards. Both comparisons allow five seconds for the
    // preparation itself.
    const double before = wallNow();
    Diagnostics::prepareModules(store);

    // Focus: a pomodoro nine minutes in, a ten-minute timer two minutes in, six sessions.
    const quillmoor::FocusTimer& timer = modules.focus().timer();
    const double at = wallNow();
    EXPECT_TRUE(timer.isRunning(FocusMode::pomodoro));
    EXPECT_TRUE(timer.isRunning(FocusMode::timer));
    // Nine minutes into the phase with 16 left, 960 seconds, makes a 25-minute pomodoro.
    EXPECT_NEAR(timer.remaining(FocusMode::pomodoro, at), 16 * 60, 5);
    // The timer's full length is 600 seconds; two minutes in, 480 remain.
    EXPECT_NEAR(timer.remaining(FocusMode::timer, at), 8 * 60, 5);
    EXPECT_EQ(timer.timerDuration(), 600);
    const auto& sessions = modules.focus().history().sessions();
    ASSERT_EQ(sessions.size(), 6);
    // The latest end is found by scanning, so the check does not depend on the order in which the
    // history keeps its sessions.
    double newest = 0;
    qint64 minutes = 0;
    for (const auto& session : sessions) {
        newest = std::max(newest, session.endedAt);
        minutes += session.minutes;
    }
    // The most recent session ended one hour before the fixture ran.
    EXPECT_NEAR(newest, before - 3600, 5);
    EXPECT_EQ(minutes, 325);

    // Clipboard: four items newest first, the oldest pinned.
    EXPECT_EQ(modules.clipboard().history().items().size(), 4);
    // The pinned item is not among the recent ones: four items in all split into these three and
    // the one pinned below. An item without a source app would add an empty string and fail the
    // comparison.
    QStringList recent;
    for (const quillmoor::ClipboardItem& item : modules.clipboard().history().recent())
        recent << item.sourceApp().value_or(QString());
    EXPECT_EQ(recent, (QStringList{u"Notes"_s, u"Xcode"_s, u"Safari"_s}));
    const QList<quillmoor::ClipboardItem> pinned = modules.clipboard().history().pinned();
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned.first().text(), u"#FFD540"_s);

    // Devices and audio: the headphones are the default output at 62 %, microphone on.
    const auto& devices = modules.devices().devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_TRUE(devices.at(0).connected);
    EXPECT_EQ(devices.at(0).left, 93);
    EXPECT_EQ(devices.at(1).name, u"WH-1000XM5"_s);
    const quillmoor::AudioDeviceController& audio = modules.audio();
    EXPECT_EQ(audio.devices().size(), 5);
    ASSERT_TRUE(audio.currentOutput());
    // The audio sample and the devices sample have to agree: the current output carries the name
    // of the first, connected device.
    EXPECT_EQ(audio.currentOutput()->name, devices.at(0).name);
    EXPECT_EQ(audio.currentOutput()->transport, quillmoor::AudioDevice::Transport::bluetooth);
    ASSERT_TRUE(audio.outputVolume());
    // The volume is a float, so it is compared as one; 0.62 as a double is a slightly different
    // number.
    EXPECT_FLOAT_EQ(*audio.outputVolume(), 0.62F);
    EXPECT_FALSE(audio.inputMuted());
    EXPECT_EQ(audio.defaultInput(), 2U);

    // Weather: fifteen hours, dry then light rain, 10 to 16 °C.
    const auto& forecast = modules.weather().forecast();
    ASSERT_TRUE(forecast);
    ASSERT_EQ(forecast->hours.size(), 15);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const quillmoor::WeatherHour& hour = forecast->hours.at(i);
        EXPECT_GE(hour.temperatureCelsius, 10);
        EXPECT_LE(hour.temperatureCelsius, 16);
        // Hours count from zero, so rain falls in the fifth and sixth hours only.
        const bool rain = i == 4 || i == 5;
        EXPECT_EQ(hour.precipitationMillimetres, rain ? 0.8 : 0.0);
        // Hours 0 and 1 are partly cloudy, 4 and 5 have light rain, and 2, 3 and 6 to 14 are
        // cloudy.
        EXPECT_EQ(hour.symbolCode, i < 2 ? u"partlycloudy_day"_s : rain ? u"lightrain"_s : u"cloudy"_s);
    }
    ASSERT_TRUE(modules.weather().place());
    EXPECT_EQ(modules.weather().place()->label, u"Dublin"_s);

    // Notes, calendar and today.
    EXPECT_EQ(modules.notes().draft(), u"Quillmoor launch\nPricing page copy\nAsk about a student discount"_s);
    ASSERT_EQ(modules.notes().notes().sent.size(), 1);
    EXPECT_EQ(modules.notes().notes().sent.first().text, u"Standup notes"_s);
    EXPECT_EQ(modules.calendarController().agenda().entries().size(), 4);
    const quillmoor::TodayPlan& plan = modules.today().plan();
    ASSERT_EQ(plan.tasks().size(), 3);
    ASSERT_EQ(plan.tasks().first().steps.size(), 3);
    EXPECT_TRUE(plan.tasks().first().steps.at(0).done);
    EXPECT_FALSE(plan.tasks().first().steps.at(1).done);
    // One finished step out of three does not finish the task, so the sample shows a task in
    // progress beside the last one, which is done.
    EXPECT_FALSE(plan.tasks().first().isDone());
    EXPECT_TRUE(plan.tasks().last().isDone());

    // The year view and the shelf.
    ASSERT_TRUE(modules.diagnosticYearView);
    EXPECT_EQ(modules.diagnosticYearView->lens, quillmoor::YearViewLens::year);
    EXPECT_FALSE(modules.yearView().life);
    EXPECT_EQ(modules.shelf().shelf().count(), 7);
}

// Disturbs four modules after a first preparation, then expects the second to bring the sample
// back. Emptying the clipboard and the shelf first means that their counts can only come from the
// second call.
TEST_F(FixturesModuleFixturesTest, ASecondCallRestoresTheSampleState) {
    quillmoor::QuillmoorStore store(true);
    quillmoor::ModuleCenter& modules = store.modules();
    Diagnostics::prepareModules(store);
    modules.setEnabled(QuillmoorModuleID::weather, false);
    modules.focus().reset();
    modules.clipboard().setDiagnosticHistory({});
    modules.shelf().setShelf({});

    Diagnostics::prepareModules(store);
    EXPECT_TRUE(modules.settings().isEnabled(QuillmoorModuleID::weather));
    EXPECT_TRUE(modules.focus().timer().isRunning(FocusMode::pomodoro));
    EXPECT_EQ(modules.clipboard().history().items().size(), 4);
    EXPECT_EQ(modules.shelf().shelf().count(), 7);
    // Six after two calls, not twelve: the sample sessions do not pile up.
    EXPECT_EQ(modules.focus().history().sessions().size(), 6);
}

// The fixture places its entries relative to the moment it is given, so a fixed base lets the
// offsets be compared exactly.
TEST_F(FixturesModuleFixturesTest, TheCalendarAgendaSurroundsItsBase) {
    quillmoor::QuillmoorStore store(true);
    quillmoor::CalendarController& calendar = store.modules().calendarController();
    // Starts from denied, so the granted access expected below must have been set by the fixture.
    calendar.setAccess(quillmoor::CalendarController::Access::denied);
    const double base = 1'800'000'000;
    Diagnostics::prepareCalendar(calendar, base);
    EXPECT_EQ(calendar.access(), quillmoor::CalendarController::Access::granted);

    QStringList ongoing;
    for (const quillmoor::CalendarEntry& entry : calendar.agenda().entries())
        if (!entry.isAllDay() && entry.isOngoing(base))
            ongoing << entry.title();
    // Standup is the only timed entry under way at the base; all-day entries are filtered out
    // above, since they would say nothing about the time of day.
    EXPECT_EQ(ongoing, QStringList{u"Standup"_s});
    const QList<quillmoor::CalendarEntry> later = calendar.agenda().remaining(base);
    QStringList withLinks;
    for (const quillmoor::CalendarEntry& entry : calendar.agenda().entries()) {
        if (entry.joinLink())
            withLinks << entry.title() + u" "_s + entry.joinLink()->host();
        if (entry.id() == u"review"_s) {
            // Half an hour after the base.
            EXPECT_EQ(entry.start() - base, 1800);
        }
        if (entry.id() == u"dentist"_s) {
            // Four hours after the base.
            EXPECT_EQ(entry.start() - base, 14'400);
        }
        if (entry.id() == u"launch"_s) {
            EXPECT_TRUE(entry.isAllDay());
        }
    }
    // Exactly two entries carry a join link, on different hosts, listed in agenda order.
    EXPECT_EQ(withLinks, (QStringList{u"Standup meet.google.com"_s, u"Design review zoom.us"_s}));
}

// Built twice only to compare the ids at the end; the other checks read the first paste.
TEST_F(FixturesModuleFixturesTest, ThePasteFixtureIsARiskyThreeLinePasteWithAHiddenCharacter) {
    const quillmoor::PendingPaste first = Diagnostics::pasteConfirmationFixture();
    const quillmoor::PendingPaste second = Diagnostics::pasteConfirmationFixture();
    EXPECT_EQ(first.risk.lineCount, 3);
    EXPECT_TRUE(first.risk.hasHiddenCharacters);
    EXPECT_EQ(first.risk.appName, u"Ghostty"_s);
    // U+202E is the right-to-left override, which has no glyph of its own but reverses how the
    // text after it is displayed.
    EXPECT_TRUE(first.item.text().contains(QChar(0x202E)));
    // Without a final line feed, the count of three stands for three lines of text and not two
    // plus an empty one.
    EXPECT_FALSE(first.item.text().endsWith(u'\n'));
    EXPECT_EQ(first.item.sourceApp(), u"Notes"_s);
    EXPECT_FALSE(first.item.pinned());
    EXPECT_NEAR(first.item.copiedAt(), wallNow() - 30, 5);
    EXPECT_NE(first.item.id(), second.item.id());
}

TEST_F(FixturesModuleFixturesTest, TheFlightBoardIsLiveAroundItsCentreAndEmptyFarAway) {
    const double at = 1'800'000'000;
    // The last argument is the age of the observation in seconds: 3 puts observedAt at
    // 1,799,999,997, while the board itself is still generated at the given moment.
    const quillmoor::FlightsBoard board = quillmoor::FlightsDiagnostics::fixture(at, u"abcdef"_s, 3);
    EXPECT_TRUE(board.live());
    EXPECT_EQ(board.generatedAt(), at);
    ASSERT_EQ(board.observations().size(), 1);
    EXPECT_EQ(board.observations().first().hex, u"abcdef"_s);
    EXPECT_FALSE(board.observations().first().onGround);
    EXPECT_NEAR(board.observations().first().observedAt, at - 3, 0.001);
    EXPECT_EQ(board.observations().first().identity, u"RYR123"_s);
    EXPECT_EQ(board.observations().first().type, u"Boeing 737-800"_s);

    const auto home = quillmoor::FlightsPlace::make(53.4, -7.9, u"Home"_s, 5);
    const auto away = quillmoor::FlightsPlace::make(40, -74, u"Away"_s, 5);
    ASSERT_TRUE(home && away);
    const quillmoor::FlightsReading near = board.reading(*home, at);
    EXPECT_EQ(near.status, quillmoor::FlightsReading::Status::live);
    EXPECT_EQ(near.aircraft.size(), 1);
    // The same live board reads as unavailable for a place it does not cover, which differs from a
    // live reading with no aircraft.
    EXPECT_EQ(board.reading(*away, at).status, quillmoor::FlightsReading::Status::unavailable);

    // With an age of zero the observation falls on the moment itself.
    EXPECT_EQ(quillmoor::FlightsDiagnostics::fixture(at, u"abcdef"_s, 0).observations().first().observedAt, at);
}

TEST_F(FixturesModuleFixturesTest, TheShelfFixtureReplacesItemsAndSelectsTheFirstTwo) {
    quillmoor::QuillmoorStore store(true);
    quillmoor::ShelfController& shelf = store.modules().shelf();
    const double now = 1'800'000'000;
    quillmoor::ShelfDiagnostics::prepare(shelf, now);
    const QList<quillmoor::ShelfItem> first = shelf.shelf().items;
    ASSERT_EQ(first.size(), 7);
    // Seconds before now, in shelf order: the newest item comes first, one minute old, and the
    // last is two hours old.
    const QList<double> ages{60, 300, 900, 1200, 1800, 3600, 7200};
    for (qsizetype i = 0; i < 7; ++i)
        EXPECT_EQ(now - first.at(i).addedAt, ages.at(i)) << i;
    // Compared as sets, so the order of selection does not matter.
    EXPECT_EQ(shelf.selection(), (QSet<QUuid>{first.at(0).id, first.at(1).id}));
    EXPECT_TRUE(shelf.loaded());
    EXPECT_EQ(shelf.dropTarget(), quillmoor::ShelfDropTarget::shelf);
    EXPECT_EQ(first.at(3).link, u"https://quillmoor.example.com/download"_s);
    EXPECT_EQ(first.at(4).storedName, u"fixture/Release notes draft.txt"_s);

    // A second run must replace the items: still seven, not fourteen. The ids are new, so the
    // selection has to move to the new first two; one kept from the first run would match nothing
    // on the shelf.
    quillmoor::ShelfDiagnostics::prepare(shelf, now);
    const QList<quillmoor::ShelfItem> second = shelf.shelf().items;
    ASSERT_EQ(second.size(), 7);
    EXPECT_NE(second.at(0).id, first.at(0).id);
    EXPECT_EQ(shelf.selection(), (QSet<QUuid>{second.at(0).id, second.at(1).id}));
}

TEST_F(FixturesModuleFixturesTest, TheYearViewFixtureFreezesTheMomentInUtc) {
    EXPECT_EQ(quillmoor::YearViewDiagnostics::now(), 1'791'460'800.0);  // 2026-10-08 12:00 UTC
    quillmoor::QuillmoorStore store(true);
    quillmoor::YearViewDiagnostics::prepare(store.modules());
    ASSERT_TRUE(store.modules().diagnosticYearView);
    // The view holds this fixed moment instead of the clock's, so it comes out the same on
    // whatever day it is drawn.
    EXPECT_EQ(store.modules().diagnosticYearView->now, quillmoor::YearViewDiagnostics::now());
    EXPECT_FALSE(store.modules().yearView().life);
}

}  // namespace
}  // namespace fixtures_module_fixtures_test
