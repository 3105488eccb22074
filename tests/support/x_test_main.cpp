// Tests that need a real X server. Run without a display, the program starts itself
// again under `xvfb-run -a` (its own private Xvfb); when no X server can be started
// every test is skipped with the reason.

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

namespace {

constexpr char kMarker[] = "QUILLMOOR_UNDER_XVFB";

// Runs this program under xvfb-run and forwards its output; none when that could not run.
std::optional<int> rerunUnderXvfb(int argc, char** argv) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return std::nullopt;
    QStringList arguments{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24 -nolisten tcp"),
                          QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(xvfbRun, arguments);
    if (!child.waitForStarted(10000))
        return std::nullopt;
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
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
        std::puts("Skipped: no X display, and xvfb-run could not start one");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUILLMOOR_NO_X", "1");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
