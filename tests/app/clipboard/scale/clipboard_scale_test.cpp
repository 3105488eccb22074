// The clipboard at its cap: a full history of the longest texts it records, restored by
// the real monitor and shown, searched and typed into through the real pane, while the
// app's main-thread watchdog looks for stalls. Keys are sent in one burst, as a fast typist
// or an input method sends them.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/platform/own_pasteboard.h"
#include "app/views/clipboard/clipboard_pane.h"
#include "app/views/clipboard/clipboard_row.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

constexpr double kClipboardScaleNow = 1'800'000'000;

ClipboardMonitor::Platform clipboardScalePlatform(const std::shared_ptr<FakeTimers>& timers) {
    ClipboardMonitor::Platform platform;
    platform.changeCount = [] { return 1; };
    platform.readOffer = [](auto done) { done(std::nullopt); };
    platform.activeWindow = [] { return std::optional<PasteTarget>(); };
    platform.canPostKeys = [] { return false; };
    platform.writeText = [](const QString&) {};
    platform.raise = [](quint32) {};
    platform.postKeys = [](X11Keystrokes::PasteChord) { return true; };
    platform.timers = timers;
    platform.clock = [timers] { return timers->now(); };
    return platform;
}

TEST(ClipboardScale, AFullHistoryOfTheLongestTextsIsShownAndSearchedWithoutStalling) {
    testing::TempHome home;
    OwnPasteboard::changeCount().reset();
    Preferences defaults = Preferences::inMemory();
    auto timers = std::make_shared<FakeTimers>(kClipboardScaleNow);

    // Each text as long as the history keeps, mostly one word, so a search must look far.
    ClipboardHistory history;
    const qsizetype length = ClipboardHistory::maximumBytes - 16;
    for (qsizetype i = 0; i < ClipboardHistory::capacity; ++i) {
        QString text = u"item %1 "_s.arg(i) + QString(length - 16, u'x');
        history.record(text, kClipboardScaleNow - double(ClipboardHistory::capacity - i) * 60, std::nullopt);
    }
    ASSERT_EQ(history.items().size(), ClipboardHistory::capacity);
    ClipboardMonitor::HistoryReader reader = [history](const QString&) { return std::optional(history); };

    // The app has drawn its fonts and symbols long before the clipboard is opened: a pane
    // of one short item draws them first, so the full history's own work is what is timed.
    {
        ClipboardHistory few;
        few.record(u"https://example.org"_s, kClipboardScaleNow - 60, std::nullopt);
        ClipboardMonitor warmMonitor(home.path(), defaults, [few](const QString&) { return std::optional(few); },
                                     clipboardScalePlatform(timers));
        QTRY_VERIFY_WITH_TIMEOUT(!warmMonitor.loading(), 60'000);
        ClipboardPane warm(warmMonitor, [] {}, [] { return kClipboardScaleNow; });
        warm.resize(520, 640);
        EXPECT_FALSE(warm.grab().isNull());
    }

    testing::MainThreadStallProbe probe;
    ClipboardMonitor monitor(home.path(), defaults, reader, clipboardScalePlatform(timers));
    ASSERT_TRUE(probe.runUntil([&] { return !monitor.loading(); }));
    ClipboardPane pane(monitor, [] {}, [] { return kClipboardScaleNow; });
    pane.resize(520, 640);
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.show();
    probe.runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(pane.rows().isEmpty());

    auto* search = pane.findChild<QLineEdit*>(u"clipboardSearchField"_s);
    ASSERT_NE(search, nullptr);
    search->setFocus();
    // A search that matches nothing reads every text; one that matches a single item.
    QTest::keyClicks(search, u"zzz"_s);
    probe.runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(pane.rows().isEmpty());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, u"item 199 "_s);
    probe.runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.rows().size(), 1);
    search->clear();
    probe.runFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(probe.noStall("clipboard"));
}

}  // namespace
}  // namespace quillmoor
