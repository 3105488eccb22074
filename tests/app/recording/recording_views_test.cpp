/*
 * Drives the widgets that show a recording's state and settings, then reads back their texts,
 * buttons, colours and sizes. The card and button tests push a state straight into a
 * ScreenRecordingController instead of starting a recording, and the card tests let the event loop
 * settle before looking. The elapsed-time test puts the crown, the card and the controller on one
 * fake clock. The preference tests work on stored values, and the settings group is driven by
 * emitting its controls' own signals. Several tests also save pictures of the widgets as they go.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "app/views/crown/notch_crown.h"
#include "app/views/crown/screen_recording_button.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/recording/screen_recording_preferences.h"
#include "app/views/recording/screen_recording_status.h"
#include "app/views/recording/recording_settings_group.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "core/foundation/preferences.h"
#include "core/foundation/elapsed_format.h"
#include "recording_fixtures.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor::recording_views_test {
namespace {

using State = ScreenRecordingState;

// processEvents() called outside a running event loop leaves deleteLater() deletions pending, so
// they are sent by hand. Without that, findChildren would still return labels and buttons that a
// widget has already let go. Handling one event can post another, hence three rounds.
void settleViews() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Status line first, then the result labels, which are found by object name. An empty status line
// is left out, so a card with nothing to say gives an empty list rather than a list with an empty
// string.
QStringList cardTexts(const ScreenRecordingStatus& card) {
    QStringList texts;
    if (!card.statusText().isEmpty())
        texts.append(card.statusText());
    for (const QLabel* label : card.findChildren<QLabel*>(QStringLiteral("screenRecordingResultText")))
        texts.append(label->text());
    return texts;
}

// A button without text is listed by its accessible name, which is how the dismiss button can
// appear in the expected lists. The order is that of findChildren, so the tests compare order as
// well as content.
QStringList cardButtons(const ScreenRecordingStatus& card) {
    QStringList names;
    for (const QuillmoorButton* button : card.findChildren<QuillmoorButton*>())
        names.append(button->text().isEmpty() ? button->accessibleName() : button->text());
    return names;
}

// Holds a controller built with its self-check flag set, so it does not scan for unfinished
// timelapses on its own; what the card shows comes from the test. The wall clock reads the `now`
// member through `this`.
class RecordingViewsTest : public ::testing::Test {
protected:
    RecordingViewsTest() {
        ScreenRecordingEnvironment environment;
        environment.grabber = std::make_shared<testing::FakeScreen>();
        environment.wallClock = [this] { return now; };
        controller = std::make_unique<ScreenRecordingController>(defaults, true, environment);
    }

    // The order of the members matters: the temporary home exists before anything that might touch
    // files, and the controller, declared last, is destroyed before the preferences and the clock
    // value it uses.
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    // Start times are given relative to this fixed value, which makes the elapsed text exact: a
    // start at now - 3725 is 1 hour, 2 minutes and 5 seconds ago and reads 1:02:05.
    double now = 1'741'079'107;
    std::unique_ptr<ScreenRecordingController> controller;
};

// One card goes through the whole table, so a leftover from the row before fails the next row. A
// start in the future (now + 60) must read 0:00 and not a negative time. One timelapse frame is
// 1/24 s, which still reads as 0:00 of video but switches the wording to "1 frame".
TEST_F(RecordingViewsTest, TheCardShowsEachStateWithItsOneFittingAction) {
    ScreenRecordingStatus card(*controller);
    // No file is created at this path. The row that needs permission carries it too, yet expects
    // System Settings and no partial-file button: a permission failure takes precedence over the
    // file that was kept.
    const QString partial = home.path() + QStringLiteral("/a.partial.mov");
    const struct {
        const char* picture;
        State state;
        // Empty means a plain video. With a value, the same state gets timelapse wording, such as
        // "Making timelapse…" in place of "Saving screen recording…".
        std::optional<TimelapseProgress> timelapse;
        QStringList texts;
        QStringList buttons;
    } cases[] = {
        {"idle", State::idle(), std::nullopt, {}, {}},
        {"starting", State::starting(), std::nullopt, {u"Starting screen recording…"_s}, {}},
        {"starting-timelapse", State::starting(), TimelapseProgress{TimelapsePlan(2, 24), 0}, {u"Starting timelapse…"_s}, {}},
        {"recording", State::recording(now - 3725), std::nullopt, {u"Screen recording · 1:02:05"_s}, {}},
        {"recording-timelapse", State::recording(now - 5), TimelapseProgress{TimelapsePlan(2, 24), 0},
         {u"Timelapse · 0:05 · 0 frames · 0:00 of video"_s}, {}},
        {"recording-timelapse-one-frame", State::recording(now - 5), TimelapseProgress{TimelapsePlan(2, 24), 1},
         {u"Timelapse · 0:05 · 1 frame · 0:00 of video"_s}, {}},
        {"recording-clock-back", State::recording(now + 60), std::nullopt, {u"Screen recording · 0:00"_s}, {}},
        {"stopping", State::stopping(), std::nullopt, {u"Saving screen recording…"_s}, {}},
        {"stopping-timelapse", State::stopping(), TimelapseProgress{TimelapsePlan(2, 24), 240}, {u"Making timelapse…"_s}, {}},
        {"saved", State::saved(QUrl::fromLocalFile(home.path() + QStringLiteral("/a.mov")), 3), std::nullopt,
         {u"Screen recording saved in Videos/Quillmoor"_s}, {u"Show in Folder"_s, u"Dismiss recording result"_s}},
        {"saved-note", State::saved(QUrl::fromLocalFile(home.path() + QStringLiteral("/a.mov")), 3,
                                    QStringLiteral("The computer went to sleep. Your captured video has been saved.")),
         std::nullopt, {u"The computer went to sleep. Your captured video has been saved."_s},
         {u"Show in Folder"_s, u"Dismiss recording result"_s}},
        {"failed-permission", State::failed(QStringLiteral("Screen recording needs an X11 session. Log in to one, then try again."),
                                            QUrl::fromLocalFile(partial), true),
         std::nullopt, {u"Screen recording needs an X11 session. Log in to one, then try again."_s},
         {u"System Settings"_s, u"Dismiss recording result"_s}},
        {"failed-partial", State::failed(QStringLiteral("The recording could not be verified as a playable movie. The "
                                                        "partial file has been kept."),
                                         QUrl::fromLocalFile(partial)),
         std::nullopt, {u"The recording could not be verified as a playable movie. The partial file has been kept."_s},
         {u"Show partial file"_s, u"Dismiss recording result"_s}},
        {"failed-plain", State::failed(QStringLiteral("No screen frames arrived. Check Screen Recording permission and "
                                                      "try again.")),
         std::nullopt, {u"No screen frames arrived. Check Screen Recording permission and try again."_s},
         {u"Dismiss recording result"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // The progress goes in before the state, so that when the state changes the card can
        // already find the progress that belongs to it and not that of the row before.
        controller->setTimelapse(c.timelapse);
        controller->setState(c.state);
        settleViews();
        EXPECT_EQ(cardTexts(card), c.texts);
        EXPECT_EQ(cardButtons(card), c.buttons);
        // The saved and failed cards have a height limit that must hold for long messages too,
        // which is why the table includes notes and errors of full length.
        if (c.state.is<State::Saved>()) {
            EXPECT_LE(card.sizeHint().height(), ScreenRecordingStatus::savedMaximumHeight);
        }
        if (c.state.is<State::Failed>()) {
            EXPECT_LE(card.sizeHint().height(), ScreenRecordingStatus::failedMaximumHeight);
        }
        // The idle row has no text and the card is empty then, so there is nothing to picture.
        if (!c.texts.isEmpty())
            testing::savePictures(card, QStringLiteral("recording-card-%1").arg(QString::fromLatin1(c.picture)), 736);
    }
}

// The offer does not depend on a recording state: the controller stays idle and just the manifest
// is set. Its frame count, 12 here, is what the text repeats.
TEST_F(RecordingViewsTest, TheUnfinishedOfferFinishesOrHides) {
    ScreenRecordingStatus card(*controller);
    controller->setUnfinished(testing::newManifest(1000, TimelapseManifest::State::recording, 12));
    settleViews();
    EXPECT_EQ(cardTexts(card), QStringList{u"An unfinished timelapse has 12 frames."_s});
    EXPECT_EQ(cardButtons(card), (QStringList{u"Finish timelapse"_s, u"Not now"_s}));
    testing::savePictures(card, QStringLiteral("recording-card-unfinished"), 736);
    // Found by accessible name, which works whether or not the button shows text. The click has to
    // clear the offer in the controller, not just hide it on the card, and both are checked below.
    for (QuillmoorButton* button : card.findChildren<QuillmoorButton*>())
        if (button->accessibleName() == QStringLiteral("Not now"))
            button->click();
    settleViews();
    EXPECT_FALSE(controller->unfinished());
    EXPECT_TRUE(cardTexts(card).isEmpty());
}

// The crown and the card read one clock as it moves in quarter seconds, a recording that
// started between two whole seconds, then one that started while the first was running.
TEST(RecordingElapsed, TheCrownAndTheCardShowTheSameTimeAsItRuns) {
    testing::TempHome home;
    testing::FakeClock clock;
    // The clock starts between two whole seconds, so a view that rounds the clock before
    // subtracting will disagree with one that rounds the difference.
    auto timers = std::make_shared<FakeTimers>(1'741'079'107.3);
    StoreEnvironment environment = clock.environment();
    // Both the store's `now` and the recording timers come from the same object. If one were left
    // on another clock, the crown and the card could drift apart for reasons that have nothing to
    // do with their code.
    environment.now = [timers] { return timers->now(); };
    environment.recordingTimers = timers;
    QuillmoorStore store(true, environment);
    NotchCrown crown(store, environment.now);
    ScreenRecordingStatus card(store.screenRecording());
    // Takes the first text item of the left wing. With no such item it returns an empty string,
    // which fails the comparison instead of passing unnoticed.
    const auto crownShows = [&] {
        for (const NotchCrown::Item& item : crown.leftWing(crown.reading(timers->now())).items)
            if (item.kind == NotchCrown::Item::Kind::text)
                return item.text;
        return QString();
    };
    // The second start replaces the first with no stop in between, so both views must move to the
    // new start time. Fourteen steps of 0.25 s are checked from 0.6 up to 3.85 s, crossing three
    // whole seconds, and from 3725.1 up to 3728.35 s, crossing three more.
    for (const double startedAgo : {0.6, 3725.1}) {
        const double startedAt = timers->now() - startedAgo;
        store.screenRecording().setState(State::recording(startedAt));
        for (int step = 0; step < 14; ++step) {
            // The difference is rounded down, not the two times. With the clock at .55 in one
            // second and the start at .7 in the second before, 0.85 s have passed and the text is
            // 0:00, although the whole seconds differ by one.
            const QString expected = ElapsedFormat::text(std::floor(timers->now() - startedAt));
            SCOPED_TRACE(expected.toStdString());
            EXPECT_EQ(crownShows(), expected);
            EXPECT_EQ(card.statusText(), u"Screen recording · "_s + expected);
            // The loop pumps no events of its own, so the new time has to be readable as soon as
            // advance() returns.
            timers->advance(0.25);
        }
    }
}

// Both forms share symbol, name, help and enabled state; just the compact one is checked for glyph
// colour and a fixed size. A failed state looks like idle, since a new recording can be started
// from it.
TEST(RecordingButton, FollowsTheStateInItsTwoForms) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    ScreenRecordingController& controller = store.screenRecording();
    ScreenRecordingButton compact(store, true);
    ScreenRecordingButton full(store, false);
    const QString idleHelp = QStringLiteral("Record the entire display hosting Quillmoor, with cursor and no audio");
    const struct {
        const char* picture;
        State state;
        QString symbol, title, help;
        // These are separate because they differ while starting and while stopping: both are busy,
        // but a start can still be cancelled whereas a save cannot be interrupted, so the button
        // is disabled for the latter.
        bool busy, enabled;
    } cases[] = {
        {"idle", State::idle(), u"record.circle"_s, u"Record screen"_s, idleHelp, false, true},
        {"failed", State::failed(QStringLiteral("x")), u"record.circle"_s, u"Record screen"_s, idleHelp, false, true},
        {"starting", State::starting(), u"xmark"_s, u"Cancel starting"_s, u"Cancel starting"_s, true, true},
        {"recording", State::recording(1), u"stop.fill"_s, u"Stop recording"_s, u"Stop recording"_s, true, true},
        {"stopping", State::stopping(), u"hourglass"_s, u"Saving recording…"_s, u"Saving recording…"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        controller.setState(c.state);
        for (ScreenRecordingButton* button : {&compact, &full}) {
            EXPECT_EQ(button->symbol(), c.symbol);
            EXPECT_EQ(button->accessibleName(), c.title);
            EXPECT_EQ(button->toolTip(), c.help);
            EXPECT_EQ(button->isEnabled(), c.enabled);
        }
        EXPECT_EQ(compact.glyphColor(), c.busy ? QuillmoorTheme::text() : QuillmoorTheme::secondary());
        EXPECT_EQ(compact.sizeHint(), QSize(24, 24));
        EXPECT_GE(full.sizeHint().width(), 130);
        testing::savePictures(compact, QStringLiteral("recording-button-compact-%1").arg(QString::fromLatin1(c.picture)));
        testing::savePictures(full, QStringLiteral("recording-button-full-%1").arg(QString::fromLatin1(c.picture)));
    }
    // In timelapse mode the button still reads "Record screen".
    controller.setState(State::idle());
    // The controller's own actionTitle() does change to "Record timelapse" in this mode, so the
    // button's name cannot simply be taken from it.
    controller.preferences().setMode(ScreenRecordingMode::timelapse);
    EXPECT_EQ(full.accessibleName(), QStringLiteral("Record screen"));
}

// Unknown words fall back to the default, and matching is case-sensitive: "Timelapse" reads as
// video. Numbers outside 1 to 60 are clamped, so 0.5 becomes 1 and 90 becomes 60, while text that
// is no number gives 2. An interval of 3 is kept although the settings do not offer it.
TEST(ScreenRecordingPreferences, ReadsEachKeyWithItsFallbacks) {
    const struct {
        const char* key;
        QVariant stored;
        ScreenRecordingMode mode;
        double interval;
        IdleFrameSensitivity idle;
    } cases[] = {
        {nullptr, {}, ScreenRecordingMode::video, 2, IdleFrameSensitivity::medium},
        {"screenRecordingMode", QStringLiteral("timelapse"), ScreenRecordingMode::timelapse, 2, IdleFrameSensitivity::medium},
        {"screenRecordingMode", QStringLiteral("Timelapse"), ScreenRecordingMode::video, 2, IdleFrameSensitivity::medium},
        {"timelapseInterval", 0.5, ScreenRecordingMode::video, 1, IdleFrameSensitivity::medium},
        {"timelapseInterval", 90, ScreenRecordingMode::video, 60, IdleFrameSensitivity::medium},
        {"timelapseInterval", QStringLiteral("often"), ScreenRecordingMode::video, 2, IdleFrameSensitivity::medium},
        {"timelapseInterval", 3, ScreenRecordingMode::video, 3, IdleFrameSensitivity::medium},
        {"timelapseIdleFrames", QStringLiteral("max"), ScreenRecordingMode::video, 2, IdleFrameSensitivity::medium},
        {"timelapseIdleFrames", QStringLiteral("off"), ScreenRecordingMode::video, 2, IdleFrameSensitivity::off},
    };
    for (const auto& c : cases) {
        // Through the file, as the app reads it after a restart.
        testing::TempHome home;
        {
            // The writer is synced and destroyed before the reader below is built, so the values
            // must come from the file and not from shared memory. The row without a key writes
            // nothing and shows the plain defaults.
            Preferences written;
            if (c.key)
                written.setValue(PreferenceKey::declared(QString::fromLatin1(c.key)).value(), c.stored);
            written.sync();
        }
        Preferences defaults;
        ScreenRecordingPreferences preferences(defaults);
        SCOPED_TRACE(c.key ? c.key : "empty");
        EXPECT_EQ(preferences.mode(), c.mode);
        EXPECT_EQ(preferences.interval(), c.interval);
        EXPECT_EQ(preferences.idleFrames(), c.idle);
    }
}

// Setting the value that is already in effect still stores the key, here "video", but sends no
// signal. The two later calls change the interval and the idle setting, which makes two
// notifications.
TEST(ScreenRecordingPreferences, EveryAssignmentWritesAndOnlyChangesNotify) {
    Preferences defaults = Preferences::inMemory();
    ScreenRecordingPreferences preferences(defaults);
    int changes = 0;
    QObject::connect(&preferences, &ScreenRecordingPreferences::changed, [&] { ++changes; });
    preferences.setMode(ScreenRecordingMode::video);
    EXPECT_EQ(defaults.string(QStringLiteral("screenRecordingMode")), QStringLiteral("video"));
    EXPECT_EQ(changes, 0);
    // Limits apply on reading, not on writing, so the store holds 0.25 while interval() would give
    // the lower limit.
    preferences.setInterval(0.25);  // stored as given
    EXPECT_EQ(defaults.number(QStringLiteral("timelapseInterval")), 0.25);
    preferences.setIdleFrames(IdleFrameSensitivity::high);
    EXPECT_EQ(defaults.string(QStringLiteral("timelapseIdleFrames")), QStringLiteral("high"));
    EXPECT_EQ(changes, 2);
    // An hour gives 3600 / interval frames, played at 24 per second. An interval of 2 gives 1800
    // frames, or 75 s, hence 1:15. An interval of 60 gives 60 frames, or 2.5 s, and the fraction
    // is dropped: 0:02.
    const struct {
        double interval;
        const char* text;
    } hours[] = {{1, "2:30"}, {2, "1:15"}, {5, "0:30"}, {10, "0:15"}, {30, "0:05"}, {3, "0:50"}, {60, "0:02"}};
    for (const auto& h : hours)
        EXPECT_EQ(ScreenRecordingPreferences::hourLength(h.interval), QString::fromLatin1(h.text)) << h.interval;
}

TEST(RecordingSettingsGroup, ShowsTheTimelapseControlsOnlyInTimelapseMode) {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    ScreenRecordingPreferences preferences(defaults);
    RecordingSettingsGroup group(preferences);
    group.resize(520, group.sizeHint().height());
    EXPECT_EQ(group.title(), QStringLiteral("Screen recording"));
    EXPECT_EQ(group.captions(), QStringList{u"Video records the display hosting Quillmoor at up to 30 frames per "_s
                                            u"second, with the cursor and no audio."_s});
    testing::savePictures(group, QStringLiteral("recording-settings-video"), 520);
    // Emitting the signal plays the part of a click on the control. The mode travels as an int
    // inside the QVariant, so the value sent here must have that same form.
    Q_EMIT group.modeControl().selectionChanged(QVariant::fromValue(int(ScreenRecordingMode::timelapse)));
    EXPECT_EQ(preferences.mode(), ScreenRecordingMode::timelapse);
    QStringList items;
    for (int i = 0; i < group.intervalPicker().count(); ++i)
        items.append(group.intervalPicker().itemText(i));
    EXPECT_EQ(items, (QStringList{u"1 second"_s, u"2 seconds"_s, u"5 seconds"_s, u"10 seconds"_s, u"30 seconds"_s}));
    EXPECT_EQ(group.intervalPicker().currentText(), QStringLiteral("2 seconds"));
    EXPECT_EQ(group.idleFramesPicker().currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(group.captions(),
              (QStringList{u"An hour of work becomes 1:15 of video, before idle frames are skipped."_s,
                           u"Skipping idle frames drops moments when the screen barely changes. Higher skips more."_s,
                           u"Timelapses play at 24 frames per second, have no audio and save as MP4 in Videos/Quillmoor."_s}));
    // QComboBox emits activated when a user picks an item, not when code changes the index. The
    // argument is a position in the list: 3 is the fourth item, 10 seconds.
    Q_EMIT group.intervalPicker().activated(3);
    EXPECT_EQ(defaults.number(QStringLiteral("timelapseInterval")), 10.0);
    EXPECT_EQ(group.captions().first(), QStringLiteral("An hour of work becomes 0:15 of video, before idle frames are skipped."));
    // 3 is a valid stored interval with no entry in the list. The picker must then show no
    // selection, since pointing at a neighbouring item would misstate what is in effect.
    preferences.setInterval(3);
    EXPECT_EQ(group.intervalPicker().currentIndex(), -1);
    testing::savePictures(group, QStringLiteral("recording-settings-timelapse"), 520);
}

}  // namespace
}  // namespace quillmoor::recording_views_test
