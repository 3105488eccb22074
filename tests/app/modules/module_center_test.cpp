#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/devices/mac_battery_monitor.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/platform/color_picking.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "fake_item_providers.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using ID = QuillmoorModuleID;

class ModuleCenterTest : public ::testing::Test {
protected:
    // Local time is UTC+1 all year, so the hour rules read plainly.
    const Calendar m_calendar{QTimeZone(3600)};
    double m_now = local(2026, 12, 14, 10, 0);
    Preferences m_defaults = Preferences::inMemory();
    // The flash's waits; they end only when a test moves them on with `m_now`.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>();
    std::vector<ModuleNotice> m_notices;

    double local(int year, int month, int day, int hour, int minute) const {
        return double(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(3600)).toSecsSinceEpoch());
    }

    std::unique_ptr<ModuleCenter> make(bool withNotices = true) {
        auto center =
            std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [this] { return m_now; }, m_calendar, m_timers);
        if (withNotices)
            center->onNotice = [this](const ModuleNotice& notice) { m_notices.push_back(notice); };
        return center;
    }

    void enable(ModuleCenter& center, std::initializer_list<ID> ids) {
        QuillmoorModuleSettings settings = center.settings();
        for (ID id : ids)
            settings.set(id, true);
        center.setSettings(settings);
    }

    testing::TempHome m_home;
};

// ---------------------------------------------------------------- lifecycle

TEST_F(ModuleCenterTest, NothingRunsUntilStartAndEverythingStopsAfter) {
    auto center = make();
    center->focus().startPomodoro();  // so the focus deadline has a wait to arm
    center->focus().stop();
    enable(*center, {ID::weather, ID::calendar, ID::clipboard, ID::shelf, ID::today});
    EXPECT_FALSE(center->running());
    EXPECT_FALSE(center->weather().running());
    EXPECT_FALSE(center->today().nudgesRunning());

    center->start();
    EXPECT_TRUE(center->running());
    EXPECT_TRUE(center->watchdogRunning());
    EXPECT_TRUE(center->weather().running());
    EXPECT_TRUE(center->calendarController().running());
    EXPECT_TRUE(center->clipboard().running());
    EXPECT_TRUE(center->shelf().running());
    EXPECT_TRUE(center->today().nudgesRunning());
    EXPECT_TRUE(center->battery().running());
    EXPECT_TRUE(center->audio().running());
    EXPECT_TRUE(center->focus().boundaryArmed());

    center->stop();
    EXPECT_FALSE(center->running());
    EXPECT_FALSE(center->watchdogRunning());
    EXPECT_FALSE(center->weather().running());
    EXPECT_FALSE(center->calendarController().running());
    EXPECT_FALSE(center->clipboard().running());
    EXPECT_FALSE(center->shelf().running());
    EXPECT_FALSE(center->today().nudgesRunning());
    EXPECT_FALSE(center->battery().running());
    EXPECT_FALSE(center->audio().running());
    EXPECT_FALSE(center->focus().boundaryArmed());
    EXPECT_FALSE(center->downloads().watching());
    EXPECT_FALSE(center->flights().enabled());

    // It can start again.
    center->start();
    EXPECT_TRUE(center->weather().running());
}

TEST_F(ModuleCenterTest, ApplyTable) {
    auto center = make();
    enable(*center, {ID::audio, ID::devices});
    center->start();
    ASSERT_TRUE(center->audio().running());

    // Audio off with Devices on keeps the audio devices.
    QuillmoorModuleSettings settings = center->settings();
    settings.set(ID::audio, false);
    center->setSettings(settings);
    EXPECT_TRUE(center->audio().running());
    settings.set(ID::devices, false);
    center->setSettings(settings);
    EXPECT_FALSE(center->audio().running());

    // Devices before its pane was ever seen: no arming.
    settings.set(ID::devices, true);
    center->setSettings(settings);
    EXPECT_FALSE(center->devices().running);
    EXPECT_FALSE(m_defaults.contains(u"airPodsOpened"_s));
    center->panelVisibilityChanged(true);
    center->select(ID::devices);
    EXPECT_EQ(m_defaults.boolean(u"airPodsOpened"_s), true);
    EXPECT_TRUE(center->devices().running);
    EXPECT_TRUE(center->devices().visible());

    // From then on every start arms it.
    center->stop();
    EXPECT_FALSE(center->devices().running);
    center->panelVisibilityChanged(false);
    center->start();
    EXPECT_TRUE(center->devices().running);
    EXPECT_FALSE(center->devices().visible());
}

