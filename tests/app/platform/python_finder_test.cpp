#include <gtest/gtest.h>

#include <signal.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/platform/python_finder.h"
#include "core/sessions/local_python.h"
#include "support/child_processes.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

// Fake interpreters: shell scripts that answer the version probe.
class FakeInterpreters : public ::testing::Test {
protected:
    QString make(const QString& name, const QByteArray& body, bool executable = true) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }
    // A script that leaves a mark when it is started.
    QString marking(const QString& name, bool executable = true) {
        return make(name, "touch '" + mark(name).toUtf8() + "'; echo 3.12", executable);
    }
    QString mark(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".ran")); }

    // Waits for the search to end, bounded so that a fault fails instead of hanging.
    static bool ended(const QFuture<std::optional<QString>>& future) {
        return QTest::qWaitFor([&] { return future.isFinished(); }, 60000);
    }
    static std::optional<QString> answer(QFuture<std::optional<QString>> future) {
        EXPECT_TRUE(ended(future));
        return future.isFinished() && future.resultCount() > 0 ? future.result() : std::nullopt;
    }

    QTemporaryDir m_dir;
    // Where a slow probe waits until it is ended.
    const testing::FifoGate m_never{m_dir.filePath(QStringLiteral("never"))};
};

TEST_F(FakeInterpreters, TheFirstInterpreterOfAnAcceptedVersionIsChosen) {
    const QString old = make(QStringLiteral("py38"), "echo 3.8");
    const QString modern = make(QStringLiteral("py312"), "echo 3.12");
    const QString future = make(QStringLiteral("py40"), "echo 4.0");
    const QString failing = make(QStringLiteral("failing"), "echo 3.12; exit 1");
    const QString talkative = make(QStringLiteral("talkative"), "echo 3.12 and a great deal more text after it");
    const QString later = marking(QStringLiteral("later"));

    EXPECT_EQ(answer(PythonFinder::firstUsable({old, modern, later})), modern);
    EXPECT_EQ(answer(PythonFinder::firstUsable({future, later})), future);
    EXPECT_EQ(answer(PythonFinder::firstUsable({failing, talkative, old})), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(mark(QStringLiteral("later"))));
}

TEST_F(FakeInterpreters, ANonExecutableCandidateIsNeverStarted) {
    const QString plain = marking(QStringLiteral("plain"), false);
    const QString modern = make(QStringLiteral("py39"), "echo 3.9");
    EXPECT_EQ(answer(PythonFinder::firstUsable({plain, QStringLiteral("/nonexistent/python3"), modern})), modern);
    EXPECT_FALSE(QFileInfo::exists(mark(QStringLiteral("plain"))));
}

TEST_F(FakeInterpreters, AProbeSlowerThanItsTimeOutIsEndedAndSkipped) {
    EXPECT_EQ(PythonFinder::probeTimeout, 2.0);
    const QString slow = make(QStringLiteral("slow"), m_never.waitCommand().toUtf8() + "; echo 3.12");
    const QString modern = make(QStringLiteral("py311"), "echo 3.11");
    // The slow probe would answer an accepted version and, as the first, be chosen: it
    // never answers, so its time-out ends it however fast the machine is.
    EXPECT_EQ(answer(PythonFinder::firstUsable({slow}, 0.1)), std::nullopt);
    // And the walk goes on to the next: a time-out any machine starts the next probe
    // within, which the slow one holds this test for.
    EXPECT_EQ(answer(PythonFinder::firstUsable({slow, modern}, 5)), modern);
}

TEST_F(FakeInterpreters, CancellingTheSearchEndsTheRunningProbe) {
    const QString pidFile = m_dir.filePath(QStringLiteral("slow.pid"));
    const QString slow =
        make(QStringLiteral("slow"), "echo $$ > '" + pidFile.toUtf8() + "'; exec " + m_never.waitCommand().toUtf8());
    const QString modern = marking(QStringLiteral("modern"));
    // A probe time-out far past the waits' bounds: only the cancellation ends the probe in time.
    auto search = PythonFinder::firstUsable({slow, modern}, 900);
    const qint64 pid = testing::pidWrittenTo(pidFile);
    ASSERT_GT(pid, 0) << "the slow probe never started";
    search.cancel();
    EXPECT_TRUE(ended(search));
    EXPECT_TRUE(search.isCanceled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 60000)) << "the cancelled probe still runs";
    // The search has returned: a later probe would have run to its end before it did.
    EXPECT_FALSE(QFileInfo::exists(mark(QStringLiteral("modern"))));
}

// This machine's own search finds a real interpreter (the tests themselves need one).
TEST(PythonFinder, FindsAnInterpreterOnThisMachine) {
    auto found = PythonFinder::findPython();
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.isFinished(); }, 60'000));
    ASSERT_TRUE(found.result().has_value());
    EXPECT_TRUE(QFileInfo(*found.result()).isExecutable());
}

}  // namespace
}  // namespace quillmoor
