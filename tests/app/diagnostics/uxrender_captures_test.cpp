// The native UX captures: the state each capture is taken in, the filter that writes one
// image while every group still makes its changes, and the images themselves.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/ux_native_captures.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"

namespace uxrender_captures_test {
namespace {

using namespace quillmoor;

namespace {

// What the store shows when a capture's state is reached.
struct CaptureState {
    // Values are copied out at the moment of the capture, because the same store moves on to the
    // next state afterwards.
    bool expanded = false;
    bool peeking = false;
    bool demo = false;
    // An empty optional and 0 mean different things here: offline has no snapshot, quiet has a
    // snapshot with no sessions.
    std::optional<qsizetype> sessions;  // none: no snapshot
    std::optional<QString> event;
    std::optional<QString> eventThread;
    std::optional<QString> error;
    std::optional<QuillmoorDetail> detail;
    QList<QuillmoorDetail> history;
    bool palette = false;
    QString recorder;
    std::optional<QString> firstSession;
};

// Turns the recorder's variant into a word that the tests can compare and append to capture names
// such as "Recording-saved".
QString recorderName(const ScreenRecordingState& state) {
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // The last branch takes whatever is not named above it, so a state type added later
            // would read as "failed" until it gets a branch of its own.
            if constexpr (std::is_same_v<T, ScreenRecordingState::Idle>)
                return QStringLiteral("idle");
            else if constexpr (std::is_same_v<T, ScreenRecordingState::Starting>)
                return QStringLiteral("starting");
            else if constexpr (std::is_same_v<T, ScreenRecordingState::Recording>)
                return QStringLiteral("recording");
            else if constexpr (std::is_same_v<T, ScreenRecordingState::Stopping>)
                return QStringLiteral("stopping");
            else if constexpr (std::is_same_v<T, ScreenRecordingState::Saved>)
                return QStringLiteral("saved");
            else
                return QStringLiteral("failed");
        },
        state.value());
}

// Runs every group with a filter that matches nothing, so no image is written, and
// records each capture's state.
QList<std::pair<QString, CaptureState>> observeEveryCapture(const QString& folder, QString& failure) {
    // The filter only stops the images. The groups still change the store, which is why the states
    // can be observed without writing files.
    LegacyCaptures captures(folder, QStringLiteral("None-such"));
    QList<std::pair<QString, CaptureState>> seen;
    // The hook must be set before render() starts. It holds references to locals of this function,
    // which is sound because render() finishes before they go out of scope.
    captures.onCapture = [&](const QString& name) {
        QuillmoorStore& store = captures.store();
        CaptureState state;
        state.expanded = store.expanded();
        state.peeking = store.peeking();
        state.demo = store.demoMode();
        // Without a snapshot both sessions and firstSession stay empty, and the check also keeps
        // the lines below from reading through nothing.
        if (store.snapshot()) {
            state.sessions = store.snapshot()->codex.threads.size();
            if (!store.snapshot()->codex.threads.isEmpty())
                state.firstSession = store.snapshot()->codex.threads.first().id;
        }
        if (store.currentEvent()) {
            state.event = store.currentEvent()->id;
            state.eventThread = store.currentEvent()->threadID;
        }
        state.error = store.lastError();
        state.detail = store.detail();
        state.history = store.detailHistory();
        state.palette = store.paletteVisible();
        state.recorder = recorderName(store.screenRecording().state());
        seen.append({name, state});
    };
    try {
        // The registry callback offers no names either, so nothing matches the filter and the run
        // ends by throwing.
        captures.render([](const QString&) { return QStringList(); });
    } catch (const DiagnosticFailure& error) {
        // The states seen before the throw are kept in the list. If nothing is thrown, failure
        // keeps the caller's value, so the caller compares it with the expected sentence.
        failure = error.message();
    }
    return seen;
}

// Pads the index with zeros to twelve digits: 3 gives 10000000-0000-4000-8000-000000000003. The
// results must equal the thread ids of the sample sessions.
QString sessionID(int index) {
    return QStringLiteral("10000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}

}  // namespace

TEST(UXRenderCapturesTest, FortyFiveCapturesInTheirGroupsOrder) {
    const QStringList& names = LegacyCaptures::names();
    EXPECT_EQ(names.size(), 45);
    // A set drops duplicates, so 45 entries left in it mean that the 45 names are distinct.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 45);
    EXPECT_EQ(names.first(), QStringLiteral("Inbox-working"));
    // "Type-scale" must follow "More" directly. If both were missing, the left side would be 0 and
    // the right side -1, so the check would still fail.
    EXPECT_EQ(names.indexOf(QStringLiteral("More")) + 1, names.indexOf(QStringLiteral("Type-scale")));
    EXPECT_EQ(names.last(), QStringLiteral("Connections-projects"));
}

TEST(UXRenderCapturesTest, EachCaptureIsTakenInTheStateItsGroupBuiltUpToIt) {
    QTemporaryDir folder;
    QString failure;
    const auto seen = observeEveryCapture(folder.path(), failure);
    // A name nothing knows ends the run after every group ran, without an image.
    EXPECT_EQ(failure, QStringLiteral("No native UX fixture matches that name."));
    // Proves that the filter held back the files even though the groups ran.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // The More and type-scale groups do no work under another filter.
    QStringList expected = LegacyCaptures::names();
    expected.removeAll(QStringLiteral("More"));
    expected.removeAll(QStringLiteral("Type-scale"));
    QStringList names;
    QHash<QString, CaptureState> states;
    for (const auto& [name, state] : seen) {
        names << name;
        states.insert(name, state);
    }
    // Comparing the list catches a wrong order and a repeated name, which the hash would hide by
    // keeping the last state. It stops the test on a mismatch, because the lookups below would
    // otherwise read default states.
    ASSERT_EQ(names, expected);

    EXPECT_TRUE(states[QStringLiteral("Inbox-working")].expanded);
    EXPECT_EQ(states[QStringLiteral("Inbox-working")].sessions, 3);
    EXPECT_EQ(states[QStringLiteral("Inbox-attention")].sessions, 6);
    // The hash is not const, so operator[] inserts a name it lacks and may move its entries.
    // References like this one stay valid as long as the names looked up later exist.
    const CaptureState& crown = states[QStringLiteral("Crown-attention")];
    EXPECT_FALSE(crown.expanded);
    EXPECT_FALSE(crown.peeking);
    EXPECT_TRUE(states[QStringLiteral("Peek-attention")].peeking);
    // The peek is hidden again before the notices.
    const CaptureState& toast = states[QStringLiteral("Toast-attention")];
    EXPECT_FALSE(toast.peeking);
    // The two notices carry different event ids, so the second toast must come from a new event
    // and not from the first one left standing.
    EXPECT_EQ(toast.event, QStringLiteral("render-only"));
    EXPECT_EQ(toast.eventThread, sessionID(0));
    EXPECT_EQ(states[QStringLiteral("Toast-finished")].event, QStringLiteral("render-only-2"));
    EXPECT_EQ(states[QStringLiteral("Toast-finished")].eventThread, sessionID(3));
    // The finished notice has to be gone before the inbox behind it is captured.
    EXPECT_FALSE(states[QStringLiteral("Inbox-finished")].event.has_value());

    // Quiet: a snapshot without sessions. Offline: no snapshot, no sample data, the error.
    EXPECT_EQ(states[QStringLiteral("Inbox-quiet")].sessions, 0);
    EXPECT_FALSE(states[QStringLiteral("Crown-quiet")].expanded);
    const CaptureState& offline = states[QStringLiteral("Inbox-offline")];
    // has_value() is tested rather than a count, since a snapshot with no sessions would be the
    // quiet state instead.
    EXPECT_FALSE(offline.sessions.has_value());
    EXPECT_FALSE(offline.demo);
    EXPECT_EQ(offline.error,
              QStringLiteral("This SSH source is offline. Check its connection or choose another machine."));

    EXPECT_EQ(states[QStringLiteral("Machines")].detail, QuillmoorDetail::machines());
    const std::pair<QuillmoorMetric, const char*> metrics[] = {{QuillmoorMetric::cpu, "Metric-cpu"},
                                                               {QuillmoorMetric::memory, "Metric-memory"},
                                                               {QuillmoorMetric::tokens, "Metric-tokens"},
                                                               {QuillmoorMetric::temperature, "Metric-temperature"}};
    for (const auto& [metric, metricName] : metrics) {
        const QString name = QString::fromLatin1(metricName);
        SCOPED_TRACE(metricName);
        // Stops before operator[] could insert an empty state under a missing name.
        ASSERT_TRUE(states.contains(name));
        EXPECT_EQ(states[name].detail, QuillmoorDetail::metric(metric));
        // The history holds the machines page alone for all four metrics. If one metric were
        // opened on top of another, the earlier metric would show up here as well.
        EXPECT_EQ(states[name].history, QList<QuillmoorDetail>{QuillmoorDetail::machines()});
    }
    EXPECT_EQ(states[QStringLiteral("Chat-detail")].detail, QuillmoorDetail::thread(sessionID(1)));
    // The palette lies over the chat page in this capture and must be closed again by the time the
    // voice page is taken.
    EXPECT_TRUE(states[QStringLiteral("Search-over-chat")].palette);
    EXPECT_FALSE(states[QStringLiteral("Voice-prompt")].palette);
    EXPECT_EQ(states[QStringLiteral("Voice-prompt")].detail, QuillmoorDetail::voice());
    // The session's page stays selected after the session left the snapshot.
    const CaptureState& unavailable = states[QStringLiteral("Chat-unavailable")];
    EXPECT_EQ(unavailable.detail, QuillmoorDetail::thread(sessionID(0)));
    EXPECT_EQ(unavailable.sessions, 0);

    EXPECT_EQ(states[QStringLiteral("Music-long-saved-result")].recorder, QStringLiteral("saved"));
    EXPECT_EQ(states[QStringLiteral("Voice-long-error-recording-error")].recorder, QStringLiteral("failed"));
    // Each recorder state is captured twice, once in the open panel and once in the closed crown,
    // so the six words stand for twelve captures. The word is both the end of the name and the
    // expected recorder state.
    for (const char* recorder : {"idle", "starting", "recording", "stopping", "saved", "failed"}) {
        const QString state = QString::fromLatin1(recorder);
        SCOPED_TRACE(recorder);
        EXPECT_TRUE(states[QStringLiteral("Recording-") + state].expanded);
        EXPECT_EQ(states[QStringLiteral("Recording-") + state].recorder, state);
        EXPECT_FALSE(states[QStringLiteral("Crown-") + state].expanded);
        EXPECT_EQ(states[QStringLiteral("Crown-") + state].recorder, state);
    }
    // The quiet, offline and unavailable states emptied the store, so three sessions here show
    // that the sample snapshot was put back.
    EXPECT_EQ(states[QStringLiteral("Inbox-increased-contrast")].sessions, 3);
}

TEST(UXRenderCapturesTest, AFilterWritesItsOneImageCroppedToThePanelInUse) {
    QTemporaryDir folder;
    LegacyCaptures captures(folder.path(), QStringLiteral("Toast-finished"));
    bool registryAsked = false;
    // The callback just notes that it was asked. The filter names a native capture, so the
    // registry should not be consulted at all.
    const QStringList written = captures.render([&](const QString&) {
        registryAsked = true;
        return QStringList();
    });
    EXPECT_EQ(written, QStringList{QStringLiteral("Toast-finished")});
    // With a name the registry does not follow.
    EXPECT_FALSE(registryAsked);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Toast-finished.png")});
    const QImage image(QDir(folder.path()).filePath(QStringLiteral("Toast-finished.png")));
    ASSERT_FALSE(image.isNull());
    // Pixels are divided by the image's own ratio to get points: 1536 pixels at ratio 2 would be
    // 768.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 768);
    // Height has only an upper limit, because the crop follows the panel in use and not a fixed
    // canvas.
    EXPECT_LE(image.height() / image.devicePixelRatio(), 560);
}

TEST(UXRenderCapturesTest, TheConnectionsPageIsSixHundredPointsSquareWithTheSampleProjects) {
    QTemporaryDir folder;
    LegacyCaptures captures(folder.path(), QStringLiteral("Connections-projects"));
    EXPECT_EQ(captures.render([](const QString&) { return QStringList(); }),
              QStringList{QStringLiteral("Connections-projects")});
    const QImage image(QDir(folder.path()).filePath(QStringLiteral("Connections-projects.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(600, 600));
    // These values come straight from the sample configuration. They check the data meant for the
    // page, not what can be read in the image.
    const SignalsConfiguration sample = QuillmoorUXDiagnostics::signalsConfiguration();
    EXPECT_EQ(sample.mixpanelProjects.size(), 3);
    EXPECT_EQ(sample.mixpanelRegion, QStringLiteral("eu"));
}

}  // namespace
}  // namespace uxrender_captures_test