TEST_F(ModuleCenterTest, TheBatteryReadingAloneStopsTheBatteryAndReorderingReapplies) {
    auto center = make();
    enable(*center, {ID::weather});
    center->start();
    ASSERT_TRUE(center->battery().running());

    QuillmoorModuleSettings settings = center->settings();
    settings.showBatteryReading = false;
    center->setSettings(settings);
    EXPECT_FALSE(center->battery().running());
    EXPECT_TRUE(center->weather().running());

    // A new order of the same modules re-applies: a controller stopped behind the
    // center's back is started again.
    center->weather().stop();
    settings.moveNavigation(ID::weather, -2);
    center->setSettings(settings);
    EXPECT_TRUE(center->weather().running());

    // Other fields only store.
    center->weather().stop();
    settings.showVolumeReading = !settings.showVolumeReading;
    center->setSettings(settings);
    EXPECT_FALSE(center->weather().running());
}

TEST_F(ModuleCenterTest, AnUnreadableStoredSettingRunsTheDefaultsAndStaysUntilAChange) {
    const QByteArray stored = R"({"enabled":"inbox"})";
    m_defaults.setData("modules", stored);
    auto center = make();
    for (ID id : {ID::inbox, ID::focus, ID::audio, ID::shelf})
        EXPECT_TRUE(center->settings().isEnabled(id)) << int(id);
    center->start();
    EXPECT_TRUE(center->audio().running());
    EXPECT_TRUE(center->shelf().running());
    EXPECT_EQ(m_defaults.data(u"modules"_s), stored);

    center->setEnabled(ID::notes, !center->settings().isEnabled(ID::notes));
    EXPECT_NE(m_defaults.data(u"modules"_s), stored);
    EXPECT_TRUE(json::decode<QuillmoorModuleSettings>(*m_defaults.data(u"modules"_s), json::KeyStyle::Exact));
}

