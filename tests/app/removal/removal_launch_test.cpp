/*
 * Starts the built app in a temporary home that looks as if an earlier run had died between its
 * removal and its quit, and checks that the leftovers are gone. The test first writes the app's
 * files and a pending record, then launches the program without a display, follows its log until
 * it has started, and stops it before looking at the disk. It is built only when
 * QUILLMOOR_APP_PATH names the program.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

#ifdef QUILLMOOR_APP_PATH
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    // The file closes when this goes out of scope, so the bytes are on disk before the app is
    // started.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The real program after a run was killed between its removal and its quit: the next
// launch finishes the removal before it reads its preferences.
TEST(RemovalLaunch, ALaunchFinishesWhatAKilledRunLeftBeforeItStarts) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(u"run"_s);
    ASSERT_TRUE(QDir().mkpath(runtime));
    // A runtime directory is expected to be accessible to its owner alone, which Qt checks.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString helpers = home.filePath(u".quillmoor"_s);
    const QString cache = home.filePath(u".cache/Quillmoor"_s);
    const QString support = home.filePath(u".local/share/Quillmoor"_s);
    writeFile(helpers + u"/usage"_s, "{}"_ba);
    writeFile(cache + u"/update.bin"_s, "x"_ba);
    writeFile(home.filePath(u".config/Quillmoor/app.corvane.notch.conf"_s), "[General]\nold=1\n"_ba);
    // The made-up key marks the old file, because the app may write a new one under the same name
    // while it runs.
    writeFile(home.filePath(u".config/Quillmoor/app.quillmoor.conf"_s), "[General]\nremovedSetting=1\n"_ba);
    writeFile(home.filePath(u"Documents/keep.txt"_s), "mine"_ba);
    // Documents is listed on purpose next to two of the app's own folders, to show that the record
    // alone does not decide what is deleted.
    const QJsonObject record{
        {u"paths"_s, QJsonArray{helpers, cache, home.filePath(u"Documents"_s)}}, {u"preferences"_s, true}};
    writeFile(support + u"/removal-pending.json"_s, QJsonDocument(record).toJson());
    QFile::setPermissions(support + u"/removal-pending.json"_s, QFile::ReadOwner | QFile::WriteOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    // Without the XDG variables the app falls back to folders under HOME, which are the ones
    // filled above. Left in place, they could lead it to the real files of whoever runs the test,
    // and the session variables to their desktop.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                             "WAYLAND_DISPLAY", "CLAUDE_CONFIG_DIR", "OPENCODE_CONFIG_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The test follows the app through its log, so these categories are switched on whatever the
    // defaults are.
    environment.insert(u"QT_LOGGING_RULES"_s, u"app.quillmoor.*=true"_s);

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QUILLMOOR_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(60'000));
    QByteArray log;
    QDeadlineTimer guard(60000);  // hang guard, not a wait: the loop ends at the log line
    // The check on the state ends the loop early if the app exits, instead of waiting out the full
    // minute.
    while (!log.contains("Quillmoor started") && !guard.hasExpired() && app.state() == QProcess::Running) {
        app.waitForReadyRead(100);  // wait: poll
        log += app.readAll();
    }
    ASSERT_TRUE(log.contains("Quillmoor started")) << log.toStdString();
    EXPECT_TRUE(log.contains("Finishing the removal an earlier run left for its quit")) << log.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    // Waits for the exit first, so that nothing the app does while closing can change the files
    // during the checks.
    ASSERT_TRUE(app.waitForFinished(60000));

    EXPECT_FALSE(QFileInfo::exists(helpers + u"/usage"_s));
    EXPECT_FALSE(QFileInfo::exists(cache + u"/update.bin"_s));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u".config/Quillmoor/app.corvane.notch.conf"_s)));
    EXPECT_FALSE(QFileInfo::exists(support + u"/removal-pending.json"_s));
    // The app's preferences were deleted before it read them; what it wrote since is new.
    QFile settings(home.filePath(u".config/Quillmoor/app.quillmoor.conf"_s));
    // Passes both when the file is absent and when the app has written a new one without the old
    // key.
    EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("removedSetting"));
    // A place that is not the app's is never taken from the record.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(u"Documents/keep.txt"_s)));
}
#endif

}  // namespace
}  // namespace quillmoor
