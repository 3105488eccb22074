#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"

namespace harness_module_dispatch_test {
namespace {

using namespace quillmoor;
using DiagnosticSlots::ListStep;
using DiagnosticSlots::Step;

namespace {

// Every check of the module table as a probe recording "<name>=<value>" and answering
// "<name> ok"; a name listed in `failing` fails with "<name> failed.".
class ModuleProbes {
public:
    // Clearing first removes whatever steps were installed before, so that only the probes below
    // can answer.
    explicit ModuleProbes(QStringList failing = {}) : m_failing(std::move(failing)) {
        DiagnosticSlots::clear();
        // The names are local to this test and serve three purposes: the recorded entry, the
        // emitted line and the choice of failing checks. `flightsLifecycle`, for one, is recorded
        // as `flights`.
        const QList<std::pair<Step, QString>> steps{
            {Step::yearViewPreview, QStringLiteral("preview")},
            {Step::flightsLive, QStringLiteral("live")},
            {Step::flightsVoice, QStringLiteral("voice")},
            {Step::flightsLifecycle, QStringLiteral("flights")},
            {Step::flightsVisual, QStringLiteral("flightsVisual")},
            {Step::updateLifecycle, QStringLiteral("update")},
            {Step::panelBenchmark, QStringLiteral("benchmark")},
            {Step::switchProfiling, QStringLiteral("profiling")},
            {Step::weather, QStringLiteral("weather")},
            {Step::controls, QStringLiteral("controls")},
            {Step::moduleRoutes, QStringLiteral("routes")},
            {Step::asyncUtilities, QStringLiteral("utilities")},
            {Step::shelfIngress, QStringLiteral("ingress")},
            {Step::ringAndLip, QStringLiteral("ring")},
            {Step::noise, QStringLiteral("noise")},
            {Step::capturePrivacy, QStringLiteral("capture")},
            {Step::expansionFrames, QStringLiteral("expansion")},
            {Step::curtainFrames, QStringLiteral("curtainFrames")},
            {Step::moduleRenders, QStringLiteral("renders")},
            {Step::curtainPanes, QStringLiteral("curtainPanes")},
        };
        for (const auto& entry : steps) {
            // A copy for the lambda to keep; `entry` belongs to a list that is gone when the
            // constructor returns, long before the step is called.
            const QString name = entry.second;
            // The step keeps `this`, so the probes must stay at the same address and alive while
            // the steps are installed. Do not copy or move them.
            DiagnosticSlots::setStep(entry.first, [this, name](const QString& value) {
                // Recorded before the decision to fail, so a failing check still appears in `ran`.
                ran << name + QLatin1Char('=') + value;
                if (m_failing.contains(name))
                    return ModuleDiagnostics::failedCheck(name + QStringLiteral(" failed."));
                // The explicit return type makes the result a real QString even where `+` is set
                // up to build a lazy expression.
                return ModuleDiagnostics::finishedCheck([name]() -> QString { return name + QStringLiteral(" ok"); });
            });
        }
        // List steps take several values, recorded in one entry with a bar between them. This
        // probe does not look at `m_failing`, so naming `performance` there has no effect.
        DiagnosticSlots::setListStep(ListStep::performance, [this](const QStringList& values) {
            ran << QStringLiteral("performance=") + values.join(u'|');
            return ModuleDiagnostics::finishedCheck([] { return QStringLiteral("performance ok"); });
        });
    }
    // Takes out the steps before `ran` and `m_failing` are destroyed, as the lambdas still point
    // to them.
    ~ModuleProbes() { DiagnosticSlots::clear(); }

