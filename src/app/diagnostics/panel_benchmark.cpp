/*
 * Measures how much main-thread CPU and wall time the notch panel spends on switching modules and
 * on opening, for several sample workloads, and writes the samples as a JSON report. For each
 * workload, a runner fills its own store through the given preparation, checks that the store
 * matches the workload, and hosts the real view in a shown but fully transparent window. Timed
 * work goes through one frame function, which applies a state change and flushes the events it
 * caused; a separate, untimed check then confirms the resulting state. A failed requirement
 * throws, so the report is written only after all workloads have passed.
 */
#include "app/diagnostics/panel_benchmark.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/panel_sample_sessions.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/animation_switch.h"
#include "core/foundation/private_files.h"

namespace quillmoor::PanelBenchmark {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

// Turns clock differences into milliseconds: 2,500,000 ns becomes 2.5.
constexpr double kBenchmarkNanosPerMs = 1'000'000.0;

// The report's description of one sample; the width is the panel's real one.
const QString kBenchmarkDefinition = QStringList{
    QStringLiteral("Hidden native panel, 768 pt wide in its cap-tall window, with the panel's height fitted to its "
                   "content."),
    QStringLiteral("Each sample includes state mutation, synchronous layout, the repaint of what changed and the "
                   "flush of posted events with animations disabled."),
    QStringLiteral("Measures main-thread layout/display CPU and wall cost, not input-to-photon latency."),
    QStringLiteral("Mount assertions verify the production mount inputs and the attached native widget tree, not "
                   "which pane widget the view chose to build."),
    QStringLiteral("No forced invalidation."),
}.join(QLatin1Char(' '));

// The eight steps named here are the eight frames of one cycle in measureOpenings, in the same
// order. The text goes into the report, so change both together.
const QString kBenchmarkOpeningDefinition = QStringLiteral(
    "Each opening explicitly selects Inbox after collapse. Per cycle: collapse, cold reveal, collapse, warm prepare, "
    "warm reveal, collapse, cancelled prepare, cancellation. Warm total is prepare plus reveal. Collapse/setup frames "
    "are counted but not included in opening samples. Two complete opening cycles discarded.");

// Seconds are widened before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
// 2,000,000,005.
qint64 benchmarkClockNanos(clockid_t clock) {
    timespec value{};
    clock_gettime(clock, &value);
    return qint64(value.tv_sec) * 1'000'000'000 + value.tv_nsec;
}

struct BenchmarkSample {
    double mainThreadCPUMs = 0;
    double wallMs = 0;
};

// Keeps the order of measurement, so index 0 is the first sample after the discarded ones.
QJsonArray benchmarkSamplesJson(const QList<BenchmarkSample>& samples) {
    QJsonArray array;
    for (const BenchmarkSample& sample : samples)
        array.append(QJsonObject{{QStringLiteral("mainThreadCPUMs"), sample.mainThreadCPUMs},
                                 {QStringLiteral("wallMs"), sample.wallMs}});
    return array;
}

// One workload in progress: its own store, root view and hidden panel.
class WorkloadRunner {
public:
    // Establishes what run() relies on: a non-empty module list, a store that matches the
    // workload, and a shown panel with the view at its final size. The store is checked before any
    // widget exists, so a wrong preparation fails without opening a window.
    WorkloadRunner(const Workload& workload, const QList<QuillmoorModuleID>& modules, const Preparation& prepare)
        : m_workload(workload), m_modules(modules), m_store(true) {
        require(!modules.isEmpty(), QStringLiteral("Panel benchmark requires at least one module."));
        m_lastModule = modules.last();
        prepare(m_store, workload);

        // The states are compared as a list, so order counts as well as number. A status that
        // cannot be parsed becomes unknown and fails the comparison unless the workload expects
        // unknown there. Without a snapshot the thread list is empty, which matches only a
        // workload with no states, such as quiet0.
        QList<ThreadState> states;
        QSet<QString> ids;
        const QList<CodexThread> threads = m_store.snapshot() ? m_store.snapshot()->codex.threads : QList<CodexThread>();
        for (const CodexThread& thread : threads) {
            states.append(threadStateFromRaw(thread.status).value_or(ThreadState::unknown));
            ids.insert(thread.id);
        }
        require(states == workload.states, QStringLiteral("Fixture thread states must match the workload."));
        // A set drops duplicates: four threads of which two share an ID leave three entries, and 3
        // != 4 fails.
        require(ids.size() == workload.states.size(), QStringLiteral("Fixture threads must have unique IDs."));
        // Compares counts only, not which modules are enabled.
        require(m_store.modules().settings().enabled().size() == modules.size(),
                QStringLiteral("Every pane must be enabled."));
        m_threadCount = int(threads.size());

        // Fixed for the runner's whole life; check() compares the view with this size after the
        // measured steps.
        m_size = QSize(int(NotchView::canvasWidth), int(m_store.panelFit().cap()));
        m_panel = std::make_unique<QWidget>();
        m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setAttribute(Qt::WA_TranslucentBackground);
        // The panel has to be really shown, because check() asks for a visible widget with a
        // native window; zero opacity keeps it from being seen.
        m_panel->setWindowOpacity(0);
        m_panel->setFixedSize(m_size);
        // The panel is the view's parent and deletes it, so m_hosting is a plain pointer that must
        // not be deleted or used after m_panel is reset.
        m_hosting = new NotchView(m_store, NotchPointer::system(), m_panel.get());
        m_panel->show();
        m_hosting->setGeometry(QRect(QPoint(0, 0), m_size));
    }