TEST_F(ModuleCenterTest, CapturePrivacyStoresAndCallsBackOnEveryAssignment) {
    m_defaults.setValue("hiddenFromCapture", u"yes"_s);  // not a Bool: true
    auto center = make();
    EXPECT_TRUE(center->hiddenFromCapture());
    int calls = 0;
    center->onCapturePrivacyChange = [&] { ++calls; };
    center->setHiddenFromCapture(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_defaults.boolean(u"hiddenFromCapture"_s), true);
    center->setHiddenFromCapture(false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(make()->hiddenFromCapture(), false);
}

TEST_F(ModuleCenterTest, ClosingThePanelEndsEditingStopsTheMirrorAndTellsThePlanner) {
    auto center = make();
    center->start();
    const PasteTarget editor{0x400002, u"gedit"_s, u"org.gnome.gedit"_s, u"Text Editor"_s};
    center->frontmostApplication = [editor] { return std::optional(editor); };
    center->panelVisibilityChanged(true);
    EXPECT_EQ(center->clipboard().pasteTarget, editor);
    center->prompter().setEditing(true);
    center->mirror().setState(CameraMirror::State::on);
    center->clipboard().setPendingPaste(
        PendingPaste{ClipboardItem(QUuid::createUuid(), u"a\nb"_s, 1, false, std::nullopt), PasteRisk{2, false, u"xterm"_s}});
    center->panelVisibilityChanged(false);
    EXPECT_FALSE(center->prompter().editing());
    EXPECT_EQ(center->mirror().state(), CameraMirror::State::off);
    EXPECT_EQ(center->dayPlanner().panelCloses(), 1);
    EXPECT_FALSE(center->clipboard().pendingPaste().has_value());
    // The opening marked the week, though last week held nothing to say.
    EXPECT_TRUE(m_defaults.data(u"weeklySummaryGate"_s).has_value());
    EXPECT_FALSE(center->weekly().line().has_value());
}

TEST_F(ModuleCenterTest, AStoppedCenterWritesItsPendingSavesOnce) {
    auto center = make();
    center->start();
    Teleprompter prompter = center->prompter().teleprompter();
    prompter.setScript(u"Hello there"_s);
    center->prompter().setTeleprompter(prompter);
    center->notes().setDraft(u"a note"_s);
    EXPECT_TRUE(center->prompter().savePending());
    center->stop();
    EXPECT_FALSE(center->prompter().savePending());
    EXPECT_FALSE(center->notes().draftSavePending());
    EXPECT_EQ(m_defaults.data(u"quickNotes"_s), QByteArray(R"({"draft":"a note","sent":[]})"));
    ASSERT_TRUE(m_defaults.data(u"teleprompter"_s));
    m_defaults.remove(u"teleprompter"_s);
    center->start();
    m_timers->advance(5);
    EXPECT_FALSE(m_defaults.contains(u"teleprompter"_s));
}

// ---------------------------------------------------------------- selection and flash

TEST_F(ModuleCenterTest, Selection) {
    auto center = make();
    enable(*center, {ID::prompter, ID::notes, ID::flights});
    center->start();

    // Leaving the teleprompter stops it and the mirror; coming back does not restart.
    center->select(ID::prompter);
    center->prompter().start();
    center->mirror().setState(CameraMirror::State::on);
    ASSERT_TRUE(center->prompter().playing());
    center->select(ID::notes);
    EXPECT_FALSE(center->prompter().playing());
    EXPECT_EQ(center->mirror().state(), CameraMirror::State::off);
    center->select(ID::prompter);
    EXPECT_FALSE(center->prompter().playing());

    // Disabling another module keeps the selection; disabling the selected one falls back.
    center->setEnabled(ID::notes, false);
    EXPECT_EQ(center->selected(), ID::prompter);
    center->setEnabled(ID::prompter, false);
    EXPECT_EQ(center->selected(), ID::inbox);

    // A disabled module cannot be selected, but can be discovered.
    center->select(ID::notes);
    EXPECT_EQ(center->selected(), ID::inbox);
    center->discover(ID::notes);
    EXPECT_EQ(center->selected(), ID::notes);

    // Flights stays off while its controller refuses.
    center->setEnabled(ID::flights, false);
    center->setEnabled(ID::flights, true);
    EXPECT_FALSE(center->settings().isEnabled(ID::flights));
    FlightsReading live;
    live.status = FlightsReading::Status::live;
    live.validUntil = double(QDateTime::currentSecsSinceEpoch()) + 3600;
    center->flights().setDiagnosticReading(live, FlightsPlace::make(53.35, -6.26, QStringLiteral("Home"), 5));
    center->setEnabled(ID::flights, true);
    EXPECT_TRUE(center->settings().isEnabled(ID::flights));
    EXPECT_TRUE(center->flights().enabled());
}

TEST_F(ModuleCenterTest, ANewerFlashOutlivesTheOlderTimer) {
    auto center = make();
    center->showFlash(RingState::level(0.2, RingTone::volume), 0.05);
    center->showFlash(RingState::level(0.8, RingTone::battery), 0.4);
    const auto pass = [&](double seconds) {
        m_now += seconds;
        m_timers->advance(seconds);
    };
    pass(0.15);
    ASSERT_TRUE(center->flash().has_value());
    EXPECT_EQ(center->flash()->state, RingState::level(0.8, RingTone::battery));
    pass(0.3);
    EXPECT_FALSE(center->flash().has_value());
}

TEST_F(ModuleCenterTest, VolumeAndHeadphoneFlashes) {
    auto center = make();
    center->audio().onOutputLevelChange(0.5f, false);
    EXPECT_EQ(center->flash()->state, RingState::level(0.5, RingTone::volume));
    center->audio().onOutputLevelChange(0.5f, true);
    EXPECT_EQ(center->flash()->state, RingState::level(0, RingTone::muted));
    EXPECT_EQ(center->flash()->until, m_now + 1.4);
}

TEST_F(ModuleCenterTest, HeadphonesFlashTheirLowestBudAndRaiseANotice) {
    const struct {
        std::optional<int> left;
        std::optional<int> right;
        std::optional<RingState> flash;
    } cases[] = {
        {20, 60, RingState::level(0.20, RingTone::lowBattery)},
        {21, 80, RingState::level(0.21, RingTone::battery)},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        m_notices.clear();
        auto center = make();
        BluetoothAudioDevice device;
        device.name = u"Studio Buds"_s;
        device.left = c.left;
        device.right = c.right;
        center->devices().onConnect(device);
        EXPECT_EQ(center->flash() ? std::optional(center->flash()->state) : std::nullopt, c.flash);
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, u"Studio Buds connected"_s);
        EXPECT_EQ(m_notices[0].symbol, device.symbol());
        EXPECT_EQ(m_notices[0].detail, device.batterySummary());
        EXPECT_EQ(m_notices[0].curtained, (CurtainedNotice{CurtainPane::devices, u"Headphones connected"_s}));
    }
}

