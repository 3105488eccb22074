// Sessions at the collector's limits: a collector line holding the most sessions the
// collector prints (64), each with every text as long as the collector keeps it, read by
// the app's real collector reader from a child's output and shown by the inbox, while
// the app's main-thread watchdog looks for stalls.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/sources/live_sources.h"
#include "app/controllers/sources/ssh_transport.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/view_environment.h"
#include "app/views/inbox/inbox_pane.h"
#include "app/store/store_test_support.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// The collector's own limits: sessions per line, a title or name, a kept prompt or answer,
// a path.
constexpr int kSessionsScaleThreads = 64;
constexpr qsizetype kSessionsScaleText = 160;
constexpr qsizetype kSessionsScaleKept = 4000;
constexpr qsizetype kSessionsScalePath = 4096;
constexpr int kSessionsScaleLines = 20;

QString sessionsScaleText(const QString& head, qsizetype length) {
    return head + QString(length - head.size(), u'w');
}

Snapshot sessionsScaleSnapshot(double now) {
    Snapshot snapshot;
    snapshot.sampledAt = now;
    snapshot.machine.hostname = u"box"_s;
    const char* statuses[] = {"working", "waiting", "idle", "failed"};
    for (int i = 0; i < kSessionsScaleThreads; ++i) {
        CodexThread thread;
        thread.id = u"0000%1-1111-2222-3333-444455556666"_s.arg(i, 4, 10, QChar(u'0'));
        thread.agent = i % 2 ? u"claude"_s : u"codex"_s;
        thread.title = sessionsScaleText(u"Session %1 "_s.arg(i), kSessionsScaleText);
        thread.project = sessionsScaleText(u"project-%1-"_s.arg(i), kSessionsScaleText);
        thread.status = QString::fromLatin1(statuses[i % 4]);
        thread.activity = sessionsScaleText(u"activity %1 "_s.arg(i), kSessionsScaleKept);
        thread.updatedAt = now - i;
        thread.model = sessionsScaleText(u"model-"_s, 200);
        thread.error = i % 4 == 3 ? std::optional(sessionsScaleText(u"error "_s, kSessionsScaleKept)) : std::nullopt;
        thread.cwd = u"/"_s + QString(kSessionsScalePath - 1, u'd');
        thread.branch = sessionsScaleText(u"branch-"_s, kSessionsScaleText);
        thread.lastOutputAt = now - i;
        thread.contextTokens = 100'000;
        thread.contextWindow = 200'000;
        snapshot.codex.threads.append(thread);
    }
    snapshot.codex.working = kSessionsScaleThreads / 4;
    return snapshot;
}

TEST(SessionsScale, TheLargestCollectorLineIsReadAndShownWithoutStalling) {
    testing::TempHome home;
    applyDarkAppearance();
    testing::FakeClock clock;
    // No interpreter is found: the store's own collector never runs, the one here feeds it.
    const QString script = home.path() + u"/collector.py"_s;
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print(1)\n");
    }
    StoreEnvironment environment = clock.environment(script);
    environment.sources.findPython = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };

    const Snapshot sample = sessionsScaleSnapshot(clock.now);
    const QByteArray line = sample.encode();
    ASSERT_LT(line.size(), SSHTransport::pendingLimit);
    const QString linePath = home.path() + u"/line.json"_s;
    {
        QFile file(linePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line + '\n');
    }
    // A collector that prints the same full line again and again, then waits for its end.
    const QString program = home.path() + u"/collector"_s;
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ni=0\nwhile [ $i -lt " + QByteArray::number(kSessionsScaleLines) +
                   " ]; do cat \"$1\"; i=$((i+1)); done\nexec cat >/dev/null\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QuillmoorStore store(false, environment);
    testing::settle(store);
    store.start();
    QWidget host;
    ViewContext context;
    ViewContext::attach(&host, &context);
    auto* layout = new QVBoxLayout(&host);
    auto* pane = new InboxPane(store, &host);
    layout->addWidget(pane);
    host.resize(520, 640);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    // The app has drawn its fonts and symbols long before: a line of one short session is
    // shown first, so the full line's own work is what is timed.
    const auto report = [&](const Snapshot& snapshot) {
        LiveSources::Event event;
        event.kind = LiveSources::Event::Kind::received;
        event.source = LiveSources::thisMacKey();
        event.snapshot = snapshot;
        store.live().report(event, clock.now);
    };
    report(testing::sampleSnapshot(clock.now, 1));
    for (int turn = 0; turn < 40; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    SSHTransport transport;
    int received = 0;
    QObject::connect(&transport, &SSHTransport::received, &store, [&](const QUuid&, const Snapshot& snapshot) {
        ++received;
        report(snapshot);
    });

    testing::MainThreadStallProbe probe;
    CollectorLaunch launch;
    launch.executable = program;
    launch.arguments = {linePath};
    transport.stream(launch, "collector\n");
    ASSERT_TRUE(probe.runUntil([&] { return received > 0 && store.live().localSnapshot() == sample; }))
        << received << " lines read";
    probe.runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(store.live().localSnapshot(), sample);
    EXPECT_EQ(pane->state(), InboxPane::State::lists);
    // The longest texts are elided in the pane, not laid out at full length.
    EXPECT_EQ(host.width(), 520);
    EXPECT_TRUE(probe.noStall("sessions"));
    transport.stop();
    store.stop();
    testing::settle(store);
}

}  // namespace
}  // namespace quillmoor
