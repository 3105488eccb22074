/*
 * Feeds microphone and camera readings with explicit times to CallSignal and checks the resulting
 * call state. Readings go in through update, time alone passes through advance, and nextChange
 * says when advance is next due, or nothing when no timer is pending. A microphone must stay in
 * use for five seconds before it makes a call, a camera makes one at once, and the call outlives
 * its last input by three seconds. The app's own process and system speech daemons are left out,
 * and one of the remaining clients is named.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/curtain/call_signal.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr qint32 kOwnPID = 500;

MicClient client(qint32 pid, std::optional<QString> bundleID, std::optional<QString> name = std::nullopt) {
    return MicClient{pid, std::move(bundleID), std::move(name)};
}

// The last field says whether the app itself is capturing. It stays false here, so tests that need
// it build CallInputs by hand.
CallInputs mic(QList<MicClient> clients, bool camera = false) {
    return CallInputs{MicReading::processes(std::move(clients)), camera, false};
}

CallInputs quiet() {
    return mic({});
}

CallInputs cameraOnly() {
    return mic({}, true);
}

const MicClient kZoom = client(10, u"us.zoom.xos"_s, u"zoom.us"_s);
const MicClient kSafari = client(11, u"com.apple.Safari"_s, u"Safari"_s);

TEST(CallSignal, MicrophoneUseCountsAsACallOnlyAfterFiveSeconds) {
    CallSignal signal(kOwnPID, quiet(), 100);
    EXPECT_EQ(signal.nextChange(), std::nullopt);

    signal.update(mic({kZoom}), 110);
    EXPECT_FALSE(signal.state().inCall);
    EXPECT_TRUE(signal.state().micInUse);
    EXPECT_EQ(signal.state().micApp, CallApp(u"Zoom"_s, u"us.zoom.xos"_s, CallApp::Kind::call));
    EXPECT_EQ(signal.nextChange(), 115.0);

    signal.update(mic({kZoom}), 112);  // the wait runs from the first reading that saw it
    EXPECT_EQ(signal.nextChange(), 115.0);
    signal.advance(114.9);
    EXPECT_FALSE(signal.state().inCall);

    // Stopping at 4.9 s never makes a call, and the next use waits the full 5 s again.
    signal.update(quiet(), 114.9);
    EXPECT_FALSE(signal.state().inCall);
    EXPECT_FALSE(signal.state().micInUse);
    EXPECT_EQ(signal.state().micApp, std::nullopt);
    EXPECT_EQ(signal.nextChange(), std::nullopt);
    signal.update(mic({kZoom}), 120);
    signal.advance(124.9);
    EXPECT_FALSE(signal.state().inCall);
    signal.advance(125);
    EXPECT_TRUE(signal.state().inCall);
    EXPECT_EQ(signal.nextChange(), std::nullopt);  // held by the microphone
}

TEST(CallSignal, MicrophoneInUseAtCreationIsACallAtOnce) {
    // Use already under way in the first reading is taken as a call without the five-second wait.
    const CallSignal signal(kOwnPID, mic({kZoom}), 100);
    EXPECT_TRUE(signal.state().inCall);
    EXPECT_EQ(signal.nextChange(), std::nullopt);
}

TEST(CallSignal, ACameraIsACallAtOnceAndIsHeldThreeSecondsAfterItStops) {
    CallSignal signal(kOwnPID, quiet(), 100);
    signal.update(cameraOnly(), 101);
    // The fields are inCall, micInUse, micApp and camera, in that order.
    EXPECT_EQ(signal.state(), (CallState{true, false, std::nullopt, true}));
    EXPECT_EQ(signal.nextChange(), std::nullopt);

    signal.update(quiet(), 110);
    EXPECT_TRUE(signal.state().inCall);
    EXPECT_FALSE(signal.state().camera);
    // The hold is counted from the reading that found both inputs off: 110 + 3 = 113.
    EXPECT_EQ(signal.nextChange(), 113.0);
    signal.advance(112.9);
    EXPECT_TRUE(signal.state().inCall);
    signal.advance(113);
    EXPECT_FALSE(signal.state().inCall);
    EXPECT_EQ(signal.nextChange(), std::nullopt);
}

TEST(CallSignal, MicrophoneBackDuringTheHoldKeepsTheCall) {
    CallSignal signal(kOwnPID, cameraOnly(), 100);
    signal.update(quiet(), 110);
    signal.update(mic({kZoom}), 112);  // 2 s into the hold
    EXPECT_TRUE(signal.state().inCall);
    // The call had not ended, so the returning microphone holds it at once instead of starting a
    // new five-second wait, and the end that was pending at 113 is dropped.
    EXPECT_EQ(signal.nextChange(), std::nullopt);
    signal.advance(116);
    EXPECT_TRUE(signal.state().inCall);

    // After the call ended the microphone needs its 5 s again.
    signal.update(quiet(), 120);
    signal.advance(123);
    EXPECT_FALSE(signal.state().inCall);
    signal.update(mic({kZoom}), 124);
    EXPECT_FALSE(signal.state().inCall);
    // The hold ran out at 123, so the use seen at 124 is a new one and waits until 124 + 5 = 129.
    EXPECT_EQ(signal.nextChange(), 129.0);
}

TEST(CallSignal, TheAppsOwnCaptureNeverCounts) {
    // Per process, the own process is dropped whatever ownCaptureRunning says.
    for (bool ownCapture : {false, true}) {
        CallInputs own{MicReading::processes({client(kOwnPID, u"app.quillmoor"_s)}), false, ownCapture};
        const CallSignal signal(kOwnPID, own, 100);
        EXPECT_FALSE(signal.state().inCall);
        EXPECT_FALSE(signal.state().micInUse);
    }
    // Device-wide, a running device counts only while the app itself does not capture.
    const CallSignal quietDevice(kOwnPID, CallInputs{MicReading::device(true), false, true}, 100);
    // A device reading has no list of processes, so the app's own capture can be told only from
    // its flag, and while that is set the running device is disregarded.
    EXPECT_FALSE(quietDevice.state().micInUse);
    EXPECT_FALSE(quietDevice.state().inCall);
    const CallSignal busyDevice(kOwnPID, CallInputs{MicReading::device(true), false, false}, 100);
    EXPECT_TRUE(busyDevice.state().micInUse);
    EXPECT_TRUE(busyDevice.state().inCall);
    EXPECT_EQ(busyDevice.state().micApp, std::nullopt);
}

TEST(CallSignal, NamesTheClientFromTheKnownApps) {
    using K = CallApp::Kind;
    struct Case {
        MicClient client;
        CallApp expected;
    };
    // An id that continues a known one after a dot still matches, so com.apple.FaceTime.extra is
    // FaceTime, while FaceTimeX and the upper-case XOS do not match. An unmatched client keeps its
    // own name and gets the kind other. The bundle id is passed on unchanged in every row.
    const QList<Case> cases{
        {client(1, u"com.apple.FaceTime.extra"_s), {u"FaceTime"_s, u"com.apple.FaceTime.extra"_s, K::call}},
        {client(1, u"com.google.Chrome.beta"_s), {u"Google Chrome"_s, u"com.google.Chrome.beta"_s, K::browser}},
        {client(1, u"com.microsoft.teams2"_s), {u"Microsoft Teams"_s, u"com.microsoft.teams2"_s, K::call}},
        {client(1, u"com.apple.FaceTimeX"_s, u"Other"_s), {u"Other"_s, u"com.apple.FaceTimeX"_s, K::other}},
        {client(1, u"com.apple.WebKit.GPU"_s), {u"Safari"_s, u"com.apple.WebKit.GPU"_s, K::browser}},
        {client(1, std::nullopt, u"sox"_s), {u"sox"_s, std::nullopt, K::other}},
        {client(1, u"us.zoom.XOS"_s, u"zoom"_s), {u"zoom"_s, u"us.zoom.XOS"_s, K::other}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallApp(c.client), c.expected) << c.client.bundleID.value_or(u"-"_s).toStdString();
}

TEST(CallSignal, IgnoresTheSystemSpeechDaemons) {
    struct Case {
        std::optional<QString> bundleID;
        std::optional<QString> name;
        bool daemon;
    };
    // A client is a daemon if its process name matches, or if its bundle id is com.apple. plus
    // such a name. The process name alone decides for com.example.tool, while com.example.heard
    // without a name is no daemon because its prefix differs.
    const QList<Case> cases{
        {std::nullopt, u"corespeechd"_s, true},
        {u"com.apple.assistantd"_s, std::nullopt, true},
        {u"com.apple.corespeechd"_s, std::nullopt, true},
        {std::nullopt, u"heard"_s, true},
        {u"com.example.heard"_s, std::nullopt, false},
        {u"com.apple.Safari"_s, u"Safari"_s, false},
        {u"com.example.tool"_s, u"heard"_s, true},
        {u"com.apple."_s, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const MicClient daemon = client(7, c.bundleID, c.name);
        EXPECT_EQ(daemon.isSystemDaemon(), c.daemon) << c.bundleID.value_or(u"-"_s).toStdString();
        const CallSignal signal(kOwnPID, mic({daemon}), 100);
        EXPECT_EQ(signal.state().micInUse, !c.daemon);
    }
}

TEST(CallSignal, PrefersCallAppsThenBrowsersThenTheFirstListed) {
    EXPECT_EQ(CallSignal(kOwnPID, mic({kZoom, kSafari}), 0).state().micApp->name, u"Zoom"_s);
    // Listing Safari first must not matter: the kind outranks the order, and the order decides
    // between clients of equal rank.
    EXPECT_EQ(CallSignal(kOwnPID, mic({kSafari, kZoom}), 0).state().micApp->name, u"Zoom"_s);
    const MicClient first = client(20, u"com.example.one"_s, u"One"_s);
    const MicClient second = client(21, u"com.example.two"_s, u"Two"_s);
    EXPECT_EQ(CallSignal(kOwnPID, mic({first, second}), 0).state().micApp->name, u"One"_s);
    EXPECT_EQ(CallSignal(kOwnPID, mic({first, kSafari}), 0).state().micApp->name, u"Safari"_s);
}

TEST(CallSignal, KindRawValues) {
    for (qint64 raw = 0; raw < 3; ++raw)
        EXPECT_EQ(toRaw(*callAppKindFromRaw(raw)), raw);
    // Numbers outside the enum must give no value instead of an invalid kind.
    EXPECT_EQ(callAppKindFromRaw(3), std::nullopt);
    EXPECT_EQ(callAppKindFromRaw(-1), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
