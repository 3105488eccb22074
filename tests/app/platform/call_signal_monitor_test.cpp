/*
 * Checks how microphone and camera use are turned into the state "in a call". Camera use is read
 * from a made-up process and device tree, and microphone use from a private sound server that a
 * real recorder connects to. Both reach the monitor through the event loop, so the tests turn the
 * loop until the expected state appears. The monitor's own delays run on a fake clock, which the
 * tests move by hand. Two further tests need no server: one filters a hand-built sound state, the
 * other counts the app's own captures.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/platform/call_signal_monitor.h"
#include "app/platform/camera_users.h"
#include "app/platform/pulse_audio_client.h"
#include "support/fake_timers.h"
#include "support/private_sound_server.h"

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;

namespace quillmoor {
namespace {

// Runs the event loop in turns of at most 20 ms until the condition holds or a minute of real time
// has passed. A fake clock does not move meanwhile.
template <typename Predicate>
bool inTime(Predicate done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the very last turn still counts.
    return done();
}

// A /proc and a /dev of a test's own: processes whose descriptors lead where it says.
class CameraFixture {
public:
    CameraFixture() {
        QDir(m_root.path()).mkpath(u"proc"_s);
        QDir(m_root.path()).mkpath(u"dev"_s);
        // An ordinary empty file stands for the node; opening and closing it is all the tests
        // need.
        QFile node(devices() + u"/video0"_s);
        node.open(QIODevice::WriteOnly);
    }
    QString processes() const { return m_root.filePath(u"proc"_s); }
    QString devices() const { return m_root.filePath(u"dev"_s); }
    // Process `pid` holds descriptor `fd` open on `target`.
    void open(int pid, int fd, const QString& target) const {
        // open(4242, 9, target) makes the link proc/4242/fd/9, laid out as in the real /proc.
        const QString folder = processes() + u"/%1/fd"_s.arg(pid);
        QDir().mkpath(folder);
        // The target need not exist, as only the link's text counts. An existing link is not
        // overwritten, so a descriptor must be closed before it is opened on something else.
        QFile::link(target, folder + u"/%1"_s.arg(fd));
    }
    void close(int pid, int fd) const { QFile::remove(processes() + u"/%1/fd/%2"_s.arg(pid).arg(fd)); }
    // What a camera program does to the node: open it, then close it.
    void touchNode() const {
        QFile node(devices() + u"/video0"_s);
        node.open(QIODevice::ReadOnly);
    }

private:
    // The tree is deleted with the fixture, so the fixture has to be declared before whatever
    // watches it.
    QTemporaryDir m_root;
};

TEST(CameraUsers, AnyProcessWithAVideoNodeOpenIsACamera) {
    CameraFixture fixture;
    struct Case {
        const char* name;
        QString target;
        bool camera;
    };
    for (const Case& c : {Case{"a video node", fixture.devices() + u"/video0"_s, true},
                          Case{"another node", fixture.devices() + u"/snd/pcmC0D0c"_s, false},
                          Case{"a file", u"/home/someone/video.mp4"_s, false}}) {
        SCOPED_TRACE(c.name);
        fixture.open(4242, 9, c.target);
        EXPECT_EQ(CameraUsers::anyOpen(fixture.processes(), fixture.devices()), c.camera);
        // Frees the descriptor's name for the next case and keeps an earlier camera from counting
        // there.
        fixture.close(4242, 9);
    }
    // Entries of /proc that are no processes are passed over.
    QDir(fixture.processes()).mkpath(u"self/fd"_s);
    // The link does lead to the video node, so only the folder's name, which is no process number,
    // can make the answer false.
    QFile::link(fixture.devices() + u"/video0"_s, fixture.processes() + u"/self/fd/3"_s);
    EXPECT_FALSE(CameraUsers::anyOpen(fixture.processes(), fixture.devices()));
}

TEST(CameraUsers, OpeningAndClosingTheNodeLeadsToANewScan) {
    CameraFixture fixture;
    CameraUsers cameras(fixture.processes(), fixture.devices());
    cameras.start();
    // Before the first scan "not in use" would prove nothing, so the test waits for that scan.
    ASSERT_TRUE(inTime([&] { return cameras.scanned(); }));
    EXPECT_FALSE(cameras.inUse());

    fixture.open(77, 5, fixture.devices() + u"/video0"_s);
    // The link is changed before the node is touched, here and below, so the scan that the touch
    // sets off already finds the new state.
    fixture.touchNode();
    ASSERT_TRUE(inTime([&] { return cameras.inUse(); }));
    fixture.close(77, 5);
    fixture.touchNode();
    ASSERT_TRUE(inTime([&] { return !cameras.inUse(); }));
}

TEST(CallSignalMonitor, AnotherAppsMicrophoneIsInUseAtOnceAndACallFiveSecondsLater) {
    // A null source gives the server an input that needs no sound hardware.
    PrivateSoundServer server({u"module-null-source source_name=desk_mic"_s});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    CameraFixture fixture;
    PulseAudioClient sound(server.address());
    CameraUsers cameras(fixture.processes(), fixture.devices());
    FakeTimers timers(1000);
    // Timers and time come from the same fake clock, so one advance() moves both together.
    CallSignalMonitor monitor({&sound, &cameras, &timers, [&] { return timers.now(); }, 1});
    EXPECT_FALSE(monitor.state());
    monitor.start();
    ASSERT_TRUE(inTime([&] { return monitor.state().has_value(); }));
    EXPECT_FALSE(monitor.state()->micInUse);

    QProcess zoom;
    zoom.setProcessEnvironment(server.environmentFor());
    // The recorded samples go to the null device, or they would pile up in the QProcess buffer.
    zoom.setStandardOutputFile(QProcess::nullDevice());
    // The recorder is parec, but it gives its binary as zoom, and that is the name the monitor
    // reports it by.
    zoom.start(server.parec(), {u"--device=desk_mic"_s, u"--raw"_s, u"--property=application.process.binary=zoom"_s});
    ASSERT_TRUE(inTime([&] { return monitor.state()->micInUse; }));
    ASSERT_TRUE(monitor.state()->micApp);
    EXPECT_EQ(monitor.state()->micApp->name, u"Zoom"_s);
    EXPECT_EQ(monitor.state()->micApp->bundleID, u"us.zoom.xos"_s);
    EXPECT_FALSE(monitor.state()->inCall);

    // 4.9 s and then 0.1 s close in on the limit from both sides: no call just before five
    // seconds, a call on reaching them.
    timers.advance(4.9);
    EXPECT_FALSE(monitor.state()->inCall);
    timers.advance(0.1);
    EXPECT_TRUE(monitor.state()->inCall);

    // The call is held 3 s after Zoom stops listening.
    zoom.kill();
    zoom.waitForFinished(60000);
    ASSERT_TRUE(inTime([&] { return !monitor.state()->micInUse; }));
    EXPECT_TRUE(monitor.state()->inCall);
    timers.advance(3);
    EXPECT_FALSE(monitor.state()->inCall);
    // No timer may stay behind once the call is over.
    EXPECT_EQ(timers.pending(), 0);
}

TEST(CallSignalMonitor, AnOpenCameraIsACallAtOnce) {
    CameraFixture fixture;
    fixture.open(900, 4, fixture.devices() + u"/video0"_s);
    // Nothing listens at this address, so the state must arrive without a sound server, and the
    // call below rests on the camera alone.
    PulseAudioClient sound(u"unix:/nonexistent/quillmoor-no-server"_s);
    CameraUsers cameras(fixture.processes(), fixture.devices());
    FakeTimers timers;
    CallSignalMonitor monitor({&sound, &cameras, &timers, [&] { return timers.now(); }, 1});
    monitor.start();
    ASSERT_TRUE(inTime([&] { return monitor.state().has_value(); }));
    EXPECT_TRUE(monitor.state()->camera);
    // The clock was never advanced, so an open camera has no five-second delay as the microphone
    // has.
    EXPECT_TRUE(monitor.state()->inCall);
    EXPECT_FALSE(monitor.state()->micInUse);
}

TEST(CallSignalMonitor, MicrophoneClientsArePausedFreeStreamsOnRealInputsNamedByTheAliasTable) {
    const auto input = [](quint32 index, bool monitor) {
        SoundNode node;
        node.index = index;
        node.isOutput = false;
        node.isMonitor = monitor;
        return node;
    };
    const auto capture = [](quint32 source, bool corked, const QString& binary, const QString& name, qint64 pid) {
        SoundCapture made;
        made.sourceIndex = source;
        made.corked = corked;
        made.binary = binary;
        made.applicationName = name;
        made.processId = pid;
        return made;
    };
    SoundServerState state;
    state.inputs = {input(1, false), input(2, true)};
    // Process 12 is dropped because its stream is corked, 13 because source 2 is a monitor. That
    // leaves 11 and 14, in this order.
    state.captures = {capture(1, false, u"firefox-esr"_s, u"Firefox"_s, 11), capture(1, true, u"zoom"_s, {}, 12),
                      capture(2, false, u"zoom"_s, {}, 13), capture(1, false, u"arecord"_s, {}, 14)};
    const QList<MicClient> clients = CallSignalMonitor::micClients(state);
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients[0], (MicClient{11, u"org.mozilla.firefox"_s, u"Firefox"_s}));
    // No alias is known for arecord, so it has no bundle ID, and with an empty application name
    // the binary serves as the name.
    EXPECT_EQ(clients[1], (MicClient{14, std::nullopt, u"arecord"_s}));
    EXPECT_EQ(CallApp(clients[0]).name, u"Firefox"_s);
}

TEST(CallSignalMonitor, AnOwnCaptureEndedTwiceNeverTakesTheCountBelowZero) {
    const int before = CallSignalMonitor::ownCaptures();
    CallSignalMonitor::ownCapture(true);
    CallSignalMonitor::ownCapture(false);
    CallSignalMonitor::ownCapture(false);
    // The count is shared by the whole process, hence the comparison with its earlier value. From
    // 0 it goes 1, 0, 0; from 2 it goes 3, 2, 1.
    EXPECT_EQ(CallSignalMonitor::ownCaptures(), std::max(0, before - 1));
    // A later capture counts as running again at once.
    CallSignalMonitor::ownCapture(true);
    EXPECT_GT(CallSignalMonitor::ownCaptures(), 0);
    // Ends the capture again so that the shared count is not left raised for later tests.
    CallSignalMonitor::ownCapture(false);
}

}  // namespace
}  // namespace quillmoor
