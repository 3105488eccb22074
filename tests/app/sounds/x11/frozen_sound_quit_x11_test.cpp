// The real program quitting while its noise is stuck on a sound server that stopped
// answering: started in a temporary home under Xvfb, noise played from the Sounds pane
// with the keyboard, the server frozen (SIGSTOP), noise stopped and started again (the new
// stream waits for the frozen server for good), then the program asked to quit.

#include <sys/prctl.h>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include "core/foundation/preferences.h"
#include "core/modules/module_settings.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"
#include "support/temp_home.h"
#include "support/x11_client.h"

namespace quillmoor {
namespace {

// The index of the noise stream the server plays (mono float samples; the sound engine's
// own first stream is 16-bit and closes at once); empty while there is none.
QString frozenQuitNoiseStream(const testing::PrivateSoundServer& server) {
    const QString streams =
        server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    for (const QString& line : streams.split(u'\n'))
        if (line.contains(QStringLiteral("float32")))
            return line.section(u'\t', 0, 0).trimmed();
    return {};
}

// The test's own connection to the X server the program shows on.
class FrozenQuitDisplay : public testing::X11Client {
public:
    // The process that owns the window with the keyboard focus (its _NET_WM_PID).
    std::optional<qint64> focusedProcess() const {
        const auto owner = focused();
        return owner ? std::optional<qint64>(owner->second) : std::nullopt;
    }

    // A press and release of the key that types `keysym`.
    bool type(xcb_keysym_t keysym) const { return X11Client::type({keysym}); }
};

// The system call the program's thread named `name` waits in (202: futex), or none.
std::optional<int> frozenQuitThreadCall(qint64 pid, const QString& name) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name.toLatin1())
            continue;
        QFile call(tasks.filePath(task + QStringLiteral("/syscall")));
        if (!call.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool number = false;
        const int value = call.readAll().split(' ').value(0).toInt(&number);
        return number ? std::optional<int>(value) : std::nullopt;
    }
    return std::nullopt;
}

// Waits until `done` holds; false when a minute passes or the program ends first.
template <typename Done>
bool frozenQuitWaitFor(Done done, const QProcess& program) {
    bool held = false;
    return QTest::qWaitFor([&] { return (held = done()) || program.state() != QProcess::Running; }, 60'000) && held;
}

class FrozenSoundQuitX11Test : public ::testing::TestWithParam<int> {};

// Whatever the sound server does, the quit (SIGTERM or SIGINT, both taking the app's own
// quit path) ends the program with status 0 within its bound: never the audio library's
// abort at exit (134), never a hang.
TEST_P(FrozenSoundQuitX11Test, TheAppQuitsWithStatusZeroWhileItsNoiseIsStuck) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "Skipped: no X display";
    testing::PrivateSoundServer server({QStringLiteral("module-null-sink sink_name=quillmoor_quit_speaker")});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    FrozenQuitDisplay display;
    ASSERT_TRUE(display.ok());
    const testing::HangGuard guard("the quit with a frozen sound server", std::chrono::minutes(2));

    // A home whose user finished the welcome and turned Sounds on.
    testing::TempHome home;
    {
        Preferences defaults;
        defaults.setValue("welcomeCompleted", true);
        QuillmoorModuleSettings({QuillmoorModuleID::sounds}).save(defaults);
    }
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = server.environmentFor();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("XDG_STATE_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No bus of the desktop the tests run on.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
    environment.remove(QStringLiteral("QUILLMOOR_PERSPECTIVE_PREVIEW"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    // Gone with the test, whatever ends it.
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(QStringLiteral(QUILLMOOR_APP_PATH), {QStringLiteral("quillmoor://open/sounds")});
    ASSERT_TRUE(program.waitForStarted(60'000));
    const auto endProgram = [&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(60'000);
        }
        return program.readAllStandardError().toStdString();
    };

    // The link opens the panel on Sounds with the keyboard: Space plays noise.
    if (!frozenQuitWaitFor([&] { return display.focusedProcess() == program.processId(); }, program))
        FAIL() << "the panel never took the keyboard: " << endProgram();
    ASSERT_TRUE(display.type(0x20)) << "no key types a space";
    if (!frozenQuitWaitFor([&] { return !frozenQuitNoiseStream(server).isEmpty(); }, program))
        FAIL() << "no noise played: " << endProgram();

    // The server stops answering while noise plays; the user stops the noise and starts it
    // again, and the new stream waits inside the audio library.
    server.freeze(true);
    ASSERT_TRUE(display.type(0x20));
    ASSERT_TRUE(display.type(0x20));
    if (!frozenQuitWaitFor([&] { return frozenQuitThreadCall(program.processId(), QStringLiteral("qm-sound")) == 202; },
                           program))
        FAIL() << "the sound thread never waited on the frozen server: " << endProgram();

    // The frozen server never answers: a quit that waited on it without a bound would
    // outlast this hang guard.
    ::kill(pid_t(program.processId()), GetParam());
    const bool ended = program.waitForFinished(120000);
    server.freeze(false);
    const std::string errors = endProgram();
    ASSERT_TRUE(ended) << "still running 120 s after the quit: " << errors;
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
    // The quit met the stuck sound thread, as the user's stop and start left it.
    EXPECT_NE(errors.find("stuck in the audio library"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Signals, FrozenSoundQuitX11Test, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
}  // namespace quillmoor
