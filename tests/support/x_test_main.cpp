// Tests that need a real X server. Run without a display, the program starts itself
// again on a private Xvfb of its own; when no X server can be started
// every test is skipped with the reason.

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include "support/x_test_server.h"

namespace {

constexpr char kMarker[] = "QUILLMOOR_UNDER_XVFB";

// Runs this program on a private Xvfb and forwards its output; none when no server could
// start. The server picks its own display number (-displayfd), so programs started at the
// same moment, from this build or another, never meet on one number as `xvfb-run -a` can.
std::optional<int> rerunUnderXvfb(int argc, char** argv) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return std::nullopt;
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(xvfb, quillmoor::testing::xvfbArguments());
    // The number arrives, with a line break, once the server takes clients; a minute is
    // the hang guard.
    QByteArray number;
    QDeadlineTimer guard(60000);
    while (!number.contains('\n') && server.waitForReadyRead(int(guard.remainingTime())))
        number += server.readAllStandardOutput();
    const auto stopServer = [&server] {
        server.terminate();
        if (!server.waitForFinished(60000))
            server.kill();
        server.waitForFinished(60000);
    };
    if (!number.contains('\n')) {
        stopServer();
        return std::nullopt;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number.trimmed()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromLocal8Bit(argv[0]), arguments);
    std::optional<int> status;
    if (child.waitForStarted(60000)) {
        child.waitForFinished(-1);
        status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
    }
    stopServer();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The run under Xvfb gets the arguments as given: InitGoogleTest takes its own
    // flags (the test filter among them) out of argv.
    std::vector<char*> given(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!haveDisplay && qEnvironmentVariableIsEmpty(kMarker)) {
        QCoreApplication probe(argc, argv);
        if (const auto status = rerunUnderXvfb(int(given.size()), given.data()))
            return *status;
    }
    if (haveDisplay) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::puts("Skipped: no X display, and Xvfb could not start one");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUILLMOOR_NO_X", "1");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