    ~WorkloadRunner() {
        // The view goes before the store it reads.
        m_panel.reset();
    }

    QJsonObject run() {
        // Hides the panel however run() ends, including when a requirement below throws.
        struct OrderOut {
            QWidget& panel;
            ~OrderOut() { panel.hide(); }
        } orderOut{*m_panel};
        measureSwitches();
        measureOpenings();
        // The map's size catches a module without any samples, which the loop over existing
        // entries could not notice; the loop then checks the length of each list.
        bool complete = m_switches.size() == m_modules.size();
        for (const QList<BenchmarkSample>& samples : std::as_const(m_switches))
            complete = complete && samples.size() == kPasses - kDiscardedPasses;
        require(complete, QStringLiteral("Every pane must have twenty measured switches."));
        // Counts untimed setup and discarded frames too. With n modules the steps below make 1 +
        // kPasses * n + kUnchangedFrames frames for switches and 8 * kPasses for openings, so
        // adding or removing a frame() call means adjusting expectedFrames as well.
        require(m_frames == expectedFrames(int(m_modules.size())),
                QStringLiteral("Executed native frame count must match the workload definition."));

        QJsonObject switches;
        for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
            switches.insert(it.key(), benchmarkSamplesJson(it.value()));
        // Counts from the workload, which the constructor has matched with the store. For
        // ordinary4 this gives 1 waiting and 2 working out of 4 threads; the completed one appears
        // only in threadCount.
        const auto count = [&](ThreadState state) { return int(m_workload.states.count(state)); };
        const int measured = kPasses - kDiscardedPasses;
        return QJsonObject{
            {QStringLiteral("workload"), m_workload.name},
            {QStringLiteral("threadCount"), m_threadCount},
            {QStringLiteral("waitingCount"), count(ThreadState::waiting)},
            {QStringLiteral("workingCount"), count(ThreadState::working)},
            {QStringLiteral("longNames"), m_workload.longNames},
            {QStringLiteral("panelWidth"), m_size.width()},
            {QStringLiteral("panelHeight"), m_size.height()},
            {QStringLiteral("executedFrames"), m_frames},
            {QStringLiteral("measuredSwitches"), measured * int(m_modules.size())},
            {QStringLiteral("discardedSwitches"), kDiscardedPasses * int(m_modules.size())},
            {QStringLiteral("switches"), switches},
            {QStringLiteral("unchanged"), benchmarkSamplesJson(m_unchanged)},
            {QStringLiteral("coldInbox"), benchmarkSamplesJson(m_cold)},
            {QStringLiteral("warmPrepare"), benchmarkSamplesJson(m_prepare)},
            {QStringLiteral("warmReveal"), benchmarkSamplesJson(m_reveal)},
            {QStringLiteral("warmTotal"), benchmarkSamplesJson(m_warmTotal)},
            {QStringLiteral("cancelledPrepare"), benchmarkSamplesJson(m_cancelledPrepare)},
            {QStringLiteral("cancellation"), benchmarkSamplesJson(m_cancellation)},
        };
    }

private:
    ModuleCenter& modules() { return m_store.modules(); }

