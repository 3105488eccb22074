#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "support/private_sound_server.h"

namespace quillmoor {
namespace {

#ifdef QUILLMOOR_APP_PATH

// The environment of the real program: its own home and runtime folder, the offscreen
// platform and only the private sound server.
QProcessEnvironment frozenSoundProgramEnvironment(const testing::PrivateSoundServer& server, const QString& home) {
    QProcessEnvironment environment = server.environmentFor();
    for (const char* folder : {".config", ".local/share", ".cache", ".local/state", "run"})
        QDir().mkpath(home + u'/' + QLatin1String(folder));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QUILLMOOR_PERSPECTIVE_PREVIEW"));
    return environment;
}

// The index of the noise stream the server plays (mono float samples; the sound
// engine's own first stream is 16-bit and closes at once); empty while there is none.
QString frozenSoundNoiseStream(const testing::PrivateSoundServer& server) {
    const QString streams =
        server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    for (const QString& line : streams.split(u'\n'))
        if (line.contains(QStringLiteral("float32")))
            return line.section(u'\t', 0, 0).trimmed();
    return {};
}

// A sound server that stops answering while the noise check plays: the sound thread is
// left waiting inside the audio library, and the program still ends on its own verdict
// within a bound, never aborting in the library's teardown at exit.
TEST(FrozenSoundServer, TheNoiseCheckEndsOnItsVerdictWithinItsBound) {
    testing::PrivateSoundServer server({QStringLiteral("module-null-sink sink_name=quillmoor_frozen_speaker")});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    program.setProcessEnvironment(frozenSoundProgramEnvironment(server, home.path()));
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(QUILLMOOR_APP_PATH), {QStringLiteral("--check-noise")});
    ASSERT_TRUE(program.waitForStarted(60'000));

    // Frozen once the check's colour changes rebuild the output: a stream other than the
    // first, so the next rebuild opens a stream on a server that never answers.
    QString first;
    QString now;
    const bool rebuilt = QTest::qWaitFor([&] {
        if (program.state() != QProcess::Running)
            return true;
        now = frozenSoundNoiseStream(server);
        if (first.isEmpty())
            first = now;
        return !now.isEmpty() && now != first;
    }, 60'000);
    if (!rebuilt || first.isEmpty() || now.isEmpty() || now == first) {
        program.kill();
        program.waitForFinished(60'000);
        FAIL() << "the noise check never rebuilt its output: " << program.readAllStandardError().toStdString();
    }

    // The server never answers again while it is frozen: a wait without a bound would
    // outlast this hang guard.
    server.freeze(true);
    const bool ended = program.waitForFinished(120000);
    server.freeze(false);
    if (!ended) {
        program.kill();
        program.waitForFinished(60'000);
    }
    const QByteArray errors = program.readAllStandardError();
    const QByteArray output = program.readAllStandardOutput();
    ASSERT_TRUE(ended) << "still running 120 s after the server froze";
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    // The check's own verdict: a failure sentence and 1, or its pass line and 0.
    if (output.contains("Noise starts, survives colour changes")) {
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    } else {
        EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains("must")) << errors.toStdString();
    }
}

#endif

}  // namespace
}  // namespace quillmoor
