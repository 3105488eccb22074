/*
 * Checks the JSON state that the app writes for its MCP server: which keys appear, how values are
 * limited, and that the server can read the result. The tests fill an AgentStateInput and pass it
 * to build() to inspect the object, or to encode() for the final bytes. The worst-case test goes
 * the whole way, from oversized input through a written file to the server's own reader. The
 * remaining tests call the percentage and text-capping helpers directly.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include "app/store/agent_state_file.h"
#include "core/foundation/private_files.h"
#include "core/mcp/agent_state_limits.h"
#include "mcp/agent_state.h"
#include "store_test_support.h"

using namespace quillmoor;

namespace {

// A fixed time in seconds, passed in wherever a clock would be needed, so results don't depend on
// when the tests run.
constexpr double kNow = 1'700'000'000;

// Without a snapshot these keys are absent, not null. Flights don't depend on the snapshot: a
// default reading is still written, as disabled, with an empty aircraft list and no validUntil.
TEST(AgentStateFile, SnapshotKeysAreLeftOutWithoutASnapshot) {
    AgentStateInput input;
    input.writtenAt = kNow;
    input.flights = FlightsReading();
    const QJsonObject object = AgentStateFile::build(input);
    for (const char* key : {"machine", "sampledAt", "cpuPercent", "memoryPercent", "temperatureCelsius", "working",
                            "waiting", "threads"})
        EXPECT_FALSE(object.contains(QLatin1StringView(key))) << key;
    const QJsonObject flights = object.value(QStringLiteral("flights")).toObject();
    EXPECT_EQ(flights.value(QStringLiteral("status")).toString(), QStringLiteral("disabled"));
    EXPECT_TRUE(flights.value(QStringLiteral("aircraft")).toArray().isEmpty());
    EXPECT_FALSE(flights.value(QStringLiteral("partial")).toBool());
    EXPECT_FALSE(flights.contains(QStringLiteral("validUntil")));
}

TEST(AgentStateFile, ThreadsAreCutToThirtyTwoInOrderWithTheirAgentNames) {
    AgentStateInput input;
    // Forty threads with ids counting from t0, so a cut that keeps the first 32 in order ends at
    // t31.
    input.snapshot = quillmoor::testing::sampleSnapshot(kNow, 40);
    input.snapshot->codex.threads[0].agent = QStringLiteral("claude");
    // An agent name that isn't known is written as "codex", the same as for thread 4, whose agent
    // is left as the sample made it.
    input.snapshot->codex.threads[1].agent = QStringLiteral("gemini");
    input.snapshot->codex.threads[2].agent = QStringLiteral("opencode");
    input.snapshot->codex.threads[3].usage = TokenUsage{.totalTokens = 1234};
    const QJsonArray threads = AgentStateFile::build(input).value(QStringLiteral("threads")).toArray();
    ASSERT_EQ(threads.size(), 32);
    EXPECT_EQ(threads[31].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("t31"));
    EXPECT_EQ(threads[0].toObject().value(QStringLiteral("agent")).toString(), QStringLiteral("claude"));
    EXPECT_EQ(threads[1].toObject().value(QStringLiteral("agent")).toString(), QStringLiteral("codex"));
    EXPECT_EQ(threads[2].toObject().value(QStringLiteral("agent")).toString(), QStringLiteral("opencode"));
    EXPECT_EQ(threads[4].toObject().value(QStringLiteral("agent")).toString(), QStringLiteral("codex"));
    EXPECT_EQ(threads[3].toObject().value(QStringLiteral("totalTokens")).toInt(), 1234);
    // The key is present with a JSON null when usage is unknown. A missing key would read as
    // undefined, for which isNull() is false, so this check would fail.
    EXPECT_TRUE(threads[0].toObject().value(QStringLiteral("totalTokens")).isNull());
}

// 12 of 16 GB gives 75, and 20 of 16 would give 125 but is held at 100. A missing or zero total
// gives no value at all, which also avoids dividing by zero.
TEST(AgentStateFile, MemoryPercent) {
    constexpr double GB = 1e9;
    EXPECT_EQ(AgentStateFile::memoryPercent(12 * GB, 16 * GB), 75.0);
    EXPECT_EQ(AgentStateFile::memoryPercent(20 * GB, 16 * GB), 100.0);
    EXPECT_FALSE(AgentStateFile::memoryPercent(12 * GB, std::nullopt));
    EXPECT_FALSE(AgentStateFile::memoryPercent(12 * GB, 0.0));
}

TEST(AgentStateFile, WorstCaseStaysUnderTheReadersLimitAndStillReads) {
    // Control characters are escaped six-fold in JSON: the most bytes per character.
    const QString huge(20000, QChar(0x01));
    AgentStateInput input;
    input.writtenAt = kNow;
    input.source = huge;
    input.health = huge;
    input.connection = huge;
    input.weeklyRecap = huge;
    FlightsReading reading;
    reading.status = FlightsReading::Status::live;
    reading.validUntil = kNow + 60;
    // Texts and lists are both far too long, so the size limit holds only if lengths and counts
    // are each capped. One uncapped text alone would take 20000 * 6 = 120000 bytes, and each
    // project below brings 100 metrics with several such texts.
    for (int i = 0; i < 500; ++i)
        reading.aircraft.append(NearbyAircraft{huge, huge, huge, huge, huge, 1.0, huge, 1000.0, kNow});
    input.flights = reading;
    for (int i = 0; i < 500; ++i) {
        input.machines.append(ListedMachine{huge, huge, huge, huge, false, true, 1.0, 2.0, 3.0, huge, huge});
        input.signalCards.append(SignalCard{huge, huge, huge, huge, huge, std::nullopt, huge, std::nullopt, huge});
        RevenueProject project{huge, huge, huge, {}};
        for (int m = 0; m < 100; ++m)
            project.metrics.append(RevenueMetric{huge, huge, 1.0, huge, huge, std::nullopt});
        input.revenue.append(project);
    }
    input.snapshot = quillmoor::testing::sampleSnapshot(kNow, 500, huge);
    // Overwrites these fields in each thread, so that they too are at their longest whatever the
    // sample put there.
    for (CodexThread& thread : input.snapshot->codex.threads) {
        thread.id = huge;
        thread.title = huge;
        thread.status = huge;
    }

    const QByteArray bytes = AgentStateFile::encode(input);
    // The limit is the reader's own constant, so the writer's caps and the reader can't drift
    // apart unnoticed. Raising a cap or adding a field has to keep this worst case below it.
    EXPECT_LT(bytes.size(), mcp::kStateFileLimit);
    QTemporaryDir dir;
    ASSERT_TRUE(PrivateFiles::write(bytes, dir.path() + QStringLiteral("/agent-state.json")));
    // The reader is given just the folder and looks for the file by name, so the name written
    // above has to match the one it expects.
    mcp::server::AgentStateFile file(dir.path().toStdString());
    // Loaded one second after writtenAt, so the state is still fresh and the flights' validUntil
    // has not passed.
    const auto state = file.load(kNow + 1);
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(state->find("threads"));
    EXPECT_EQ(state->find("threads")->kind, mcp::server::JsonValue::Kind::array);
}

// The emoji takes two UTF-16 units, making the text five long. A cap of 4 falls between them, so
// the result drops to three units rather than ending in half a character; a cap of 5 keeps
// everything.
TEST(AgentStateFile, CappingNeverSplitsASurrogatePair) {
    const QString text = QString(3, u'a') + QString::fromUtf16(u"\U0001F600");
    EXPECT_EQ(AgentStateFile::capped(text, 4), QStringLiteral("aaa"));
    EXPECT_EQ(AgentStateFile::capped(text, 5), text);
}

}  // namespace