    // One timed frame: the mutation, then what it made dirty laid out and painted now.
    BenchmarkSample frame(const std::function<void()>& mutation = {}) {
        // The wall clock is read first here and last below, so the wall interval encloses the CPU
        // interval. The CPU clock covers the calling thread only; work done on other threads shows
        // up at most as wall time.
        const qint64 wallStart = benchmarkClockNanos(CLOCK_MONOTONIC_RAW);
        const qint64 cpuStart = benchmarkClockNanos(CLOCK_THREAD_CPUTIME_ID);
        if (mutation)
            mutation();
        // Queued refreshes, layout requests and the repaint requests they post; any
        // animation they start ends at once.
        for (int round = 0; round < 3; ++round) {
            // Handling events and ending animations can post further events, hence several rounds.
            QCoreApplication::sendPostedEvents();
            AnimationSwitch::settle();
        }
        // Delivers repaint requests left by the last settle(), so that their painting falls inside
        // this sample and not the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const qint64 cpuEnd = benchmarkClockNanos(CLOCK_THREAD_CPUTIME_ID);
        const qint64 wallEnd = benchmarkClockNanos(CLOCK_MONOTONIC_RAW);
        ++m_frames;
        return {double(cpuEnd - cpuStart) / kBenchmarkNanosPerMs, double(wallEnd - wallStart) / kBenchmarkNanosPerMs};
    }

    void select(QuillmoorModuleID module) {
        if (modules().selected() != module)
            modules().discover(module);
    }

    void setWarming(bool warming) { modules().setPanelWarming(warming); }

    // Called between frames, never inside one, so its own cost does not enter a sample.
    void check(QuillmoorModuleID module, bool expanded, bool warming) {
        require(modules().selected() == module && m_store.expanded() == expanded &&
                    modules().panelWarming == warming,
                QStringLiteral("Selected pane and mount/reveal inputs must match the requested frame."));
        // A detail page, the palette, a drop target or an approval could cover the pane, and the
        // sample would then time something else although the right module is selected.
        require(!m_store.detail() && !m_store.paletteVisible() && !modules().dropTargeted() &&
                    m_store.crownPresentation(m_store.environment().now()).surface() !=
                        CrownPresentation::Surface::approval,
                QStringLiteral("No competing surface may replace the selected pane."));
        require(m_hosting->window() == m_panel.get() && m_panel->isVisible() && m_hosting->size() == m_size &&
                    m_panel->windowHandle() != nullptr && !m_hosting->testAttribute(Qt::WA_PendingResizeEvent),
                QStringLiteral("The native hosting subtree must be attached and laid out at the fixed panel size."));
    }

