#include <csignal>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "app/platform/quit_signals.h"

using namespace quillmoor;

namespace {

// Runs the event loop until `done`, a minute at most.
template <typename Predicate>
bool quitSignalsWaitFor(Predicate done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60'000)  // wait: hang guard
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Each signal a desktop ends a program with reaches the quit path on the event loop,
// and the process lives on to take it.
TEST(QuitSignals, TerminateInterruptAndHangUpEachCallTheQuit) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int quits = 0;
        {
            QuitSignals signals([&quits] { ++quits; });
            ASSERT_TRUE(signals.installed());
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(quitSignalsWaitFor([&] { return quits > 0; }));
        }
        EXPECT_EQ(quits, 1);
    }
}

// A hang-up ignored when the app started (nohup) stays ignored while the others are caught.
TEST(QuitSignals, AHangUpIgnoredAtStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        QuitSignals signals([] {});
        ASSERT_TRUE(signals.installed());
        struct sigaction hangUp {};
        struct sigaction terminate {};
        ASSERT_EQ(::sigaction(SIGHUP, nullptr, &hangUp), 0);
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &terminate), 0);
        EXPECT_EQ(hangUp.sa_handler, SIG_IGN);
        EXPECT_NE(terminate.sa_handler, SIG_DFL);
    }
    ASSERT_EQ(::sigaction(SIGHUP, &before, nullptr), 0);
}

}  // namespace