    QStringList ran;

private:
    QStringList m_failing;
};

// Resolves against the current directory and does not need the file to exist, so `out` can be used
// without creating anything.
QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// Puts a program name in front, since `run` gets the full argument list as a process sees it.
QStringList withProgram(const QStringList& arguments) {
    return QStringList{QStringLiteral("Quillmoor")} + arguments;
}

// Each case gives the arguments and the exact list of checks expected, with their values and in
// the order they run. A row may run several checks: `--check-flights out` runs `flights` without a
// value and then `flightsVisual` with the absolute path.
TEST(HarnessModuleDispatch, TheTableDecidesWhichRowRunsAndWhatItIsGiven) {
    struct Case {
        QStringList arguments;
        bool preview;
        // False means that no row matched, in which case nothing may have run.
        bool handled;
        // Entries have the form `name=value`; nothing follows the equals sign for a check that is
        // given no value.
        QStringList ran;
    };
    const QString out = QStringLiteral("out");
    const QList<Case> cases{
        {{}, false, false, {}},
        {{QStringLiteral("--check-weather=out")}, false, false, {}},
        {{}, true, true, {QStringLiteral("preview=")}},
        // A recognised flag without its value: nothing runs.
        {{QStringLiteral("--check-weather")}, false, false, {}},
        {{QStringLiteral("--check-performance"), QStringLiteral("budgets.json")}, false, false, {}},
        // Row 7 lacks its value, row 12 matches.
        {{QStringLiteral("--check-noise"), QStringLiteral("--profile-switching")},
         false,
         true,
         {QStringLiteral("noise=")}},
        // Table order, not argument order; the value is whatever follows.
        {{QStringLiteral("--check-weather"), QStringLiteral("--check-noise")},
         false,
         true,
         {QStringLiteral("weather=") + absolute(QStringLiteral("--check-noise"))}},
        {{QStringLiteral("--check-flights"), out, QStringLiteral("--check-flights-live")},
         false,
         true,
         {QStringLiteral("live=")}},
        {{QStringLiteral("--check-flights"), out},
         false,
         true,
         {QStringLiteral("flights="), QStringLiteral("flightsVisual=") + absolute(out)}},
        {{QStringLiteral("--benchmark-panel"), QStringLiteral("report.json")},
         false,
         true,
         {QStringLiteral("benchmark=") + absolute(QStringLiteral("report.json"))}},
        {{QStringLiteral("--profile-switching"), QStringLiteral("2.5")}, false, true, {QStringLiteral("profiling=2.5")}},
        {{QStringLiteral("--profile-switching"), QStringLiteral("0")}, false, true, {QStringLiteral("profiling=0")}},
        // Not a plain number: ten seconds.
        {{QStringLiteral("--profile-switching"), QStringLiteral("fast")}, false, true, {QStringLiteral("profiling=10")}},
        {{QStringLiteral("--profile-switching"), QStringLiteral(" 2")}, false, true, {QStringLiteral("profiling=10")}},
        {{QStringLiteral("--profile-switching"), QStringLiteral("inf")}, false, true, {QStringLiteral("profiling=10")}},
        {{QStringLiteral("--profile-switching"), QStringLiteral("-3")}, false, true, {QStringLiteral("profiling=10")}},
        {{QStringLiteral("--check-module-routes")},
         false,
         true,
         {QStringLiteral("routes="), QStringLiteral("utilities="), QStringLiteral("ingress="), QStringLiteral("ring=")}},
        {{QStringLiteral("--check-performance"), QStringLiteral("budgets.json"), QStringLiteral("report.json")},
         false,
         true,
         {QStringLiteral("performance=") + absolute(QStringLiteral("budgets.json")) + QLatin1Char('|') +
          absolute(QStringLiteral("report.json"))}},
        {{QStringLiteral("--check-capture-privacy"), out}, false, true, {QStringLiteral("capture=") + absolute(out)}},
        {{QStringLiteral("--check-expansion-frames"), out},
         false,
         true,
         {QStringLiteral("expansion=") + absolute(out), QStringLiteral("curtainFrames=") + absolute(out)}},
        {{QStringLiteral("--check-modules"), out},
         false,
         true,
         {QStringLiteral("routes="), QStringLiteral("ingress="), QStringLiteral("renders=") + absolute(out),
          QStringLiteral("curtainPanes=") + QDir(absolute(out)).filePath(QStringLiteral("curtain"))}},
        // Only the first occurrence of a flag counts.
        {{QStringLiteral("--check-controls"), QStringLiteral("a"), QStringLiteral("--check-controls"),
          QStringLiteral("b")},
         false,
         true,
         {QStringLiteral("controls=") + absolute(QStringLiteral("a"))}},
    };
    for (const Case& c : cases) {
        // New probes for every case, so `ran` starts empty and no call carries over from the case
        // before.
        ModuleProbes probes;
        QStringList emitted;
        const bool handled = ModuleDiagnostics::run(withProgram(c.arguments), c.preview,
                                                    [&](const QString& line) { emitted << line; });
        const std::string label = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(handled, c.handled) << label;
        // Compares the order as well as the content, so a row that runs its checks in another
        // sequence fails here.
        EXPECT_EQ(probes.ran, c.ran) << label;
        // Every check that ran emits exactly one line. With `--check-module-routes` that makes
        // four.
        EXPECT_EQ(emitted.size(), c.ran.size()) << label;
    }
}

TEST(HarnessModuleDispatch, TheBenchmarkWithoutAPathFailsInsteadOfFallingThrough) {
    // The arguments also name the noise check, which could run without a value. The empty `ran` at
    // the end shows that the incomplete benchmark flag stops it too.
    ModuleProbes probes;
    try {
        ModuleDiagnostics::run(withProgram({QStringLiteral("--check-noise"), QStringLiteral("--benchmark-panel")}), false,
                               [](const QString&) {});
        // Reached only when `run` returns normally; FAIL then records the failure and leaves the
        // test.
        FAIL() << "no failure";
    } catch (const DiagnosticFailure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("--benchmark-panel requires a JSON output path."));
    }
    EXPECT_TRUE(probes.ran.isEmpty());
}

TEST(HarnessModuleDispatch, AFailingStepKeepsEarlierLinesAndStopsTheRow) {
    // `renders` is the third of the four checks in the row, so there are checks both before and
    // after the failing one.
    ModuleProbes probes({QStringLiteral("renders")});
    QStringList emitted;
    try {
        ModuleDiagnostics::run(withProgram({QStringLiteral("--check-modules"), QStringLiteral("out")}), false,
                               [&](const QString& line) { emitted << line; });
        FAIL() << "no failure";
    } catch (const DiagnosticFailure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("renders failed."));
    }
    // Lines are emitted as each check finishes, not collected for the end of the row, so the first
    // two are kept. The failing check adds none.
    EXPECT_EQ(emitted, (QStringList{QStringLiteral("routes ok"), QStringLiteral("ingress ok")}));
    // The curtained panes never ran.
    EXPECT_EQ(probes.ran.size(), 3);
}

// A matched row with a check that was never installed fails naming it, before any of
// its checks runs, instead of passing without it.
TEST(HarnessModuleDispatch, AStepNotInstalledFailsItsRowNamingIt) {
    struct Case {
        QStringList arguments;
        // Steps and list steps have separate enums and setters, hence two optionals; each case
        // sets exactly one of them.
        std::optional<Step> removed;
        std::optional<ListStep> removedList;
        QString sentence;
    };
    const QList<Case> cases{
        {{QStringLiteral("--check-module-routes")}, Step::ringAndLip, std::nullopt,
         QStringLiteral("The ringAndLip check is not installed.")},
        {{QStringLiteral("--check-noise")}, Step::noise, std::nullopt, QStringLiteral("The noise check is not installed.")},
        {{QStringLiteral("--benchmark-panel"), QStringLiteral("report.json")}, Step::panelBenchmark, std::nullopt,
         QStringLiteral("The panelBenchmark check is not installed.")},
        {{QStringLiteral("--check-performance"), QStringLiteral("budgets.json"), QStringLiteral("report.json")},
         std::nullopt, ListStep::performance, QStringLiteral("The performance check is not installed.")},
    };
    for (const Case& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // All steps are installed first and then one is taken out, so the missing one is the only
        // possible reason for the failure.
        ModuleProbes probes;
        if (c.removed)
            DiagnosticSlots::setStep(*c.removed, nullptr);
        if (c.removedList)
            DiagnosticSlots::setListStep(*c.removedList, nullptr);
        QStringList emitted;
        try {
            ModuleDiagnostics::run(withProgram(c.arguments), false, [&](const QString& line) { emitted << line; });
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "no failure: " << label;
        } catch (const DiagnosticFailure& failure) {
            EXPECT_EQ(failure.message(), c.sentence) << label;
        }
        // For `--check-module-routes` the removed step is the last of four. An empty `ran`
        // therefore shows that the whole row is examined before its first check starts.
        EXPECT_TRUE(probes.ran.isEmpty()) << label;
        EXPECT_TRUE(emitted.isEmpty()) << label;
    }
}

TEST(HarnessModuleDispatch, TheMissingValueSentenceNamesTheFirstFlagInTableOrder) {
    struct Case {
        QStringList arguments;
        // No value means that there is nothing to complain about: no flag was given, the flag
        // needs no value, or it has one.
        std::optional<QString> sentence;
    };
    // A flag that takes two values is incomplete with only one, as the `--check-performance` case
    // shows. In the case with two flags the expected sentence is that of `--profile-switching`,
    // which stands second and has nothing after it.
    const QList<Case> cases{
        {{}, std::nullopt},
        {{QStringLiteral("--check-noise")}, std::nullopt},
        {{QStringLiteral("--check-weather"), QStringLiteral("out")}, std::nullopt},
        {{QStringLiteral("--check-modules")}, QStringLiteral("--check-modules requires an output folder.")},
        {{QStringLiteral("--check-modules"), QStringLiteral("--profile-switching")},
         QStringLiteral("--profile-switching requires a number of seconds.")},
        {{QStringLiteral("--check-performance"), QStringLiteral("budgets.json")},
         QStringLiteral("--check-performance requires a budgets file and a report path.")},
        {{QStringLiteral("--benchmark-panel")}, QStringLiteral("--benchmark-panel requires a JSON output path.")},
    };
    // Only the arguments are passed, and no probes are installed: the sentence is found without
    // running a check.
    for (const Case& c : cases)
        EXPECT_EQ(ModuleDiagnostics::missingValueSentence(withProgram(c.arguments)), c.sentence)
            << c.arguments.join(u' ').toStdString();
}

TEST(HarnessModuleDispatch, ThePreviewSwitchIsExactlyOne) {
    struct Case {
        const char* value;
        bool on;
    };
    const QByteArray saved = qgetenv("QUILLMOOR_PERSPECTIVE_PREVIEW");
    // `qgetenv` returns an empty array both for an unset variable and for an empty one, so this
    // flag is needed to restore the right state.
    const bool had = qEnvironmentVariableIsSet("QUILLMOOR_PERSPECTIVE_PREVIEW");
    // The value is compared as a whole: other numbers, words and a leading space all leave the
    // preview off.
    for (const Case& c : {Case{"1", true}, Case{"true", false}, Case{"2", false}, Case{"", false}, Case{" 1", false}}) {
        qputenv("QUILLMOOR_PERSPECTIVE_PREVIEW", c.value);
        EXPECT_EQ(ModuleDiagnostics::yearViewPreviewRequested(), c.on) << c.value;
    }
    // Covers the unset variable, and is also the final state if there was none at the start.
    qunsetenv("QUILLMOOR_PERSPECTIVE_PREVIEW");
    EXPECT_FALSE(ModuleDiagnostics::yearViewPreviewRequested());
    // The environment belongs to the whole process, so the earlier value is put back for the tests
    // that follow. The checks above are all EXPECT, which lets the test reach this line even when
    // one fails.
    if (had)
        qputenv("QUILLMOOR_PERSPECTIVE_PREVIEW", saved);
}

}  // namespace

}  // namespace
}  // namespace harness_module_dispatch_test