    // Starts on the last module so that the first timed switch, to the first module, is a real
    // change. With modules A, B, C the selection runs C, then A, B, C, A and so on. A list with a
    // single module fails the requirement in the loop.
    void measureSwitches() {
        frame([this] {
            select(m_lastModule);
            m_store.setExpanded(true);
        });
        for (int pass = 0; pass < kPasses; ++pass) {
            for (QuillmoorModuleID module : std::as_const(m_modules)) {
                require(modules().selected() != module, QStringLiteral("Every timed switch must change panes."));
                const BenchmarkSample sample = frame([&] { modules().discover(module); });
                check(module, true, false);
                // Discarded passes still run and are still checked and counted as frames; only
                // their samples are dropped.
                if (pass >= kDiscardedPasses)
                    m_switches[toRaw(module)].append(sample);
            }
        }
        // Frames without a mutation give the cost of the flush itself, a baseline for the
        // switches.
        for (int i = 0; i < kUnchangedFrames; ++i)
            m_unchanged.append(frame());
        check(m_lastModule, true, false);
    }

    // Brings the panel to the common starting point of the opening measurements: collapsed, not
    // warming, Inbox selected. Its sample is thrown away, but the frame counts towards the total.
    void collapsedInbox() {
        frame([this] {
            m_store.setExpanded(false);
            setWarming(false);
            select(QuillmoorModuleID::inbox);
        });
        check(QuillmoorModuleID::inbox, false, false);
    }

    void measureOpenings() {
        constexpr QuillmoorModuleID inbox = QuillmoorModuleID::inbox;
        for (int cycle = 0; cycle < kPasses; ++cycle) {
            collapsedInbox();
            const BenchmarkSample cold = frame([this] { m_store.setExpanded(true); });
            check(inbox, true, false);
            collapsedInbox();
            // Warming starts while the panel is still collapsed, so this sample holds the
            // preparation without the reveal.
            const BenchmarkSample prepare = frame([this] { setWarming(true); });
            check(inbox, false, true);
            const BenchmarkSample reveal = frame([this] {
                // Expanding comes before the end of warming, so the two flags are never both off
                // in between, which would be the plain collapsed state.
                m_store.setExpanded(true);
                setWarming(false);
            });
            check(inbox, true, false);
            collapsedInbox();
            const BenchmarkSample cancelled = frame([this] { setWarming(true); });
            check(inbox, false, true);
            // Warming ends without an expansion, which leads back to the state collapsedInbox()
            // sets up.
            const BenchmarkSample cancellation = frame([this] { setWarming(false); });
            check(inbox, false, false);
            // The discard comes after the whole cycle, so all six series below end up with the
            // same length and index i means the same cycle in each.
            if (cycle < kDiscardedPasses)
                continue;
            m_cold.append(cold);
            m_prepare.append(prepare);
            m_reveal.append(reveal);
            // A sum of two separate frames: 3 ms to prepare and 2 ms to reveal give 5 ms. The
            // check between them is not included.
            m_warmTotal.append({prepare.mainThreadCPUMs + reveal.mainThreadCPUMs, prepare.wallMs + reveal.wallMs});
            m_cancelledPrepare.append(cancelled);
            m_cancellation.append(cancellation);
        }
    }

    Workload m_workload;
    QList<QuillmoorModuleID> m_modules;
    QuillmoorModuleID m_lastModule = QuillmoorModuleID::inbox;
    QuillmoorStore m_store;
    QSize m_size;
    // Declared after m_store, so the view is also destroyed before the store when the constructor
    // throws and the destructor body does not run.
    std::unique_ptr<QWidget> m_panel;
    NotchView* m_hosting = nullptr;
    int m_threadCount = 0;
    int m_frames = 0;
    // Keyed by raw module name and therefore sorted by name; the report's moduleOrder carries the
    // order in which the modules were visited.
    QMap<QString, QList<BenchmarkSample>> m_switches;
    QList<BenchmarkSample> m_unchanged;
    QList<BenchmarkSample> m_cold;
    QList<BenchmarkSample> m_prepare;
    QList<BenchmarkSample> m_reveal;
    QList<BenchmarkSample> m_warmTotal;
    QList<BenchmarkSample> m_cancelledPrepare;
    QList<BenchmarkSample> m_cancellation;
};

}  // namespace

