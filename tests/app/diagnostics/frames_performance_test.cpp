/*
 * Tests the performance diagnostics in two ways. The first tests feed made-up figures from
 * `measured()` and `generousBudgets()`, or prepared budget files and status texts, into the
 * functions that compute percentiles, compare against budgets and write reports, so their results
 * do not depend on the machine's speed. The last two build a store, a view and an invisible host
 * panel, drive frames through them and look at what remains: the pane widgets still alive, and the
 * timer and paint events still arriving once the panel is collapsed. Those two need a running
 * QApplication, and their setup order matters, since the view and the panel refer to the store.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include "support/diagnostic_failure_of.h"
#include "app/controllers/modules/module_center.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "app/diagnostics/performance_check.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/switch_profiling.h"
#include "core/modules/quillmoor_modules.h"
#include "support/temp_home.h"

namespace frames_performance_test {
namespace {

using quillmoor::testing::failureOf;

using namespace quillmoor;
using namespace Qt::StringLiterals;
namespace Diagnostics = quillmoor::ModuleDiagnostics;

namespace {

// The values fill the budgets in field order: 100 ms first render, 50 ms steady p95, 5 % idle CPU
// and 800 MB footprint. The report test reads them back by name, so a reordering of the fields
// shows there.
Diagnostics::PerformanceBudgets generousBudgets() {
    return {100, 50, 5, 800};
}

// Fourteen modules at `render`/`p95` ms and the voice plan at `voice` ms.
Diagnostics::PerformanceMeasurements measured(double render, double p95, double voice) {
    Diagnostics::PerformanceMeasurements result;
    // Entries follow the order of `kAllQuillmoorModules`, and the tests below address them by
    // index: 0 is inbox, 2 focus, 6 clipboard and 13 calendar. A change to that order must be
    // carried into those indexes.
    for (const QuillmoorModuleID module : kAllQuillmoorModules)
        result.modules.append({toRaw(module), render, p95});
    // The voice plan comes after the modules, at index 14, and has no p95. It can therefore exceed
    // only the first render budget, never the tab switch one.
    result.modules.append({QStringLiteral("today-voice-plan"), voice, std::nullopt});
    // The fixed figures from here on stay below `generousBudgets()`, for example 0.5 against 5 %
    // CPU and 120 against 800 MB, so that only the three arguments decide whether a budget is
    // exceeded.
    result.unchangedFrameMs = 1.5;
    result.openingColdMs = 4;
    result.openingWarmMs = 2;
    result.collapsedIdleCPUPercent = 0.5;
    result.memoryFootprintMegabytes = 120;
    return result;
}

// An ASSERT needs a void function and returns from this helper only, so the calling test runs on
// after a failed open. The QFile closes when it goes out of scope, which puts the bytes on disk
// before the caller reads them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(FramesPerformanceTest, NearestRankP95TakesTheCeilingRankOfSortedSamples) {
    struct Case {
        QList<double> sorted;
        double p95;
    };
    QList<double> twenty;
    QList<double> twentyOne;
    // One loop fills both lists with 1, 2, 3 and so on; 21 goes only into the longer one. Each
    // value equals its own rank, so the expected percentile can be read as a rank.
    for (int i = 1; i <= 21; ++i) {
        if (i <= 20)
            twenty.append(i);
        twentyOne.append(i);
    }
    const QList<Case> cases{
        {{1, 2, 3, 4, 5, 100}, 100},  // six samples: the maximum
        {twenty, 19},                 // twenty: the nineteenth
        {twentyOne, 20},              // ceil(19.95) = 20
        {{7}, 7},
    };
    // Exact comparison of doubles is fine here, because nearest rank returns one of the samples
    // and does not interpolate between two.
    for (const Case& c : cases)
        EXPECT_EQ(Diagnostics::nearestRankP95(c.sorted), c.p95) << c.sorted.size();
    // An empty sentence from `failureOf` means that the call raised no failure.
    EXPECT_EQ(failureOf([] { Diagnostics::checkPercentileCalculation(); }), QString());
}

// The order is by kind of budget before module: all first renders with the voice plan last, then
// all tab switch p95 values, then idle CPU, then memory.
TEST(FramesPerformanceTest, ExceededBudgetsAreListedInCheckOrderAndAnEqualValueHolds) {
    const Diagnostics::PerformanceBudgets budgets = generousBudgets();
    // First render, voice plan and p95 sit exactly on their limits of 100 and 50 ms. A comparison
    // with >= would report them.
    EXPECT_TRUE(Diagnostics::performanceFailures(measured(100, 50, 100), budgets).isEmpty());

    // The base values of 10 and 5 ms are well inside the budgets, so each expected line comes from
    // one of the figures set here. 140.25 is exact in binary and is expected as 140.2, not 140.3.
    Diagnostics::PerformanceMeasurements slow = measured(10, 5, 140.25);
    slow.modules[2].firstRenderMs = 100.04;  // focus, still 100.0 when printed but above
    slow.modules[13].firstRenderMs = 250;    // calendar
    slow.modules[0].switchP95Ms = 50.5;      // inbox
    slow.modules[6].switchP95Ms = 61;        // clipboard
    // Printed with two decimals this reads 5.00, the same as the budget, yet it must be listed:
    // the comparison uses the unrounded figure.
    slow.collapsedIdleCPUPercent = 5.004;
    // Memory is printed without decimals, so 812.6 appears as 813.
    slow.memoryFootprintMegabytes = 812.6;
    const QStringList expected{
        QStringLiteral("focus first render 100.0 ms"),
        QStringLiteral("calendar first render 250.0 ms"),
        QStringLiteral("today voice plan first render 140.2 ms"),
        QStringLiteral("inbox tab switch p95 50.5 ms"),
        QStringLiteral("clipboard tab switch p95 61.0 ms"),
        QStringLiteral("collapsed idle CPU 5.00%"),
        QStringLiteral("memory footprint 813 MB"),
    };
    const QStringList failures = Diagnostics::performanceFailures(slow, budgets);
    EXPECT_EQ(failures, expected) << failures.join(u" | "_s).toStdString();
    // The failures go into the report as an argument, and must come out of its JSON array complete
    // and in the same order.
    const QJsonObject report = Diagnostics::performanceReport(slow, budgets, failures);
    QStringList reported;
    for (const QJsonValue& item : report.value(QStringLiteral("failures")).toArray())
        reported.append(item.toString());
    EXPECT_EQ(reported, expected) << reported.join(u" | "_s).toStdString();
}

TEST(FramesPerformanceTest, TheReportHasNineKeysFifteenEntriesAndTheBudgetsUnderTheirOwnNames) {
    const QJsonObject report = Diagnostics::performanceReport(measured(3, 2, 4), generousBudgets(), {});
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about the order in which the report inserts them.
    EXPECT_EQ(report.keys(),
              (QStringList{u"budgets"_s, u"collapsedIdleCPUPercent"_s, u"failures"_s, u"memoryFootprintMegabytes"_s,
                           u"modules"_s, u"openingFrameMs"_s, u"switchPercentileMethod"_s,
                           u"switchSamplesPerModule"_s, u"unchangedFrameMs"_s}));
    const QJsonArray modules = report.value(QStringLiteral("modules")).toArray();
    // Fourteen modules and the voice plan. This is an ASSERT because the lines below index into
    // the array.
    ASSERT_EQ(modules.size(), 15);
    EXPECT_EQ(modules.first().toObject().value(QStringLiteral("module")).toString(), QStringLiteral("inbox"));
    EXPECT_TRUE(modules.at(13).toObject().contains(QStringLiteral("switchP95Ms")));
    // A missing p95 leaves the key out altogether; it is not written as null or zero, which a
    // reader could take for a measurement.
    EXPECT_EQ(modules.last().toObject().keys(), (QStringList{u"firstRenderMs"_s, u"module"_s}));
    EXPECT_EQ(report.value(QStringLiteral("switchSamplesPerModule")).toInt(), 20);
    EXPECT_EQ(report.value(QStringLiteral("switchPercentileMethod")).toString(), QStringLiteral("nearest-rank"));
    // The report's names differ from those in the budgets file: `steadyP95Ms` here is
    // `steadyRenderP95Milliseconds` there, and `memoryFootprintMB` is `memoryFootprintMegabytes`.
    // Neither set can be used to read the other.
    EXPECT_EQ(report.value(QStringLiteral("budgets")).toObject(),
              (QJsonObject{{u"firstRenderMs"_s, 100}, {u"steadyP95Ms"_s, 50}, {u"collapsedIdleCPUPercent"_s, 5},
                           {u"memoryFootprintMB"_s, 800}}));
    EXPECT_EQ(report.value(QStringLiteral("openingFrameMs")).toObject(), (QJsonObject{{u"cold"_s, 4}, {u"warm"_s, 2}}));
    // Every module has a p95 of 2 ms, so that is the worst. The voice plan's 4 ms is a first
    // render and has no part in it; the 4.00 ms in the sentence is the cold opening.
    EXPECT_EQ(Diagnostics::performanceSummary(measured(3, 2, 4)),
              QStringLiteral("Performance budgets met: worst tab-switch p95 2.00 ms, collapsed idle CPU 0.50%, "
                             "footprint 120 MB; opening frame median 4.00 ms cold, 2.00 ms with the pane built on "
                             "hover."));
}

TEST(FramesPerformanceTest, ABudgetsFileThatDoesNotDecodeFailsBeforeMeasuringAndWritesNoReport) {
    quillmoor::testing::TempHome home;
    QTemporaryDir folder;
    const QString budgets = folder.filePath(QStringLiteral("budgets.json"));
    const QString report = folder.filePath(QStringLiteral("report.json"));
    struct Case {
        std::optional<QByteArray> file;  // none: no file at all
        QString sentence;
    };
    // Four ways to fail: a missing key, a value of the wrong type, text that is not JSON, and no
    // file. The first two must name the key concerned, the last the path.
    const QList<Case> cases{
        {QByteArrayLiteral(R"({"firstRenderMilliseconds": 1, "steadyRenderP95Milliseconds": 1,
                              "collapsedIdleCPUPercent": 1})"),
         QStringLiteral("memoryFootprintMegabytes")},
        {QByteArrayLiteral(R"({"firstRenderMilliseconds": "fast", "steadyRenderP95Milliseconds": 1,
                              "collapsedIdleCPUPercent": 1, "memoryFootprintMegabytes": 1})"),
         QStringLiteral("firstRenderMilliseconds")},
        {QByteArrayLiteral("not json"), QString()},
        {std::nullopt, QStringLiteral("The budgets file %1 could not be read.").arg(budgets)},
    };
    for (const Case& c : cases) {
        // Removes the file of the previous case; otherwise the last case, which writes none, would
        // find the text left by the one before.
        QFile::remove(budgets);
        if (c.file)
            writeFile(budgets, *c.file);
        const QString sentence = failureOf([&] { Diagnostics::checkPerformance(budgets, report); });
        EXPECT_FALSE(sentence.isEmpty());
        // The case that is not JSON expects no particular wording. Its null string is contained in
        // every sentence, so for it only the check above has any force.
        EXPECT_TRUE(sentence.contains(c.sentence)) << sentence.toStdString();
        EXPECT_FALSE(QFile::exists(report));
    }
}

// The figure is RssAnon plus RssShmem plus VmSwap, each given in kB and divided by 1024. For the
// first case that is 50 + 1 + 0.5 = 51.5 MB.
TEST(FramesPerformanceTest, TheFootprintIsAnonymousPlusSharedPlusSwappedOrAFailureNeverZero) {
    struct Case {
        QByteArray status;
        std::optional<double> megabytes;
    };
    // VmRSS and RssFile are present to be ignored: adding either would move the result far from
    // 51.5.
    const QByteArray full = "Name:\tQuillmoor\nVmRSS:\t  90000 kB\nRssAnon:\t   51200 kB\nRssFile:\t 30000 kB\n"
                            "RssShmem:\t    1024 kB\nVmSwap:\t    512 kB\n";
    // Three readings of zero are a valid 0.0, whereas a missing line, a word, a negative number or
    // a unit other than kB gives no value at all. Callers can so tell an unused figure from an
    // unreadable one.
    const QList<Case> cases{
        {full, 51200.0 / 1024 + 1 + 0.5},
        {"RssAnon:\t0 kB\nRssShmem:\t0 kB\nVmSwap:\t0 kB\n", 0.0},
        {"RssAnon:\t51200 kB\nRssShmem:\t1024 kB\n", std::nullopt},  // no swap line
        {"RssAnon:\tmany kB\nRssShmem:\t1024 kB\nVmSwap:\t0 kB\n", std::nullopt},
        {"RssAnon:\t-4 kB\nRssShmem:\t1024 kB\nVmSwap:\t0 kB\n", std::nullopt},
        {"RssAnon:\t4 MB\nRssShmem:\t1024 kB\nVmSwap:\t0 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Diagnostics::footprintFromStatus(c.status), c.megabytes) << c.status.toStdString();

    QTemporaryDir folder;
    // The folder is new, so the file does not exist yet. The same sentence is expected below for a
    // file that exists but lacks the needed lines.
    EXPECT_EQ(failureOf([&] { Diagnostics::memoryFootprintMegabytes(folder.filePath(QStringLiteral("status"))); }),
              QStringLiteral("The memory footprint could not be read."));
    writeFile(folder.filePath(QStringLiteral("status")), "Name:\tQuillmoor\n");
    EXPECT_EQ(failureOf([&] { Diagnostics::memoryFootprintMegabytes(folder.filePath(QStringLiteral("status"))); }),
              QStringLiteral("The memory footprint could not be read."));
    EXPECT_GT(Diagnostics::memoryFootprintMegabytes(), 0);
}

TEST(FramesPerformanceTest, ASwitchProfileWithoutSwitchesReportsZeroesNotDivisionsByZero) {
    EXPECT_EQ(Diagnostics::switchProfileLine(0, 0, 0, 0),
              QStringLiteral("0 switches in 0.0 s: 0.00 ms wall, 0.00 ms main-thread CPU, 0.00 ms process CPU per "
                             "switch"));
    // The times are passed in seconds and printed per switch in milliseconds: 2.04 s / 4 is 510
    // ms, 0.5 s / 4 is 125 ms and 1 s / 4 is 250 ms. The total is rounded to 2.0 s.
    EXPECT_EQ(Diagnostics::switchProfileLine(4, 2.04, 0.5, 1),
              QStringLiteral("4 switches in 2.0 s: 510.00 ms wall, 125.00 ms main-thread CPU, 250.00 ms process CPU "
                             "per switch"));
    quillmoor::testing::TempHome home;
    QStringList lines;
    // A run of zero seconds makes no switch but still emits its one line. The comparison below
    // stops short of the process CPU figure.
    Diagnostics::profileSwitching(0, [&](const QString& line) { lines.append(line); });
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("0 switches in 0.0 s: 0.00 ms wall, 0.00 ms main-thread CPU")))
        << lines.first().toStdString();
}

// A frame of the hidden panel is a turn of the event loop: a pane switched away from is
// freed, so a long run of switches does not pile panes up.
TEST(FramesPerformanceTest, AFrameFreesThePaneItReplaced) {
    // Locals are destroyed in reverse order, so the panel goes first, then the view, then the
    // store they refer to, and the temporary home last. Keep this order of declarations.
    quillmoor::testing::TempHome home;
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working}, false);
    Diagnostics::prepareModules(store);
    NotchView view(store, FramesStillPointer::shared());
    DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::invisible);
    store.setExpanded(true);
    // `allWidgets` also lists hidden widgets and those without a parent, so a pane that was taken
    // out of the view but not yet deleted still counts.
    const auto panes = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += widget->objectName().startsWith(u"modulePane-"_s) ? 1 : 0;
        return count;
    };
    // Eight switches over four modules. The second round returns to modules already shown, so
    // panes kept per module or per switch would both show in the count.
    for (int round = 0; round < 2; ++round) {
        for (const QuillmoorModuleID module : {QuillmoorModuleID::clipboard, QuillmoorModuleID::shelf,
                                               QuillmoorModuleID::notes, QuillmoorModuleID::weather}) {
            store.modules().setDiagnosticSelection(module);
            panel.frame();
        }
    }
    EXPECT_LE(panes(), 1);
}

namespace {

// Every timer event and paint the GUI thread delivers while it exists, by receiver, and
// when the last came; the test's own window timer is left out.
class WakeCounter final : public QObject {
public:
    // The clock starts before the filter is installed, so `elapsed` is valid for the first event
    // seen. A filter on the application object sees the events of all objects in the GUI thread.
    explicit WakeCounter(const QObject* own) : m_own(own) {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~WakeCounter() override { qApp->removeEventFilter(this); }

    // The key is the class name and the object name, so unnamed objects of one class share a
    // count.
    std::map<std::string, int> timers;
    std::map<std::string, int> paints;
    int total = 0;
    qint64 lastMs = 0;

    int timerEvents() const {
        int sum = 0;
        for (const auto& [receiver, count] : timers)
            sum += count;
        return sum;
    }

    // Returns false on every path, so the events go on to their receivers and the panel behaves as
    // if nobody were counting.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_own || (event->type() != QEvent::Timer && event->type() != QEvent::Paint))
            return false;
        const std::string name = std::string(watched->metaObject()->className()) + " " +
                                 watched->objectName().toStdString();
        // The conditional yields a reference to one of the two maps, and a receiver seen for the
        // first time starts from zero.
        ++(event->type() == QEvent::Timer ? timers : paints)[name];
        ++total;
        lastMs = m_clock.elapsed();
        return false;
    }

private:
    // Only compared with the receiver's address, never dereferenced or owned.
    const QObject* m_own;
    QElapsedTimer m_clock;
};


}  // namespace

// The performance check measures the CPU the collapsed panel uses while nothing happens;
// that figure follows the machine's load. What load cannot change: a new snapshot starts
// the crown's animation, which runs out, each frame painting each view once at most, and
// from then on no timer fires and nothing paints.
TEST(FramesPerformanceTest, TheCollapsedIdlePanelStopsWakingOnceItsAnimationEnds) {
    quillmoor::testing::TempHome home;
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(
        store, {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working}, false);
    Diagnostics::prepareModules(store);
    NotchView view(store, FramesStillPointer::shared());
    DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::invisible);
    // The panel draws one expanded frame before it is collapsed, so the test covers the way back
    // from the open state and not just a panel that was never opened.
    store.setExpanded(true);
    panel.frame();
    // As the performance check leaves it for its idle window: collapsed, the focus clocks
    // idle, two agents working.
    const QList<ThreadState> working{ThreadState::working, ThreadState::working};
    store.setExpanded(false);
    resetFocusToFreshInstall(store.modules());
    setFixtureSnapshot(store, QuillmoorUXDiagnostics::snapshot(working, false));
    panel.frame();
    // Its animations ended and its queued work done, as a second of idling leaves it.
    Diagnostics::settleForPicture();

    QTimer window;
    window.setSingleShot(true);
    // Created after the panel has settled, so wakes caused by the setup are not counted, and
    // before the snapshot below, so the whole animation is.
    WakeCounter counter(&window);
    setFixtureSnapshot(store, QuillmoorUXDiagnostics::snapshot(working, false));
    // Quiet: two seconds of windows in which nothing woke. Only a hang guard bounds the wait.
    constexpr int kWindowMs = 250;
    constexpr int kQuietWindows = 8;
    QElapsedTimer waited;
    waited.start();
    int quiet = 0;
    // Eight windows of 250 ms must pass in a row without a wake; a single event sets the count
    // back to zero. After two minutes the loop gives up, and the check on `quiet` below fails.
    while (quiet < kQuietWindows && waited.elapsed() < 120000) {
        const int before = counter.total;
        // Only `window` itself wakes the loop when nothing else does.
        QEventLoop loop;
        // The loop lives for one round only, and its connection ends with it, so a later timeout
        // cannot reach an old loop.
        QObject::connect(&window, &QTimer::timeout, &loop, &QEventLoop::quit);  // wait: quiet
        window.start(kWindowMs);
        loop.exec();
        quiet = counter.total == before ? quiet + 1 : 0;
    }
    // Printed before the checks, so that a failure comes with the receivers that kept waking.
    for (const auto& [receiver, count] : counter.timers)
        std::printf("[ wakes    ] timer %s: %d\n", receiver.c_str(), count);
    for (const auto& [receiver, count] : counter.paints)
        std::printf("[ wakes    ] paint %s: %d\n", receiver.c_str(), count);
    std::printf("[ wakes    ] the last at %lld ms\n", static_cast<long long>(counter.lastMs));
    EXPECT_EQ(quiet, kQuietWindows) << "the collapsed panel kept waking";

    // The animation ran: its frames are timer events, at most one each 15 ms (a busy
    // machine only makes fewer), and no view painted more often than frames came.
    const int frames = counter.timerEvents();
    EXPECT_GT(frames, 0);
    // `lastMs` counts from the creation of the counter. With a last wake at 300 ms, at most 2 +
    // 300 / 15 = 22 timer events are allowed.
    EXPECT_LE(frames, 2 + counter.lastMs / 15);
    // The one extra paint leaves room for a repaint that no timer event caused, such as the one a
    // new snapshot asks for.
    for (const auto& [receiver, count] : counter.paints)
        EXPECT_LE(count, frames + 1) << receiver;
}

}  // namespace
}  // namespace frames_performance_test
