/*
 * Drives the flights pane and the settings group as real widgets on a real controller whose clock,
 * board fetch, location service and speech are replaced, then checks texts, enabled and hidden
 * states and the effect of clicks. A test usually gives the controller a reading, opens one view
 * and inspects it; opening another view deletes the one before. The views are children of a panel
 * that carries the view context, through which a curtain reaches them. Rebuilding the controller
 * has to drop the current view first, because views are constructed on the controller itself.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QLabel>

#include "app/views/flights/flights_pane.h"
#include "app/views/flights/flights_settings_group.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/view_environment.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The fake timers start here, and the test readings are dated relative to it, so expiry can be
// tested to the second.
constexpr double kViewsNow = 1'750'000'000;
constexpr int kViewsCardWidth = 500;
const FlightsPlace kViewsHome = *FlightsPlace::make(53.35, -6.26, u"Home"_s, 5);

NearbyAircraft viewsAircraft(const char* hex, const char* identity, double km) {
    NearbyAircraft aircraft;
    aircraft.hex = QString::fromLatin1(hex);
    aircraft.identity = QString::fromLatin1(identity);
    aircraft.type = u"A320"_s;
    aircraft.distanceKm = km;
    aircraft.direction = u"north"_s;
    aircraft.altitudeFeet = 2500;
    aircraft.observedAt = kViewsNow - 2;
    return aircraft;
}

// Builds a reading with the given status. A live one holds for 30 seconds after kViewsNow; the
// other statuses keep the default validUntil, since no expiry is tested for them.
FlightsReading viewsReading(FlightsReading::Status status, QList<NearbyAircraft> aircraft = {}) {
    FlightsReading reading;
    reading.status = status;
    if (status == FlightsReading::Status::live)
        reading.validUntil = kViewsNow + 30;
    reading.aircraft = std::move(aircraft);
    return reading;
}

// Members are destroyed in reverse order, so m_flights goes before m_timers, which it reaches by
// pointer. m_context goes before m_panel, which is why TearDown deletes the view itself: left to
// its parent, the view would outlive the context.
class FlightsViewsTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    FakeTimers m_timers{kViewsNow};
    std::unique_ptr<FlightsController> m_flights;
    QWidget m_panel;
    ViewContext m_context;
    // The current pane or group. It is a child of m_panel, but the fixture deletes it by hand,
    // which also detaches it from the panel, so it is not deleted twice.
    QWidget* m_view = nullptr;
    QList<int> m_asked;  // 0: shown only, 1: spoken
    int m_settingsOpened = 0;

    void SetUp() override {
        applyDarkAppearance();
        // The tests compare displayed text literally, so the locale is pinned rather than taken
        // from the machine; TearDown sets the C locale again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        make(QUrl(u"https://flights.example"_s));
        ViewContext::attach(&m_panel, &m_context);
    }
    void TearDown() override {
        delete m_view;
        m_view = nullptr;
        QLocale::setDefault(QLocale::c());
    }
    // Replaces the controller with a fresh one. An empty web URL stands for a setup without a page
    // host. Readings set on the earlier controller are lost, while m_defaults carries over, so
    // saved preferences survive the call.
    void make(const QUrl& web) {
        delete m_view;
        m_view = nullptr;
        FlightsController::Services services;
        services.timers = &m_timers;
        // Reads the same fake timers as the services above, so the controller's time and its waits
        // cannot drift apart.
        services.now = [this] { return m_timers.now(); };
        services.endpoints.flightsWeb = web;
        // Hands back no call and never runs the callback, so a coverage check stays pending for as
        // long as a test wants to look at it.
        services.fetch = [](std::function<void(FlightsController::BoardOutcome)>) {
            return std::unique_ptr<NetworkCall>();
        };
        services.location.servicesEnabled = [](std::function<void(LocationServices)>) {};  // never answers: stays locating
        m_flights = std::make_unique<FlightsController>(m_defaults, std::move(services));
        m_flights->audioBusy = [](bool) { return false; };
        // Records the request instead of making a sound, and reports success.
        m_flights->speak = [this](const QString&) {
            m_asked.append(1);
            return true;
        };
    }

    FlightsPane& openPane() {
        delete m_view;
        // The shared_ptr is built with the aliasing constructor on an empty owner: it points at
        // m_timers but owns nothing, so releasing it never deletes the fixture's member.
        auto* pane = new FlightsPane(*m_flights, [this] { ++m_settingsOpened; }, {}, &m_panel,
                                     std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &m_timers));
        m_view = pane;
        show(460);
        return *pane;
    }
    // Both answers are captured by value, so the group can go on asking for them after this call
    // has returned.
    FlightsSettingsGroup& openGroup(std::optional<WeatherPlace> weather, bool moduleOn) {
        delete m_view;
        auto* group = new FlightsSettingsGroup(
            *m_flights, [weather] { return weather; }, [moduleOn] { return moduleOn; }, &m_panel);
        m_view = group;
        // As wide as a card in the settings window, as high as that width needs.
        show(group->layout()->totalHeightForWidth(kViewsCardWidth), kViewsCardWidth);
        return *group;
    }
    void show(int height, int width = 420) {
        m_panel.resize(width, height);
        m_view->resize(width, height);
        // Set before show(), so the widgets are laid out and count as visible without a window
        // appearing on screen.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
        m_view->show();
        settle();
    }
    // Lets queued layout, repaint and deleteLater work finish. Checks on a view that has just
    // changed need this first, or they may see its earlier state.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Saves the current view at one and two pixels per unit; a 420 by 460 pane gives 420 by 460
    // and 840 by 920 images. The dark fill is needed because DrawChildren alone leaves out the
    // view's window background.
    void picture(const QString& name) {
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        for (const int scale : {1, 2}) {
            QImage image(m_view->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(QColor(30, 30, 30));
            m_view->render(&image, {}, {}, QWidget::DrawChildren);
            image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/flights-"_s + name + u"@"_s +
                       QString::number(scale) + u"x.png"_s);
        }
    }
};

TEST_F(FlightsViewsTest, EachStatusWithoutAircraftShowsItsCardAndButton) {
    struct Case {
        const char* name;
        bool started;
        FlightsReading::Status status;
        QString title;
        QString button;
        bool opensSettings;
    };
    const Case cases[] = {
        {"off", false, FlightsReading::Status::live, u"Flights is off"_s, u"Open Flights settings"_s, true},
        {"unconfigured", true, FlightsReading::Status::unconfigured, u"Choose an area first"_s,
         u"Open Flights settings"_s, true},
        {"unavailable", true, FlightsReading::Status::unavailable, u"No live coverage here"_s, u"Check again"_s, false},
        {"stale", true, FlightsReading::Status::stale, u"Reports are stale"_s, u"Check again"_s, false},
        {"live-none", true, FlightsReading::Status::live, u"No aircraft in range"_s, u"Check again"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across the loop, so the count is cleared to measure one click per
        // case.
        m_settingsOpened = 0;
        FlightsReading reading = viewsReading(c.status);
        if (!c.started)
            reading.aircraft = {viewsAircraft("abc123", "EIN1", 1)};  // whatever it held, the module is off
        // The reading goes in before stop(), so the "off" case has a live reading with an aircraft
        // that the pane must ignore.
        m_flights->setDiagnosticReading(reading, kViewsHome);
        if (!c.started)
            m_flights->stop();
        FlightsPane& pane = openPane();
        EXPECT_EQ(pane.header()->heading(), (PaneHeading{u"Flights"_s, u"Nearby reported aircraft · Vantorel"_s}));
        ASSERT_NE(pane.emptyState(), nullptr);
        EXPECT_EQ(pane.countLabel(), nullptr);
        EXPECT_EQ(pane.emptyState()->titleLabel()->text(), c.title);
        EXPECT_EQ(pane.emptyState()->detailLabel()->text(), pane.shownReading(kViewsNow).answer());
        EXPECT_EQ(pane.emptyState()->button()->text(), c.button);
        // Being live is enough for speech: "live-none" has no aircraft, yet its button is enabled.
        EXPECT_EQ(pane.speakButton()->isEnabled(), c.status == FlightsReading::Status::live && c.started);
        picture(QString::fromLatin1(c.name));
        pane.emptyState()->button()->click();
        EXPECT_EQ(m_settingsOpened, c.opensSettings ? 1 : 0);
        // A check leaves an answer and opening settings does not. The controller is shared by the
        // cases, and the two settings cases run first, before any check has been clicked.
        EXPECT_EQ(m_flights->answer().has_value(), !c.opensSettings);
    }
}

// The count comes from the reading alone, while rows need a page to open. The same three aircraft
// therefore give the same count text in both passes, but three rows with a web host and none
// without.
TEST_F(FlightsViewsTest, LiveAircraftAreCountedAndListedOnlyWithTheirPage) {
    const FlightsReading reading = viewsReading(
        FlightsReading::Status::live,
        {viewsAircraft("aaa111", "EIN12", 1.2), viewsAircraft("bbb222", "RYR7", 2.5), viewsAircraft("ccc333", "BAW9", 4)});
    for (const bool web : {true, false}) {
        SCOPED_TRACE(web ? "with the service's web host" : "without a web host");
        make(web ? QUrl(u"https://flights.example"_s) : QUrl());
        m_flights->setDiagnosticReading(reading, kViewsHome);
        FlightsPane& pane = openPane();
        EXPECT_EQ(pane.emptyState(), nullptr);
        ASSERT_NE(pane.countLabel(), nullptr);
        EXPECT_EQ(pane.countLabel()->text(), u"3 aircraft within your nearby radius."_s);
        ASSERT_EQ(pane.aircraftRows().size(), web ? 3 : 0);
        if (web) {
            QuillmoorButton* first = pane.aircraftRows().first();
            EXPECT_EQ(first->accessibleName(), reading.aircraft.first().summary() + u" Open aircraft in Vantorel"_s);
            EXPECT_EQ(first->findChild<QLabel*>()->text(), u"EIN12"_s);
            picture(u"live"_s);
        }
        EXPECT_TRUE(pane.speakButton()->isEnabled());
        pane.speakButton()->click();
        pane.overheadButton()->click();
        // Two buttons were clicked but one entry was recorded, so the overhead button answers
        // without speaking.
        EXPECT_EQ(m_asked, QList<int>{1});
        EXPECT_EQ(m_flights->answer(), reading.answer());
        // The list belongs to the fixture, so the second pass would otherwise start with this
        // entry.
        m_asked.clear();
    }
}

// The pane re-times its reading on its own second, a wait on the fixture's clock.
TEST_F(FlightsViewsTest, TheReTimingWaitsForThePanesClock) {
    m_flights->setDiagnosticReading(viewsReading(FlightsReading::Status::live, {viewsAircraft("aaa111", "EIN1", 1)}),
                                    kViewsHome);
    FlightsPane& pane = openPane();
    ASSERT_NE(pane.countLabel(), nullptr);
    // The machine sleeps past the reading's end: nothing re-times it until a second passes.
    m_timers.sleep(31);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Real events have run but the fake timers have not, so the old count must still be there. A
    // pane that used a real timer or the system clock could fail here.
    EXPECT_NE(pane.countLabel(), nullptr);
    // Adds no time; it only gives waits that are already due the chance to fire.
    m_timers.advance(0);
    settle();
    ASSERT_NE(pane.emptyState(), nullptr);
    EXPECT_EQ(pane.emptyState()->titleLabel()->text(), u"Reports are stale"_s);
}

TEST_F(FlightsViewsTest, AReadingThatRunsOutTurnsStaleOnTheNextTick) {
    m_flights->setDiagnosticReading(viewsReading(FlightsReading::Status::live, {viewsAircraft("aaa111", "EIN1", 1)}),
                                    kViewsHome);
    FlightsPane& pane = openPane();
    ASSERT_NE(pane.countLabel(), nullptr);
    // Exactly at validUntil the reading still counts as live; one second later, at kViewsNow + 31,
    // it is stale.
    pane.refresh(kViewsNow + 30);
    EXPECT_NE(pane.countLabel(), nullptr);
    m_timers.sleep(31);
    pane.refresh(m_timers.now());
    settle();
    ASSERT_NE(pane.emptyState(), nullptr);
    EXPECT_EQ(pane.emptyState()->titleLabel()->text(), u"Reports are stale"_s);
    EXPECT_FALSE(pane.speakButton()->isEnabled());
    // The controller still holds the live reading; only the view re-timed it.
    EXPECT_EQ(m_flights->reading().status, FlightsReading::Status::live);
}

TEST_F(FlightsViewsTest, TheCurtainLeavesOnlyTheHeadingNoticeAndBar) {
    m_flights->setDiagnosticReading(viewsReading(FlightsReading::Status::live, {viewsAircraft("aaa111", "EIN1", 1)}),
                                    kViewsHome);
    // Set before the pane opens, so this covers a pane built under the curtain; the second half
    // covers one that changes while open.
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    FlightsPane& pane = openPane();
    EXPECT_TRUE(pane.curtained());
    ASSERT_NE(pane.curtainBar(), nullptr);
    EXPECT_EQ(pane.countLabel(), nullptr);
    EXPECT_EQ(pane.emptyState(), nullptr);
    EXPECT_EQ(pane.overheadButton(), nullptr);
    EXPECT_EQ(pane.speakButton(), nullptr);
    EXPECT_EQ(pane.findChild<QLabel*>(u"flightsFootnote"_s), nullptr);
    const auto notices = pane.findChildren<CurtainNotice*>();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0]->isVisible() && notices[0]->height() > 0);
    picture(u"curtain"_s);

    // The level stays the same, but flights is now in the set of panes let through, so its content
    // returns without reopening.
    m_context.setCurtain(Curtain(CurtainLevel::details, {CurtainPane::flights}, std::nullopt));
    settle();
    EXPECT_FALSE(pane.curtained());
    EXPECT_NE(pane.countLabel(), nullptr);
}

TEST_F(FlightsViewsTest, TheSettingsGroupShowsOnlyTheAreaButtonsThatApply) {
    struct Case {
        const char* name;
        bool saved;
        bool weather;
    };
    // The empty case must come first: the saved area is written to m_defaults, which make() does
    // not clear.
    const Case cases[] = {{"nothing yet", false, false}, {"saved and weather", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before make(), so the area is already in the preferences when the new controller
        // is constructed.
        if (c.saved)
            m_defaults.setData(FlightsController::placeKey, json::toBytes(kViewsHome.toJson()));
        make(QUrl());
        const std::optional<WeatherPlace> weather =
            c.weather ? std::optional(WeatherPlace{53.34, -6.27, u"Dublin"_s, std::nullopt}) : std::nullopt;
        FlightsSettingsGroup& group = openGroup(weather, true);
        EXPECT_EQ(group.title(), u"Flights setup"_s);
        EXPECT_EQ(group.setupMessage()->text(), u"Available in Vantorel’s live Ireland coverage area."_s);
        // isHidden() reports the button's own state, whatever its parents do, so it tells a button
        // that was hidden on purpose from one inside a hidden container.
        EXPECT_EQ(group.savedAreaButton()->isHidden(), !c.saved);
        EXPECT_EQ(group.weatherAreaButton()->isHidden(), !c.weather);
        EXPECT_FALSE(group.locationButton()->isHidden());
        EXPECT_EQ(group.captionText()->text(),
                  u"Off by default. Checks the full 5 km nearby radius against Vantorel’s fresh live coverage before "
                  u"Flights can be enabled. Your saved area stays on this computer."_s);
        picture(QString::fromLatin1(c.saved ? "settings-full" : "settings-empty"));
        if (c.weather) {
            group.weatherAreaButton()->click();
            EXPECT_EQ(m_flights->place(), FlightsPlace::make(53.34, -6.27, u"Dublin"_s, 5));
            // The place is taken over at once with the 5 km radius, while the check stays open
            // because the fixture's fetch never reports back.
            EXPECT_TRUE(m_flights->checking());
            settle();
            EXPECT_EQ(group.setupMessage()->text(), u"Checking live coverage…"_s);
            EXPECT_FALSE(group.areaRow()->isEnabled());
        }
    }
}

TEST_F(FlightsViewsTest, TheSettingsControlsFollowTheirRules) {
    FlightsSettingsGroup& off = openGroup(std::nullopt, false);
    EXPECT_FALSE(off.calloutsSwitch()->isEnabled());

    // Opening this group deletes the first one, so the reference named off must not be used from
    // here on.
    FlightsSettingsGroup& group = openGroup(std::nullopt, true);
    ASSERT_TRUE(group.calloutsSwitch()->isEnabled());
    group.calloutsSwitch()->click();
    EXPECT_TRUE(m_flights->automatic());
    // The switch must reach the stored preference as well as the controller, or the choice would
    // be lost with the controller.
    EXPECT_EQ(m_defaults.boolean(QString::fromLatin1(FlightsController::automaticKey)), true);

    // A pending location fix disables the area buttons.
    group.locationButton()->click();
    settle();
    // The location service never replies in this fixture, so the fix stays pending and the
    // disabled row can be observed.
    EXPECT_TRUE(m_flights->location().isLocating());
    EXPECT_FALSE(group.areaRow()->isEnabled());

    // Under the curtain only the setup sentence gives way to the bar.
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    settle();
    EXPECT_TRUE(group.setupMessage()->isHidden());
    EXPECT_FALSE(group.curtainBar()->isHidden());
    EXPECT_FALSE(group.locationButton()->isHidden());
    EXPECT_FALSE(group.calloutsSwitch()->isHidden());
    EXPECT_FALSE(group.captionText()->isHidden());
    picture(u"settings-curtain"_s);
}

}  // namespace
}  // namespace quillmoor