// Built on first use and kept until the program exits, so the reference stays valid. The closing
// sentence of run() says "three workloads" in fixed text and must follow a change in this list.
const QList<Workload>& workloads() {
    static const QList<Workload> all = [] {
        // 16 waiting threads followed by 16 working ones make the 32 of busy32.
        QList<ThreadState> busy(16, ThreadState::waiting);
        busy.append(QList<ThreadState>(16, ThreadState::working));
        return QList<Workload>{
            {QStringLiteral("quiet0"), {}, false},
            {QStringLiteral("ordinary4"),
             {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working},
             false},
            {QStringLiteral("busy32"), busy, true},
        };
    }();
    return all;
}

// Supplies the two things the runner's constructor verifies: threads in the workload's states, and
// all modules enabled.
Preparation samplePreparation() {
    return [](QuillmoorStore& store, const Workload& workload) {
        PanelSampleSessions::prepare(store, workload.states, workload.longNames);
        PanelSampleSessions::enableEveryModule(store);
    };
}

QJsonObject runWorkload(const Workload& workload, const QList<QuillmoorModuleID>& modules, const Preparation& prepare) {
    // Needs an existing application object, since its thread is read here.
    require(QThread::currentThread() == QCoreApplication::instance()->thread(),
            QStringLiteral("Panel benchmark must run on the main thread."));
    // Declared before the runner so that it is still in place while the runner's widgets are
    // built, measured and destroyed.
    AnimationSwitch::DisabledAnimations stillViews;
    WorkloadRunner runner(workload, modules, prepare);
    return runner.run();
}

// The error count is a constant 0 because a failed assertion throws before run() gets here.
QJsonObject report(const QList<QJsonObject>& workloadReports) {
    QJsonArray order;
    for (QuillmoorModuleID module : kAllQuillmoorModules)
        order.append(toRaw(module));
    QJsonArray list;
    for (const QJsonObject& workload : workloadReports)
        list.append(workload);
    return QJsonObject{
        {QStringLiteral("schema"), QString::fromLatin1(kSchema)},
        {QStringLiteral("errors"), 0},
        {QStringLiteral("definition"), kBenchmarkDefinition},
        {QStringLiteral("moduleOrder"), order},
        {QStringLiteral("cycles"), kPasses - kDiscardedPasses},
        {QStringLiteral("discardedWarmupCycles"), kDiscardedPasses},
        {QStringLiteral("openingDefinition"), kBenchmarkOpeningDefinition},
        {QStringLiteral("workloads"), list},
    };
}

void writeReport(const QJsonObject& object, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Cleared first so that a failure without a system error is not explained by a leftover value
    // from an earlier call.
    errno = 0;
    if (PrivateFiles::write(bytes, absolute))
        return;
    // Copied at once, because the translation and string calls below may change errno.
    const int error = errno;
    //: Failure of the panel benchmark when its report file cannot be written.
    fail(QCoreApplication::translate("Quillmoor", "The panel benchmark report could not be written to %1: %2.")
             .arg(absolute, error ? QString::fromLocal8Bit(std::strerror(error))
                                  //: Why the panel benchmark report was not written: a link or folder holds the name.
                                  : QCoreApplication::translate("Quillmoor", "the name is not a regular file")));
}

// Runs the workloads one after another, each with a fresh store and panel. The file is written
// once at the end, so a failing workload leaves an existing report at this path untouched.
QString run(const QString& path, const Preparation& prepare) {
    require(QThread::currentThread() == QCoreApplication::instance()->thread(),
            QStringLiteral("Panel benchmark must run on the main thread."));
    const QList<QuillmoorModuleID> modules(kAllQuillmoorModules.begin(), kAllQuillmoorModules.end());
    QList<QJsonObject> reports;
    for (const Workload& workload : workloads())
        reports.append(runWorkload(workload, modules, prepare));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    writeReport(report(reports), absolute);
    return QStringLiteral("Panel benchmark wrote three workloads to %1. All workload assertions passed.").arg(absolute);
}

}  // namespace quillmoor::PanelBenchmark