// Answers a pick at once, or never (a cancelled pick).
class FakeColorPicking : public ColorPicking {
public:
    std::optional<QString> answer;
    void pick(std::function<void(const QString&)> completion) override {
        if (answer)
            completion(*answer);
    }
};

TEST_F(ModuleCenterTest, APickedColourIsAnnouncedAndACancelledOneIsNot) {
    auto center = make();
    center->pickColor();  // no sampler on this system: nothing
    auto picking = std::make_shared<FakeColorPicking>();
    center->setColorPicking(picking);
    center->pickColor();
    EXPECT_TRUE(m_notices.empty());
    picking->answer = u"#1A2B3C"_s;
    center->pickColor();
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Copied #1A2B3C"_s);
    EXPECT_EQ(m_notices[0].detail, u"Color from your screen"_s);
    EXPECT_EQ(m_notices[0].symbol, u"eyedropper"_s);
}

TEST_F(ModuleCenterTest, ANewUserOnAnEmptyPlanIsAskedOnceAfterFive) {
    m_now = local(2026, 12, 14, 7, 30);
    auto center = make();
    center->start();
    EXPECT_FALSE(m_defaults.contains(u"todayPrompted"_s));
    center->setEnabled(ID::today, true);  // the user turns Today on
    center->panelVisibilityChanged(true);
    center->panelVisibilityChanged(false);
    center->panelVisibilityChanged(true);
    EXPECT_EQ(m_defaults.string(u"todayPrompted"_s), u"2026-12-14"_s);
    EXPECT_EQ(m_notices.size(), 1u);
}

TEST_F(ModuleCenterTest, APomodoroLeftRunningIsCaughtUpAtStartWithANoticePerPhase) {
    FocusConfiguration both;
    both.autoStartFocus = true;
    FocusTimer left(both);
    left.start(FocusMode::pomodoro, m_now - 2 * 3600 - 25 * 60);  // its deadline passed two hours ago
    m_defaults.setData("focusTimer", json::toBytes(left.toJson()));
    auto center = make();
    EXPECT_TRUE(m_notices.empty());
    center->start();
    // Four focus sessions and their four breaks (the last a long one).
    ASSERT_EQ(m_notices.size(), 8u);
    EXPECT_EQ(m_notices.front().title, u"Focus session done"_s);
    EXPECT_EQ(m_notices.back().title, u"Break’s over"_s);
    EXPECT_EQ(center->focus().history().sessions().size(), 4);
    EXPECT_EQ(center->focus().receipt().count, 8);
    EXPECT_EQ(m_notices.back().occurrenceID, center->focus().receipt().latest->id.toString(QUuid::WithoutBraces));
}

TEST_F(ModuleCenterTest, NoiseFollowsFocusOnlyWhenStartedByIt) {
    auto center = make();
    enable(*center, {ID::sounds, ID::focus});
    center->noise().setWithFocus(true);
    EXPECT_EQ(m_defaults.boolean(u"noiseWithFocus"_s), true);
    center->focus().startPomodoro();
    EXPECT_TRUE(center->noise().playing());
    EXPECT_TRUE(center->noise().startedByFocus());
    EXPECT_EQ(center->today().lastFocusAt(), m_now);
    center->focus().reset();
    EXPECT_FALSE(center->noise().playing());

    // Noise the user started is left alone.
    center->noise().play(false);
    center->focus().startPomodoro();
    center->focus().reset();
    EXPECT_TRUE(center->noise().playing());
}

// ---------------------------------------------------------------- stored modules

