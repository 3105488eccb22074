/*
 * Runs the panel benchmark's workloads on sample sessions and checks the JSON they produce, down
 * to exact frame and sample counts. A preparation function fills the store before a workload is
 * measured; the tests swap in altered ones to prove that a store not matching the workload is
 * refused with a set sentence. The last two tests cover the report that wraps the workload results
 * and the file it is written to. Timings depend on the machine, so they are only required to be
 * present and not negative.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/panel_benchmark.h"
#include "app/diagnostics/panel_sample_sessions.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace quillmoor::panel_benchmark_test {
namespace {

namespace Bench = PanelBenchmark;

// Copies the fixed module list into the QList that runWorkload takes. It holds 14 modules, the
// number behind the counts expected below.
QList<QuillmoorModuleID> everyModule() {
    return {kAllQuillmoorModules.begin(), kAllQuillmoorModules.end()};
}

// The sample preparation, then a change to the received sessions.
Bench::Preparation alteredSessions(const std::function<void(Snapshot&)>& alter) {
    // The lambda keeps its own copy of the alteration, so it stays usable after the argument is
    // gone. The change is made before the store receives the snapshot, so the store only ever gets
    // the altered sessions.
    return [alter](QuillmoorStore& store, const Bench::Workload& workload) {
        Snapshot sample = PanelSampleSessions::snapshot(workload.states, workload.longNames, store.environment().now());
        alter(sample);
        store.receive(sample, std::nullopt);
        PanelSampleSessions::enableEveryModule(store);
    };
}

class PanelBenchmarkTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
};

// The counts follow from 14 modules: 20 measured cycles give 14 x 20 = 280 switches, and 2 warm-up
// cycles give 14 x 2 = 28 discarded ones. The warm-up switches must not show up in the samples,
// which is why each module has exactly 20.
TEST_F(PanelBenchmarkTest, AWorkloadOverEveryModuleRunsItsFullFrameCountAndRecordsOnlyMeasuredSamples) {
    const Bench::Workload& ordinary = Bench::workloads().at(1);
    const QJsonObject workload = Bench::runWorkload(ordinary, everyModule(), Bench::samplePreparation());
    EXPECT_EQ(workload.size(), 18);
    EXPECT_EQ(workload.value(u"workload").toString(), QStringLiteral("ordinary4"));
    EXPECT_EQ(workload.value(u"threadCount").toInt(), 4);
    EXPECT_EQ(workload.value(u"waitingCount").toInt(), 1);
    EXPECT_EQ(workload.value(u"workingCount").toInt(), 2);
    // The default of true makes a missing key fail, which a default of false would hide. The -1
    // defaults further down do the same for numbers where zero is a valid result.
    EXPECT_FALSE(workload.value(u"longNames").toBool(true));
    EXPECT_EQ(workload.value(u"panelWidth").toInt(), 768);
    EXPECT_GT(workload.value(u"panelHeight").toInt(), 0);
    EXPECT_EQ(workload.value(u"executedFrames").toInt(), 505);
    EXPECT_EQ(workload.value(u"measuredSwitches").toInt(), 280);
    EXPECT_EQ(workload.value(u"discardedSwitches").toInt(), 28);
    const QJsonObject switches = workload.value(u"switches").toObject();
    ASSERT_EQ(switches.size(), 14);
    // Samples are stored under each module's raw name. Together with the size check above, finding
    // all 14 names rules out an extra or unknown entry.
    for (QuillmoorModuleID module : kAllQuillmoorModules) {
        const QJsonArray samples = switches.value(toRaw(module)).toArray();
        ASSERT_EQ(samples.size(), 20) << qPrintable(toRaw(module));
        const QJsonObject sample = samples.first().toObject();
        EXPECT_EQ(sample.keys(), (QStringList{QStringLiteral("mainThreadCPUMs"), QStringLiteral("wallMs")}));
        EXPECT_GE(sample.value(u"wallMs").toDouble(-1), 0.0);
        EXPECT_GE(sample.value(u"mainThreadCPUMs").toDouble(-1), 0.0);
    }
    for (const char* key : {"unchanged", "coldInbox", "warmPrepare", "warmReveal", "warmTotal", "cancelledPrepare",
                            "cancellation"})
        EXPECT_EQ(workload.value(QLatin1String(key)).toArray().size(), 20) << key;
    // Warm total is the sum of the same cycle's prepare and reveal.
    const QJsonObject prepare = workload.value(u"warmPrepare").toArray().at(3).toObject();
    const QJsonObject reveal = workload.value(u"warmReveal").toArray().at(3).toObject();
    const QJsonObject total = workload.value(u"warmTotal").toArray().at(3).toObject();
    // The sum is compared with a tolerance of a few rounding steps, since the total may have been
    // added up differently from the two parts.
    EXPECT_DOUBLE_EQ(total.value(u"wallMs").toDouble(),
                     prepare.value(u"wallMs").toDouble() + reveal.value(u"wallMs").toDouble());
}

// With no sessions, all three counts must be a written zero; the -1 default tells that apart from
// a key that is absent. The frame count is compared with the benchmark's own formula for 14
// modules instead of a fixed number.
TEST_F(PanelBenchmarkTest, AQuietWorkloadWithoutSessionsStillPassesEveryMountCheck) {
    const QJsonObject workload =
        Bench::runWorkload(Bench::workloads().at(0), everyModule(), Bench::samplePreparation());
    EXPECT_EQ(workload.value(u"threadCount").toInt(-1), 0);
    EXPECT_EQ(workload.value(u"waitingCount").toInt(-1), 0);
    EXPECT_EQ(workload.value(u"workingCount").toInt(-1), 0);
    EXPECT_EQ(workload.value(u"executedFrames").toInt(), Bench::expectedFrames(14));
}

TEST_F(PanelBenchmarkTest, AWorkloadThatCannotBeMeasuredAsDefinedFailsWithItsSentence) {
    const Bench::Workload ordinary = Bench::workloads().at(1);
    struct Case {
        const char* name;
        QList<QuillmoorModuleID> modules;
        Bench::Preparation prepare;
        QString sentence;
    };
    // Each case breaks one condition and leaves the others intact, so the sentence shows which
    // rule stopped the run. The repeated id, for example, leaves the order of states alone and so
    // gets past the state comparison. The pane rule works in both directions: the second case
    // measures one module with all of them enabled, the last measures all with one switched off.
    const QList<Case> cases{
        {"no modules", {}, Bench::samplePreparation(), QStringLiteral("Panel benchmark requires at least one module.")},
        {"more panes on than measured",
         {QuillmoorModuleID::inbox},
         alteredSessions([](Snapshot&) {}),
         QStringLiteral("Every pane must be enabled.")},
        {"sessions in another order",
         everyModule(),
         alteredSessions([](Snapshot& sample) { std::swap(sample.codex.threads[0], sample.codex.threads[1]); }),
         QStringLiteral("Fixture thread states must match the workload.")},
        {"a repeated id",
         everyModule(),
         alteredSessions([](Snapshot& sample) { sample.codex.threads[3].id = sample.codex.threads[2].id; }),
         QStringLiteral("Fixture threads must have unique IDs.")},
        {"a module left off",
         everyModule(),
         [](QuillmoorStore& store, const Bench::Workload& workload) {
             // The normal preparation has to run first, because it sets up the sessions and
             // modules; weather is then taken out of the resulting settings.
             Bench::samplePreparation()(store, workload);
             QuillmoorModuleSettings settings = store.modules().settings();
             settings.set(QuillmoorModuleID::weather, false);
             store.modules().setSettings(settings);
         },
         QStringLiteral("Every pane must be enabled.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quillmoor::testing::failureOf([&] { Bench::runWorkload(ordinary, c.modules, c.prepare); }), c.sentence) << c.name;
}

// The enabled modules and the measured ones agree here, so the pane rule is met. With Inbox as the
// only pane, though, a switch has nowhere else to go, and the run stops there.
TEST_F(PanelBenchmarkTest, ASingleEnabledModuleFailsAtTheFirstTimedSwitch) {
    const Bench::Preparation inboxOnly = [](QuillmoorStore& store, const Bench::Workload& workload) {
        PanelSampleSessions::prepare(store, workload.states, workload.longNames);
        store.modules().setSettings(QuillmoorModuleSettings(QList<QuillmoorModuleID>{QuillmoorModuleID::inbox}));
    };
    EXPECT_EQ(quillmoor::testing::failureOf([&] { Bench::runWorkload(Bench::workloads().at(0), {QuillmoorModuleID::inbox}, inboxOnly); }),
              QStringLiteral("Every timed switch must change panes."));
}

TEST_F(PanelBenchmarkTest, TheReportDescribesTheRealPanelWidthAndCarriesTheWorkloadsInOrder) {
    // An object holding just a name is enough, because the report is only expected to carry the
    // workloads it is given; one goes in and one must come out.
    const QJsonObject report = Bench::report({QJsonObject{{QStringLiteral("workload"), QStringLiteral("quiet0")}}});
    EXPECT_EQ(report.value(u"schema").toString(), QStringLiteral("quillmoor.panel-benchmark.v1"));
    EXPECT_EQ(report.value(u"errors").toInt(-1), 0);
    EXPECT_EQ(report.value(u"cycles").toInt(), 20);
    EXPECT_EQ(report.value(u"discardedWarmupCycles").toInt(), 2);
    EXPECT_TRUE(report.value(u"definition").toString().startsWith(
        QStringLiteral("Hidden native panel, 768 pt wide in its cap-tall window,")));
    EXPECT_TRUE(report.value(u"definition").toString().endsWith(QStringLiteral(". No forced invalidation.")));
    EXPECT_TRUE(report.value(u"openingDefinition").toString().startsWith(
        QStringLiteral("Each opening explicitly selects Inbox after collapse.")));
    EXPECT_EQ(report.value(u"moduleOrder").toArray().size(), 14);
    EXPECT_EQ(report.value(u"moduleOrder").toArray().last().toString(), QStringLiteral("calendar"));
    EXPECT_EQ(report.value(u"workloads").toArray().size(), 1);
    QStringList names;
    for (const Bench::Workload& workload : Bench::workloads())
        names.append(workload.name);
    // The order matters beyond the report: the other tests pick workloads by index, with 0 for the
    // one without sessions and 1 for the one with four.
    EXPECT_EQ(names, (QStringList{QStringLiteral("quiet0"), QStringLiteral("ordinary4"), QStringLiteral("busy32")}));
    EXPECT_EQ(Bench::workloads().at(2).states.count(ThreadState::waiting), 16);
    EXPECT_EQ(Bench::workloads().at(2).states.size(), 32);
    EXPECT_TRUE(Bench::workloads().at(2).longNames);
}

TEST_F(PanelBenchmarkTest, TheReportIsWrittenOwnerOnlyAndAnUnwritablePathFailsWithTheFileSystemsError) {
    const QString path = m_home.path() + QStringLiteral("/report.json");
    Bench::writeReport(Bench::report({}), path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"schema\": \"quillmoor.panel-benchmark.v1\""));
    // The mask keeps only the group and other bits for reading and writing, and none may be set.
    // The owner's own bits are left out of the comparison.
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The parent folder is never created, so the file cannot be opened for writing. Only the start
    // of the sentence is compared, since the rest is the system's own error text.
    const QString missing = m_home.path() + QStringLiteral("/missing/report.json");
    const QString sentence = quillmoor::testing::failureOf([&] { Bench::writeReport(Bench::report({}), missing); });
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("The panel benchmark report could not be written to ") + missing +
                                    QStringLiteral(": ")))
        << qPrintable(sentence);
    EXPECT_FALSE(QFile::exists(missing));
    // A folder in the way is no report either.
    QDir(m_home.path()).mkdir(QStringLiteral("taken.json"));
    // Here the target path is itself a folder. The wording is left open and just some failure
    // sentence is required.
    EXPECT_FALSE(quillmoor::testing::failureOf([&] { Bench::writeReport(Bench::report({}), m_home.path() + QStringLiteral("/taken.json")); })
                     .isEmpty());
}

}  // namespace
}  // namespace quillmoor::panel_benchmark_test
