// The real program launched in a temporary home under Xvfb, as a user who finished the
// welcome and watches this computer, with a preloaded probe that logs every process it
// starts and every file it syncs among its own log lines: until its crown's first frame
// is on the screen it starts no other program and its GUI thread syncs no file; what it
// put off follows the frame.

#include <sys/prctl.h>

#include <csignal>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

constexpr char kFirstFrame[] = "The crown's first frame is on the screen";

// What the probe logged, split at the app's first-frame line: the probe's lines before it
// and after it; `framed` says whether that line came.
struct LaunchLog {
    QStringList before;
    QStringList after;
    bool framed = false;
};

LaunchLog readLaunchLog(const QString& path) {
    LaunchLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return log;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.contains(kFirstFrame))
            log.framed = true;
        else if (line.startsWith("launch-probe: "))
            (log.framed ? log.after : log.before) << QString::fromUtf8(line.mid(14));
    }
    return log;
}

// A process started, or a file synced on the GUI thread: what holds the first frame back.
bool holdsTheFrame(const QString& probed) {
    const bool sync = probed.startsWith(QStringLiteral("fsync")) || probed.startsWith(QStringLiteral("fdatasync"));
    return !sync || probed.endsWith(QStringLiteral(" on main"));
}

TEST(LaunchFirstFrameX11Test, NothingStartsOrSyncsOnTheGuiThreadBeforeTheCrownsFirstFrame) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "Skipped: no X display";
    const testing::HangGuard guard("the launch up to its first frame", std::chrono::minutes(2));

    testing::TempHome home;
    {
        Preferences defaults;
        defaults.setValue("welcomeCompleted", true);
        defaults.setValue("watchThisMac", true);
    }
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLMOOR_LAUNCH_PROBE));
    // No bus and no sound server of the desktop the tests run on.
    const QString nothing = QStringLiteral("unix:path=") + runtime + QStringLiteral("/nothing");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), nothing);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nothing);
    environment.insert(QStringLiteral("PULSE_SERVER"), nothing);

    const QString logPath = home.path() + QStringLiteral("/launch.log");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.setStandardOutputFile(QProcess::nullDevice());
    // One file opened for appending: the probe's lines and the app's log keep their order.
    program.setStandardErrorFile(logPath, QIODevice::Append);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(QStringLiteral(QUILLMOOR_APP_PATH), {});
    ASSERT_TRUE(program.waitForStarted(60'000));
    const auto ended = [&program] {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(60'000)) {
                program.kill();
                program.waitForFinished(60'000);
            }
        }
    };

    // The frame, then what waited for it: the link handler's desktop entry is synced and
    // xdg-mime started, so the probe is seen to see them.
    LaunchLog log;
    const bool seen = QTest::qWaitFor(
        [&] {
            log = readLaunchLog(logPath);
            return (log.framed && !log.after.isEmpty()) || program.state() != QProcess::Running;
        },
        60'000);
    ended();
    QFile file(logPath);
    file.open(QIODevice::ReadOnly);
    const std::string text = file.readAll().toStdString();
    ASSERT_TRUE(seen && log.framed) << "no first frame within a minute: " << text;
    ASSERT_FALSE(log.after.isEmpty()) << "the probe saw nothing after the frame: " << text;

    QStringList held;
    for (const QString& probed : std::as_const(log.before))
        if (holdsTheFrame(probed))
            held << probed;
    EXPECT_TRUE(held.isEmpty()) << held.size() << " before the first frame (" << held.join(u", ").toStdString()
                                << "): " << text;
}

}  // namespace
}  // namespace quillmoor