TEST_F(ModuleCenterTest, AnUnusableYearViewIsRemovedAndClearingRemovesTheKey) {
    m_defaults.setData("perspective", R"({"life":{"birthDate":{"year":1990,"month":2,"day":30},"lifespanYears":80}})");
    auto center = make();
    EXPECT_FALSE(center->yearView().life);
    EXPECT_FALSE(m_defaults.contains(u"perspective"_s));

    const auto born = YearViewBirthDate::make(1990, 7, 4).value();
    center->setYearView({YearViewLifeConfiguration::make(born, 90, m_now, m_calendar).value()});
    EXPECT_TRUE(m_defaults.contains(u"perspective"_s));
    EXPECT_TRUE(make()->yearView().life);
    center->setYearView({});
    EXPECT_FALSE(m_defaults.contains(u"perspective"_s));
}

// ---------------------------------------------------------------- today

TEST_F(ModuleCenterTest, TheMorningPromptComesOnceFromFiveOClock) {
    enable(*make(false), {ID::today});
    m_now = local(2026, 12, 14, 4, 59);
    {
        auto center = make();
        center->start();
        center->panelVisibilityChanged(true);
        EXPECT_TRUE(m_notices.empty());
        EXPECT_FALSE(m_defaults.contains(u"todayPrompted"_s));
        m_now = local(2026, 12, 14, 5, 0);
        center->panelVisibilityChanged(false);
        center->panelVisibilityChanged(true);
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, u"Good morning"_s);
        EXPECT_EQ(m_notices[0].detail, u"What are your three things for today?"_s);
        EXPECT_EQ(m_notices[0].symbol, u"sun.max"_s);
        EXPECT_EQ(m_notices[0].opens, ID::today);
        EXPECT_EQ(m_defaults.string(u"todayPrompted"_s), center->today().plan().day());
        center->panelVisibilityChanged(false);
        center->panelVisibilityChanged(true);
        center->stop();
    }
    // Also not after a restart.
    m_now = local(2026, 12, 14, 9, 0);
    auto again = make();
    again->start();
    EXPECT_EQ(m_notices.size(), 1u);
    // The next morning it comes again, on a rolled-over plan.
    m_now = local(2026, 12, 15, 6, 0);
    again->today().checkDay(m_now);
    EXPECT_EQ(m_notices.size(), 2u);
}

TEST_F(ModuleCenterTest, TodayOffStartsNoNudges) {
    auto center = make();
    QuillmoorModuleSettings settings = center->settings();
    settings.set(ID::today, false);
    center->setSettings(settings);
    center->start();
    EXPECT_FALSE(center->today().nudgesRunning());
    enable(*center, {ID::today});
    EXPECT_TRUE(center->today().nudgesRunning());
}

TEST_F(ModuleCenterTest, ATaskDoneFlashesTheCrownAndItsNoticeReachesTheCenter) {
    auto center = make();
    TodayPlan plan(m_now, m_calendar);
    ASSERT_TRUE(plan.add(u"Task"_s, m_now));
    center->today().setPlan(plan);
    center->today().toggleTask(center->today().plan().tasks()[0].id);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"All done"_s);
    ASSERT_TRUE(center->flash());
    EXPECT_EQ(center->flash()->state, RingState::level(1.0, RingTone::focus));
    m_now += 1.8;
    m_timers->advance(1.8);
    EXPECT_FALSE(center->flash());
}

TEST_F(ModuleCenterTest, FocusOnTheCurrentTask) {
    auto center = make();
    enable(*center, {ID::today, ID::focus});
    center->focusOnCurrentTask();
    EXPECT_FALSE(center->focus().timer().isAnyRunning());
    EXPECT_EQ(center->selected(), ID::inbox);
    TodayPlan plan(m_now, m_calendar);
    ASSERT_TRUE(plan.add(u"Write report"_s, m_now));
    center->today().setPlan(plan);
    center->focusOnCurrentTask();
    EXPECT_TRUE(center->focus().timer().isAnyRunning());
    EXPECT_EQ(center->selected(), ID::focus);
}

// ---------------------------------------------------------------- readings

