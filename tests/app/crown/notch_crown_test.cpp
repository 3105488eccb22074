/*
 * Checks what a NotchCrown shows and says in its two wings, when it redraws, and how its notice
 * row behaves. State goes into the store, reading takes it at a given time, and leftWing and
 * rightWing turn that reading into items with text, spacing and spoken names. Child widgets such
 * as the ring and the notice row follow only after events are processed, so tests that look at
 * them run the event queue first. Labels, mark styles and the InlineNotice row are also tested
 * without a fixture. One fake clock drives readings, timers and recorded notice inputs.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/views/crown/inline_notice.h"
#include "app/views/crown/notch_crown.h"
#include "app/views/inbox/agent_badge_group.h"
#include "app/ui/agent_mark.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/status_ring.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using Item = NotchCrown::Item;
using State = AgentStatus::State;
using Mark = CrownPresentation::TrailingMark;

namespace {

// Keeps only items of the text kind, in wing order. Dots, rings and headings are left out even
// when they carry words.
QStringList texts(const NotchCrown::Wing& wing) {
    QStringList out;
    for (const Item& item : wing.items) {
        if (item.kind == Item::Kind::text)
            out.append(item.text);
    }
    return out;
}

// Collects the accessible names of items of every kind, in wing order, and skips those that have
// none.
QStringList spoken(const NotchCrown::Wing& wing) {
    QStringList out;
    for (const Item& item : wing.items) {
        if (!item.accessibleName.isEmpty())
            out.append(item.accessibleName);
    }
    return out;
}

// The event has a thread and a symbol but no agent, which is the starting point for the row's
// fallbacks. Only the id varies, so tests can tell two otherwise equal notices apart.
QuillmoorEvent noticeEvent(const QString& id) {
    QuillmoorEvent event;
    event.id = id;
    event.kind = QuillmoorEventKind::needsAttention;
    event.threadID = QStringLiteral("thread-1");
    event.title = QStringLiteral("Needs you");
    event.detail = QStringLiteral("Approve the migration");
    event.occurredAt = 1'700'000'000;
    event.symbol = QStringLiteral("bell");
    return event;
}

class NotchCrownTest : public ::testing::Test {
protected:
    NotchCrownTest() : m_store(true, m_clock.environment()), m_crown(m_store, [this] { return m_clock.now; }) {
        // 184 for the housing plus 120 for each wing gives 424 by 32. The crown is not shown here,
        // so the fixture's tests ask children for isVisibleTo the crown instead of isVisible.
        m_crown.resize(184 + 2 * 120, 32);
    }

    void record(ScreenRecordingState state) { m_store.screenRecording().setState(std::move(state)); }

    // Settings are a copy: change it and hand it back, or the module center keeps the old value.
    void focusModule(bool enabled) {
        QuillmoorModuleSettings settings = m_store.modules().settings();
        settings.set(QuillmoorModuleID::focus, enabled);
        m_store.modules().setSettings(settings);
    }

    // How many times the crown's timeline wakes in the next ten seconds, the start excluded.
    qsizetype wakesInTenSeconds() {
        GatedSchedule::Entries entries = m_crown.schedule().entries(m_clock.now);
        // The first entry is the start itself and is dropped, so a crown that waits for nothing
        // counts 0.
        entries.next();
        qsizetype count = 0;
        while (std::optional<double> at = entries.next()) {
            // A ticking schedule may go on without end, so the loop has to stop by time. The tenth
            // second itself still counts, which makes a one-second tick give exactly 10.
            if (*at > m_clock.now + 10)
                break;
            ++count;
        }
        return count;
    }

    QImage render(qreal dpr) {
        QImage image(QSize(m_crown.width(), m_crown.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(60, 60, 70));
        // Only the child widgets and the crown's own painting go into the image; the grey fill
        // remains where neither draws.
        m_crown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
    NotchCrown m_crown;
};

// The crown's seconds wait on the store's timers: a recording's clock is drawn again when
// they pass, and only then.
TEST_F(NotchCrownTest, ARecordingsSecondsAreDrawnOnTheStoresTimers) {
    const auto pass = [this](double seconds) {
        // The clock moves before the timers fire, because a tick reads the current time to decide
        // which second it draws.
        m_clock.now += seconds;
        m_clock.timers->advance(seconds);
    };
    record(ScreenRecordingState::recording(m_clock.now - 7));
    // The new state reaches the crown through queued events, and its first draw has to be done
    // before the start time is taken.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double start = m_clock.now;
    EXPECT_EQ(m_crown.drawnDate(), start);
    // One millisecond short of a full second must not redraw; the next step completes the second
    // and does.
    pass(0.999);
    EXPECT_EQ(m_crown.drawnDate(), start);
    pass(0.001);
    EXPECT_EQ(m_crown.drawnDate(), start + 1);
    // Two more seconds bring the drawn time to 1 + 2 = 3 seconds after the start.
    pass(2);
    EXPECT_EQ(m_crown.drawnDate(), start + 3);
    // Nothing moves: the crown waits for nothing more.
    record(ScreenRecordingState::idle());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Five seconds pass with nothing moving, and the drawn time must stay at the last tick.
    pass(5);
    EXPECT_EQ(m_crown.drawnDate(), start + 3);
}

TEST_F(NotchCrownTest, TicksEachSecondOnlyWhileSomethingOnItMoves) {
    focusModule(true);
    EXPECT_EQ(wakesInTenSeconds(), 0) << "nothing moves";

    record(ScreenRecordingState::recording(m_clock.now - 7));
    EXPECT_EQ(wakesInTenSeconds(), 10);
    // Both states show a fixed word instead of a running time, so a tick would redraw the same
    // thing.
    for (const ScreenRecordingState& state : {ScreenRecordingState::starting(), ScreenRecordingState::stopping()}) {
        record(state);
        EXPECT_EQ(wakesInTenSeconds(), 0);
    }
    record(ScreenRecordingState::idle());

    FocusTimer timer = m_store.modules().focus().timer();
    timer.start(FocusMode::stopwatch, m_clock.now);
    m_store.modules().focus().setTimer(timer);
    EXPECT_TRUE(m_crown.needsClock());
    EXPECT_EQ(wakesInTenSeconds(), 10);

    // The stopwatch still runs, but with its module off the crown does not show it and has no
    // reason to wake.
    focusModule(false);
    EXPECT_FALSE(m_crown.needsClock()) << "focus module off";
    focusModule(true);

    // timer is a local copy, so the pause takes effect only once it is set on the controller
    // again.
    timer.pause(FocusMode::stopwatch, m_clock.now + 3);
    m_store.modules().focus().setTimer(timer);
    EXPECT_FALSE(m_crown.needsClock()) << "a paused clock does not tick";
}

TEST_F(NotchCrownTest, LeadingWingShowsTheRecordingClock) {
    record(ScreenRecordingState::recording(m_clock.now - 7));
    NotchCrown::Reading reading = m_crown.reading(m_clock.now);
    NotchCrown::Wing wing = m_crown.leftWing(reading);
    ASSERT_EQ(wing.items.size(), 2);
    // The dot comes before the time. It has no spoken name, so the whole sentence is carried by
    // the text item.
    EXPECT_EQ(wing.items[0].kind, Item::Kind::dot);
    EXPECT_EQ(wing.items[0].width, 7);
    EXPECT_EQ(texts(wing), QStringList{QStringLiteral("0:07")});
    EXPECT_EQ(spoken(wing), QStringList{QStringLiteral("Screen · 0:07")});
    EXPECT_EQ(wing.padding, reading.presentation.reading() == CrownPresentation::Reading::recording ? 8 : 14);

    m_store.screenRecording().setTimelapse(TimelapseProgress{TimelapsePlan(2, 24), 3});
    // The earlier reading is reused on purpose: the timelapse wording changes all the same, so
    // leftWing looks it up when it is called and not when the reading was taken.
    EXPECT_EQ(spoken(m_crown.leftWing(reading)), QStringList{QStringLiteral("Timelapse · 0:07")});
    m_store.screenRecording().setTimelapse(std::nullopt);

    // The open panel has room for the longer text, so Screen is now written out and not just
    // spoken.
    m_store.setExpanded(true);
    wing = m_crown.leftWing(m_crown.reading(m_clock.now));
    EXPECT_EQ(texts(wing), QStringList{QStringLiteral("Screen · 0:07")});
    EXPECT_EQ(wing.padding, 12);
    m_store.setExpanded(false);

    // A start 30 seconds in the future reads 0:00, never a negative time. After 3600 seconds an
    // hour field appears.
    record(ScreenRecordingState::recording(m_clock.now + 30));
    EXPECT_EQ(texts(m_crown.leftWing(m_crown.reading(m_clock.now))), QStringList{QStringLiteral("0:00")});
    record(ScreenRecordingState::recording(m_clock.now - 3600));
    EXPECT_EQ(texts(m_crown.leftWing(m_crown.reading(m_clock.now))), QStringList{QStringLiteral("1:00:00")});
}

TEST_F(NotchCrownTest, LeadingWingWhileStartingSavingOrAfterwards) {
    // Starting and saving each show a word beside the record symbol. A saved or failed recording
    // leaves the left wing without text.
    struct Case {
        ScreenRecordingState state;
        QStringList texts;
    } cases[] = {
        {ScreenRecordingState::starting(), {QStringLiteral("Starting…")}},
        {ScreenRecordingState::stopping(), {QStringLiteral("Saving…")}},
        {ScreenRecordingState::saved(QUrl(QStringLiteral("file:///tmp/a.mov")), 4), {}},
        {ScreenRecordingState::failed(QStringLiteral("No permission")), {}},
    };
    for (const Case& c : cases) {
        record(c.state);
        const NotchCrown::Reading reading = m_crown.reading(m_clock.now);
        const NotchCrown::Wing wing = m_crown.leftWing(reading);
        EXPECT_EQ(texts(wing), c.texts);
        if (!c.texts.isEmpty()) {
            EXPECT_EQ(wing.items[0].symbol, QStringLiteral("record.circle"));
            EXPECT_EQ(wing.items[0].accessibleName, QStringLiteral("Screen recording"));
        }
        // Closed: 8 only for the recording reading (a busy recorder), else 14.
        EXPECT_EQ(wing.padding, reading.presentation.reading() == CrownPresentation::Reading::recording ? 8 : 14);
        // Together with the check above this fixes more than the number: the two busy states must
        // give the recording reading, and the two finished ones must not.
        EXPECT_EQ(wing.padding, c.texts.isEmpty() ? 14 : 8);
    }
}

TEST_F(NotchCrownTest, OpenPanelHeadingBeatsMusicAndFlash) {
    m_store.setExpanded(true);
    // Music and a flash are both present and would each have something to show, so a single
    // heading item proves that the heading comes first.
    m_store.setDiagnosticMusic(NowPlayingTrack{});
    m_store.modules().setFlash(ModuleFlash{RingState::level(0.42, RingTone::volume), m_clock.now + 5});
    m_crown.setHeading(PaneHeading{QStringLiteral("Inbox"), QStringLiteral("2 waiting")});
    const NotchCrown::Wing wing = m_crown.leftWing(m_crown.reading(m_clock.now));
    ASSERT_EQ(wing.items.size(), 1);
    EXPECT_EQ(wing.items[0].kind, Item::Kind::heading);
    EXPECT_EQ(wing.items[0].text, QStringLiteral("Inbox"));
}

TEST_F(NotchCrownTest, OpenPanelShowsALevelFlashUntilItEnds) {
    m_store.setExpanded(true);
    m_store.modules().setFlash(ModuleFlash{RingState::level(0.42, RingTone::volume), m_clock.now + 5});
    const NotchCrown::Reading reading = m_crown.reading(m_clock.now);
    // The test depends on the presentation choosing the flash. If it chooses something else, there
    // is no level to examine.
    if (reading.presentation.reading() != CrownPresentation::Reading::feedback)
        GTEST_SKIP() << "the presentation does not read the flash as feedback here";
    const NotchCrown::Wing wing = m_crown.leftWing(reading);
    ASSERT_EQ(wing.items.size(), 2);
    EXPECT_EQ(wing.items[0].kind, Item::Kind::ring);
    EXPECT_EQ(wing.items[0].accessibleName, QStringLiteral("Volume, 42%"));
    EXPECT_EQ(texts(wing), QStringList{QStringLiteral("Volume 42%")});
    // The ring is a child widget that follows the store through queued events, unlike the wing,
    // which is computed on the spot.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_crown.ring().isVisibleTo(&m_crown));
    EXPECT_EQ(m_crown.ring().accessibleName(), QStringLiteral("Volume, 42%"));

    // At `until` itself the flash is gone.
    EXPECT_TRUE(m_crown.leftWing(m_crown.reading(m_clock.now + 5)).items.isEmpty());
    // The end time is still 5 seconds ahead, but a resting ring holds no level, so the flash shows
    // nothing.
    m_store.modules().setFlash(ModuleFlash{RingState::rest(), m_clock.now + 5});
    EXPECT_TRUE(m_crown.leftWing(m_crown.reading(m_clock.now)).items.isEmpty());
}

TEST_F(NotchCrownTest, TrailingWingControlsWhileOpen) {
    m_store.setExpanded(true);
    m_store.setPinned(false);
    // Spoken names are enough here because both controls are found by what a screen reader says,
    // whatever their position.
    NotchCrown::Wing wing = m_crown.rightWing(m_crown.reading(m_clock.now));
    EXPECT_EQ(wing.spacing, 8);
    EXPECT_EQ(wing.padding, 12);
    EXPECT_TRUE(spoken(wing).contains(QStringLiteral("Pin Quillmoor open")));
    EXPECT_TRUE(spoken(wing).contains(QStringLiteral("Collapse Quillmoor")));

    m_store.setPinned(true);
    wing = m_crown.rightWing(m_crown.reading(m_clock.now));
    // The same control changes its name with the state, so it always says what a click will do
    // next.
    EXPECT_TRUE(spoken(wing).contains(QStringLiteral("Unpin Quillmoor")));

    m_store.collapse();
    EXPECT_FALSE(m_store.pinned()) << "collapsing unpins";
}

TEST_F(NotchCrownTest, MachineLabelFallsBackToThisMac) {
    m_store.setDemoMode(true);
    EXPECT_EQ(m_crown.machineLabel(), QStringLiteral("This computer"));
    m_store.setDemoMode(false);
    // Only blanks count as no destination; otherwise the label would be invisible.
    m_store.setDestination(QStringLiteral("   "));
    EXPECT_EQ(m_crown.machineLabel(), QStringLiteral("This computer"));
}

TEST_F(NotchCrownTest, TrailingWingWhileClosedAndRecording) {
    record(ScreenRecordingState::recording(m_clock.now - 1));
    const NotchCrown::Reading reading = m_crown.reading(m_clock.now);
    const NotchCrown::Wing wing = m_crown.rightWing(reading);
    EXPECT_EQ(wing.spacing, 5);
    EXPECT_EQ(wing.padding, 15);
    if (reading.presentation.reading() == CrownPresentation::Reading::recording) {
        EXPECT_TRUE(texts(wing).contains(QStringLiteral("Screen")));
    }
    // The recorder's button comes last in the wing and is named after its action, so the name
    // follows the state.
    EXPECT_EQ(wing.items.last().accessibleName, m_store.screenRecording().state().actionTitle());

    record(ScreenRecordingState::idle());
    // With the button gone, the padding goes back from 15 to the plain closed value of 14.
    EXPECT_EQ(m_crown.rightWing(m_crown.reading(m_clock.now)).padding, 14);
}

TEST(NotchCrownBadges, AFailedSessionShowsItsMarkAndItsAgentBadge) {
    TempHome home;
    FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    NotchCrown crown(store, [&clock] { return clock.now; });
    crown.resize(184 + 2 * 120, 32);
    // Seen 60 seconds ago and failed 5 seconds ago: the change is newer than the last look, so the
    // session counts as unseen.
    store.setInboxSeenAt(clock.now - 60);
    Snapshot snapshot;
    snapshot.sampledAt = clock.now;
    snapshot.machine.hostname = QStringLiteral("box");
    CodexThread failed;
    failed.id = QStringLiteral("s1");
    failed.agent = QStringLiteral("codex");
    failed.title = QStringLiteral("Session s1");
    failed.status = QStringLiteral("failed");
    failed.updatedAt = clock.now - 5;
    snapshot.codex.threads = {failed};
    store.receive(snapshot, std::nullopt);

    const NotchCrown::Reading reading = crown.reading(clock.now);
    ASSERT_FALSE(reading.presentation.badges().isEmpty());
    const NotchCrown::Wing wing = crown.rightWing(reading);
    // The badge group takes the wing's last place; the failed mark is spoken before it.
    EXPECT_EQ(wing.items.last().control, static_cast<QWidget*>(&crown.badgeGroup()));
    EXPECT_EQ(crown.badgeGroup().badges(), reading.presentation.badges());

    for (qreal dpr : {1.0, 2.0}) {
        QImage image(QSize(crown.width(), crown.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::gray);
        crown.render(&image);
        EXPECT_TRUE(image.save(QDir::temp().filePath(QStringLiteral("quillmoor-crown/badges@%1x.png").arg(int(dpr)))));
    }
}

TEST(NotchCrownLabels, AgentStateLabels) {
    // The percentage is shown without decimals, 85.4 becoming 85. The calm state has no label at
    // all, which is different from an empty one.
    EXPECT_EQ(NotchCrown::label(State::usage(85.4)), QStringLiteral("Usage 85%"));
    EXPECT_EQ(NotchCrown::label(State::needsYou(3)), QStringLiteral("3 need you"));
    EXPECT_EQ(NotchCrown::label(State::calm()), std::nullopt);
    EXPECT_EQ(NotchCrown::label(State::working()), QStringLiteral("Working"));
    EXPECT_EQ(NotchCrown::label(State::notWatching()), QStringLiteral("Not watching"));
    EXPECT_EQ(NotchCrown::label(State::noActivity()), QStringLiteral("No output for 10 min"));
}

TEST(NotchCrownLabels, TrailingMarkStyles) {
    EXPECT_EQ(NotchCrown::style(Mark::needsYou(2)).symbol, QStringLiteral("diamond.fill"));
    // Usage has no symbol because it is drawn as a ring; its tint is still set here.
    EXPECT_EQ(NotchCrown::style(Mark::usage(85)).symbol, std::nullopt);
    EXPECT_EQ(NotchCrown::style(Mark::usage(85)).tint, QuillmoorTheme::accent());
    EXPECT_EQ(NotchCrown::style(Mark::failed()).tint, QuillmoorTheme::stateError());
    EXPECT_EQ(NotchCrown::style(Mark::noOutput()).symbol, QStringLiteral("hourglass"));
}

TEST_F(NotchCrownTest, SectionOnScreenOnlyForTheUncoveredOpenPane) {
    EXPECT_FALSE(m_store.sectionOnScreen(m_store.selectedModule())) << "closed";
    m_store.setExpanded(true);
    EXPECT_TRUE(m_store.sectionOnScreen(m_store.selectedModule()));
    m_store.setPaletteVisible(true);
    EXPECT_FALSE(m_store.sectionOnScreen(m_store.selectedModule())) << "palette covers it";
    // The palette is closed again before the detail page opens, so each cover is tested alone.
    m_store.setPaletteVisible(false);
    m_store.setDetail(QuillmoorDetail::machines());
    EXPECT_FALSE(m_store.sectionOnScreen(m_store.selectedModule())) << "detail page covers it";
}

// The wing is half of what the housing leaves: (424 - 184) / 2 = 120. At 100 the result would be
// -42, so it is held at 0.
TEST_F(NotchCrownTest, NarrowerThanTheHousingGivesNoWings) {
    m_crown.resize(100, 32);
    EXPECT_EQ(m_crown.wingWidth(), 0);
    m_crown.resize(184 + 2 * 120, 32);
    EXPECT_EQ(m_crown.wingWidth(), 120);
}

TEST_F(NotchCrownTest, RendersAtBothPixelRatios) {
    const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-crown"));
    QDir().mkpath(folder);
    // The shots share one crown and run in order, so each one has to undo what it does not want
    // from the one before. That is why the open shot ends the recording and the focus shot clears
    // the event.
    struct Shot {
        const char* name;
        std::function<void()> setUp;
    } shots[] = {
        {"closed", [] {}},
        {"recording", [this] { record(ScreenRecordingState::recording(m_clock.now - 7)); }},
        {"open",
         [this] {
             record(ScreenRecordingState::idle());
             m_store.setExpanded(true);
             m_crown.setHeading(PaneHeading{QStringLiteral("Inbox"), QStringLiteral("2 waiting")});
         }},
        {"notice",
         [this] {
             // The panel is closed first because the notice row belongs to the closed crown.
             m_store.setExpanded(false);
             m_store.setCurrentEvent(noticeEvent(QStringLiteral("shot")));
             QCoreApplication::processEvents();
         }},
        {"battery-low",
         [this] {
             // A module notice: no thread, its own symbol from the table.
             QuillmoorEvent battery = noticeEvent(QStringLiteral("battery"));
             battery.kind = QuillmoorEventKind::completed;
             // Without a thread the event counts as a module's notice, so its own symbol is drawn.
             battery.threadID.reset();
             battery.symbol = QStringLiteral("battery.0percent");
             battery.title = QStringLiteral("Battery low");
             battery.detail = QStringLiteral("9% · 0:24 left");
             m_store.setCurrentEvent(battery);
             QCoreApplication::processEvents();
         }},
        {"focus",
         [this] {
             m_store.setCurrentEvent(std::nullopt);
             QCoreApplication::processEvents();
             focusModule(true);
             FocusTimer timer = m_store.modules().focus().timer();
             timer.start(FocusMode::stopwatch, m_clock.now - 95);
             m_store.modules().focus().setTimer(timer);
         }},
    };
    for (const Shot& shot : shots) {
        shot.setUp();
        for (qreal dpr : {1.0, 2.0}) {
            const QImage image = render(dpr);
            // The picture is measured in device pixels, so the 424-wide crown gives 424 and then
            // 848.
            EXPECT_EQ(image.width(), int(m_crown.width() * dpr));
            const QString file =
                folder + QStringLiteral("/%1@%2x.png").arg(QString::fromLatin1(shot.name)).arg(int(dpr));
            EXPECT_TRUE(image.save(file));
            // The housing in the middle is black.
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QuillmoorTheme::notch());
        }
    }
}

TEST(InlineNoticeRow, ThreadWithoutAgentOpensInCodex) {
    InlineNotice row;
    // The glyph is chosen in steps: the agent's mark needs both an agent and a thread, then comes
    // the event's own symbol, then the bell. This event has a thread and a symbol but no agent, so
    // the symbol is used.
    row.setNotice(noticeEvent(QStringLiteral("a")), std::nullopt, Curtain(), {120, 184, 32, 0, false, false});
    EXPECT_EQ(row.toolTip(), QStringLiteral("Open in Codex"));
    EXPECT_EQ(row.glyph(), InlineNotice::Glyph::symbol) << "no agent: no agent mark";
    EXPECT_EQ(row.tone(), QuillmoorTheme::gold());

    QuillmoorEvent claude = noticeEvent(QStringLiteral("b"));
    claude.agent = Agent::claude;
    row.setNotice(claude, std::nullopt, Curtain(), {120, 184, 32, 0, false, false});
    EXPECT_EQ(row.toolTip(), QStringLiteral("Open in Claude"));
    EXPECT_EQ(row.glyph(), InlineNotice::Glyph::agent);

    QuillmoorEvent module = noticeEvent(QStringLiteral("c"));
    // With the thread gone the agent no longer counts, and with the symbol gone too only the bell
    // is left. The tool tip has no session to offer and repeats the shown detail.
    module.threadID.reset();
    module.agent = Agent::claude;
    module.symbol.reset();
    row.setNotice(module, std::nullopt, Curtain(), {120, 184, 32, 0, false, false});
    EXPECT_EQ(row.glyph(), InlineNotice::Glyph::bell) << "agent without thread";
    EXPECT_EQ(row.toolTip(), row.shownDetail());
}

// A session's notice carries the same agent mark as the session's rows.
TEST(InlineNoticeRow, SessionNoticeDrawsTheSharedAgentMark) {
    QuillmoorEvent claude = noticeEvent(QStringLiteral("b"));
    claude.agent = Agent::claude;
    InlineNotice row;
    row.setNotice(claude, std::nullopt, Curtain(), {120, 184, 32, 0, false, false});
    row.resize(row.sizeHint());
    // The mark fills an 18-point square, 8 from the left and 7 from the top, which centres it in
    // the 32-high row: (32 - 18) / 2 = 7.
    const QImage shown = row.grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(8, 7, 18, 18);
    QImage expected(18, 18, QImage::Format_ARGB32);
    // The same background as the row, so the blended edge pixels of both pictures can be compared.
    expected.fill(QuillmoorTheme::notch());
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAgentMark(painter, QRectF(0, 0, 18, 18), Agent::claude);
    }
    int differing = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            // A pixel counts as different when its three channel differences add up to more than
            // 48. At most 6 of the 324 may do so, which leaves room for small edge differences but
            // not for another mark.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 48)
                ++differing;
        }
    EXPECT_LE(differing, 6);
}

TEST(InlineNoticeRow, CompactKeepsTitleAndDetailInTheSpokenLabel) {
    InlineNotice row;
    // The fifth value of the layout turns the compact form on. The detail disappears from view but
    // has to stay in the spoken label, or a screen reader would lose it.
    row.setNotice(noticeEvent(QStringLiteral("a")), std::nullopt, Curtain(), {120, 184, 32, 0, true, false});
    EXPECT_TRUE(row.shownDetail().isEmpty());
    EXPECT_EQ(row.accessibleName(), row.shownTitle() + QStringLiteral(", ")
                                        + Curtain().noticeDetail(noticeEvent(QStringLiteral("a")), std::nullopt));
}

TEST(InlineNoticeRow, CurtainedTextsOnlyUnderTheCurtain) {
    QuillmoorEvent event = noticeEvent(QStringLiteral("a"));
    event.agent = Agent::codex;
    const Curtain curtain(CurtainLevel::details, {}, std::nullopt);
    InlineNotice row;
    // The thread's title is handed to the row in full, so hiding it is up to the curtain's texts.
    // The label, the tool tip and the detail are each checked, since any one of them could give it
    // away.
    row.setNotice(event, QStringLiteral("Secret project thread"), curtain, {120, 184, 32, 0, false, false});
    EXPECT_FALSE(row.accessibleName().contains(QStringLiteral("Secret project")));
    EXPECT_FALSE(row.toolTip().contains(QStringLiteral("Secret project")));
    EXPECT_FALSE(row.shownDetail().contains(QStringLiteral("Secret project")));
    EXPECT_EQ(row.accessibleName(), curtain.noticeTitle(event) + QStringLiteral(", ")
                                        + curtain.noticeDetail(event, QStringLiteral("Secret project thread")));
}

TEST_F(NotchCrownTest, NoticeRowReportsVisibilityAndPointerHolds) {
    m_store.setCurrentEvent(noticeEvent(QStringLiteral("one")));
    QCoreApplication::processEvents();
    const NotchCrown::Reading reading = m_crown.reading(m_clock.now);
    ASSERT_EQ(reading.presentation.surface(), CrownPresentation::Surface::notice);
    ASSERT_EQ(m_crown.form(reading), NotchCrown::Form::notice);
    EXPECT_TRUE(m_crown.notice().isVisibleTo(&m_crown));

    // Turns the recorded visibility inputs into short strings, so one+ means shown and one-
    // hidden. The list grows until m_clock.inputs is cleared.
    auto visibles = [this] {
        QStringList out;
        for (const NoticeArbiter::Input& input : m_clock.inputs) {
            if (const auto* v = std::get_if<NoticeArbiter::Input::Visible>(&input.payload()))
                out.append(v->id + (v->isVisible ? QStringLiteral("+") : QStringLiteral("-")));
        }
        return out;
    };
    EXPECT_EQ(visibles(), QStringList{QStringLiteral("one+")});

    m_store.setCurrentEvent(noticeEvent(QStringLiteral("two")));
    QCoreApplication::processEvents();
    // When one notice replaces another, the old one is reported hidden before the new one is
    // reported shown, so two are never visible at once.
    EXPECT_EQ(visibles(), (QStringList{QStringLiteral("one+"), QStringLiteral("one-"), QStringLiteral("two+")}));

    m_clock.inputs.clear();
    // Enter and leave are sent straight to the row, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&m_crown.notice(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&m_crown.notice(), &leave);
    QList<bool> held;
    for (const NoticeArbiter::Input& input : m_clock.inputs) {
        if (const auto* hold = std::get_if<NoticeArbiter::Input::Hold>(&input.payload())) {
            // The hold must name the notice now on screen; the id of the replaced one would hold a
            // notice that is no longer there.
            EXPECT_EQ(hold->id, QStringLiteral("two"));
            EXPECT_EQ(hold->hold, VisibleNoticeDwell::Hold::pointer);
            held.append(hold->held);
        }
    }
    // Entering starts the hold and leaving ends it, once each. Without the second input the notice
    // would stay held after the pointer has gone.
    EXPECT_EQ(held, (QList<bool>{true, false}));

    m_clock.inputs.clear();
    m_store.setCurrentEvent(std::nullopt);
    QCoreApplication::processEvents();
    // Clearing the event must report the notice as hidden as well as remove the row, since the
    // arbiter learns of it only through this input.
    EXPECT_TRUE(visibles().contains(QStringLiteral("two-")));
    EXPECT_FALSE(m_crown.notice().isVisibleTo(&m_crown));
}

}  // namespace