TEST_F(ModuleCenterTest, BatteryEvents) {
    using Event = MacBatteryPolicy::Event;
    const struct {
        Event event;
        RingState flash;
        const char* symbol;  // empty: no notice
        const char* detail;
    } cases[] = {
        {Event::pluggedIn(MacBatteryReading(15, true, true, std::nullopt, std::nullopt)),
         RingState::level(0.15, RingTone::charging), "", ""},
        {Event::pluggedIn(MacBatteryReading(15, true, false, std::nullopt, std::nullopt)),
         RingState::level(0.15, RingTone::battery), "", ""},
        {Event::unplugged(MacBatteryReading(21, false, false, std::nullopt, std::nullopt)),
         RingState::level(0.21, RingTone::battery), "", ""},
        {Event::unplugged(MacBatteryReading(20, false, false, std::nullopt, std::nullopt)),
         RingState::level(0.20, RingTone::lowBattery), "", ""},
        {Event::low(20, MacBatteryReading(19, false, false, 125, std::nullopt)),
         RingState::level(0.19, RingTone::lowBattery), "battery.25percent", "19% · About 2 hr 5 min left"},
        {Event::low(10, MacBatteryReading(9, false, false, std::nullopt, std::nullopt)),
         RingState::level(0.09, RingTone::lowBattery), "battery.0percent", "9%"},
    };
    for (const auto& c : cases) {
        m_notices.clear();
        auto center = make();
        center->announceBattery(c.event);
        ASSERT_TRUE(center->flash());
        EXPECT_EQ(center->flash()->state, c.flash);
        EXPECT_EQ(center->flash()->until, m_now + 2.4);
        if (!*c.symbol) {
            EXPECT_TRUE(m_notices.empty());
            continue;
        }
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(m_notices[0].title, u"Battery low"_s);
        EXPECT_EQ(m_notices[0].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(m_notices[0].crown, CrownNotice::lowBattery);
    }
    // No handler: the crown still flashes.
    auto quiet = make(false);
    quiet->announceBattery(Event::low(20, MacBatteryReading(19, false, false, std::nullopt, std::nullopt)));
    EXPECT_TRUE(quiet->flash());
}

TEST_F(ModuleCenterTest, MeetingReminders) {
    const QUrl join(u"https://meet.example.com/abc"_s);
    const struct {
        double ahead;  // seconds until the start
        bool joinable;
        const char* symbol;
        const char* detail;
    } cases[] = {
        {250, false, "calendar", "In 5 minutes"},
        {59, true, "video", "In 1 minute · Join"},
        {5400, false, "calendar", "In 90 minutes"},
        {0, false, "calendar", "Starting now"},
        {-30, true, "video", "Starting now · Join"},
    };
    for (const auto& c : cases) {
        m_notices.clear();
        auto center = make();
        const CalendarEntry entry(u"id"_s, u"Stand-up"_s, m_now + c.ahead, m_now + c.ahead + 900, false, u"Work"_s,
                                  std::nullopt, c.joinable ? std::optional(join) : std::nullopt);
        center->announceMeeting(entry, m_now);
        ASSERT_EQ(m_notices.size(), 1u);
        const ModuleNotice& notice = m_notices[0];
        EXPECT_EQ(notice.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(notice.title, u"Stand-up"_s);
        EXPECT_EQ(notice.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(notice.curtained, (CurtainedNotice{CurtainPane::calendar, u"Meeting reminder"_s}));
        EXPECT_EQ(notice.opens, ID::calendar);
        EXPECT_EQ(notice.link, c.joinable ? std::optional(join) : std::nullopt);
    }
}

TEST_F(ModuleCenterTest, TheDownloadsWatcherFollowsItsThreeConditions) {
    ASSERT_TRUE(QDir().mkpath(m_home.path() + u"/Downloads"_s));
    auto center = make();
    enable(*center, {ID::shelf});
    center->shelf().setPreferences(ShelfPreferences(30, 0, true));
    EXPECT_FALSE(center->downloads().watching());  // before start, nothing
    center->start();
    EXPECT_TRUE(center->downloads().watching());
    center->shelf().setPreferences(ShelfPreferences(30, 0, false));
    EXPECT_FALSE(center->downloads().watching());
    center->shelf().setPreferences(ShelfPreferences(30, 0, true));
    EXPECT_TRUE(center->downloads().watching());
    center->setEnabled(ID::shelf, false);
    EXPECT_FALSE(center->downloads().watching());
    center->setEnabled(ID::shelf, true);
    EXPECT_TRUE(center->downloads().watching());
    center->stop();
    EXPECT_FALSE(center->downloads().watching());
}

TEST_F(ModuleCenterTest, FinishedDownloadsGoToTheShelfUnlessItIsBusy) {
    auto center = make();
    enable(*center, {ID::shelf});
    center->start();
    const QList<QUrl> files{QUrl::fromLocalFile(m_home.path() + u"/a.zip"_s),
                            QUrl::fromLocalFile(m_home.path() + u"/b.pdf"_s)};
    for (const QUrl& file : files) {
        QFile out(file.toLocalFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
    }
    // A batch still preparing: the downloads are refused with the busy notice.
    ShelfController::Resume resume;
    center->shelf().beforePreparationForDiagnostics = [&resume](ShelfController::Resume go) { resume = go; };
    center->shelf().ingest({ShelfDropPayload::fromLink(QUrl(u"https://example.com"_s))});
    ASSERT_TRUE(resume);
    center->downloads().onFinished(files);
    ASSERT_TRUE(testing::pumpUntil([this] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices[0].title, u"Drop still loading"_s);
    center->shelf().beforePreparationForDiagnostics = nullptr;
    resume();
    ASSERT_TRUE(testing::pumpUntil([&center] { return center->shelf().shelf().count() == 1; }));
    center->downloads().onFinished(files);
    ASSERT_TRUE(testing::pumpUntil([&center] { return center->shelf().shelf().count() == 3; }));
    EXPECT_EQ(center->shelf().shelf().items[1].path, files[1].toLocalFile());
    center->stop();
}

TEST_F(ModuleCenterTest, AirDropFailureOpensTheShelfOnlyWhenItIsOn) {
    auto center = make();
    center->setEnabled(ID::shelf, false);
    center->setDropTargeted(true);
    center->shelf().airDrop({QUrl::fromLocalFile(u"/tmp/a.zip"_s)});
    EXPECT_FALSE(center->dropTargeted());
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Not sent with KDE Connect"_s);
    EXPECT_EQ(m_notices[0].detail, u"Not available on this system"_s) << "no device, no daemon";
    EXPECT_EQ(m_notices[0].opens, std::nullopt);
}

TEST_F(ModuleCenterTest, SentItemsAreNamedOrCounted) {
    auto center = make();
    struct Case {
        int count;
        std::optional<QString> name;
        QString title;
    };
    const QList<Case> cases{
        {1, u"report.pdf"_s, u"Sent report.pdf with KDE Connect"_s},
        {1, std::nullopt, u"Sent 1 item with KDE Connect"_s},
        {3, std::nullopt, u"Sent 3 items with KDE Connect"_s},
    };
    for (const Case& c : cases) {
        m_notices.clear();
        center->airDrop().onResult(true, c.count, c.name);
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, c.title);
        EXPECT_EQ(m_notices[0].detail, u"Handed off"_s);
    }
}

TEST_F(ModuleCenterTest, CustomActionsReportOnlyWhileThePanelIsClosed) {
    auto center = make();
    CustomAction action;
    action.title = u"Deploy"_s;
    action.symbol = u"bolt"_s;
    center->panelVisibilityChanged(true);
    center->actions().onResult(action, true, u"done"_s);
    EXPECT_TRUE(m_notices.empty());
    center->panelVisibilityChanged(false);
    center->actions().onResult(action, false, u"exit 1"_s);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Deploy didn’t finish."_s);
    EXPECT_EQ(m_notices[0].symbol, u"exclamationmark.triangle"_s);
    EXPECT_EQ(m_notices[0].curtained, (CurtainedNotice{CurtainPane::palette, u"Deploy didn’t finish."_s}));
}

TEST_F(ModuleCenterTest, AKeepAwakeThatCannotStartSaysWhy) {
    // No session bus in the test environment, or no screen-saver service on it.
    auto center = make();
    center->startKeepAwake(KeepAwakeDuration::oneHour);
    if (center->keepAwake().active())
        GTEST_SKIP() << "a screen-saver service answers here";
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, u"Can’t keep this computer awake"_s);
    EXPECT_EQ(m_notices[0].detail, center->keepAwake().failure());
    EXPECT_FALSE(m_notices[0].detail.isEmpty());
}

}  // namespace
}  // namespace quillmoor
