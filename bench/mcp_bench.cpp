// The MCP server: requests per second through the handler for get_status on a
// realistic state file, and the program's time from start to its first reply.

#include <benchmark/benchmark.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "core/mcp/quillmoor_mcp_protocol.h"

namespace {

using namespace Qt::StringLiterals;

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// An agent-state file as the app writes it: 32 sessions, a live flights reading.
void writeState(const QString& directory) {
    QJsonArray threads;
    for (int i = 0; i < 32; ++i) {
        threads.append(QJsonObject{{"id"_L1, u"019a7c1e-5b2d-7f00-8c3a-%1"_s.arg(i, 12, 10, QLatin1Char('0'))},
                                   {"agent"_L1, i % 3 == 0 ? "claude"_L1 : "codex"_L1},
                                   {"title"_L1, u"Migrate settings page to the new form kit %1"_s.arg(i)},
                                   {"status"_L1, i % 4 == 0 ? "waiting"_L1 : "working"_L1},
                                   {"totalTokens"_L1, 120000 + i}});
    }
    QJsonArray aircraft;
    for (int i = 0; i < 8; ++i) {
        aircraft.append(QJsonObject{{"hex"_L1, u"abc1%1"_s.arg(i, 2, 10, QLatin1Char('0'))},
                                    {"identity"_L1, u"ABC1%1"_s.arg(i)},
                                    {"distanceKm"_L1, 2.5 + i},
                                    {"direction"_L1, "north"_L1},
                                    {"observedAt"_L1, now()}});
    }
    const QJsonObject state{
        {"enabled"_L1, true},
        {"writtenAt"_L1, now() + 3},
        {"connected"_L1, true},
        {"demo"_L1, false},
        {"source"_L1, "This Mac"_L1},
        {"health"_L1, "Work in progress"_L1},
        {"connection"_L1, "Live"_L1},
        {"flights"_L1, QJsonObject{{"status"_L1, "live"_L1}, {"validUntil"_L1, now() + 600}, {"aircraft"_L1, aircraft}, {"partial"_L1, false}}},
        {"weeklyRecap"_L1, "12 turns finished this week"_L1},
        {"fleet"_L1, QJsonArray()},
        {"integrations"_L1, QJsonArray()},
        {"revenue"_L1, QJsonArray()},
        {"machine"_L1, "demo-workstation"_L1},
        {"sampledAt"_L1, now()},
        {"cpuPercent"_L1, 37.5},
        {"memoryPercent"_L1, 62.5},
        {"temperatureCelsius"_L1, 61.0},
        {"working"_L1, 24},
        {"waiting"_L1, 8},
        {"threads"_L1, threads},
    };
    QFile file(directory + u"/agent-state.json"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void getStatus(benchmark::State& state) {
    QTemporaryDir dir;
    writeState(dir.path());
    const QByteArray line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}})";
    namespace protocol = quillmoor::mcp::QuillmoorMCPProtocol;
    if (protocol::respondToLine(line, dir.path(), now())->value("result"_L1).toObject().contains("isError"_L1))
        state.SkipWithError("the state file did not load");
    for (auto _ : state) {
        auto reply = protocol::respondToLine(line, dir.path(), now());
        benchmark::DoNotOptimize(protocol::serialize(*reply));
    }
    state.SetItemsProcessed(state.iterations());  // requests
}
BENCHMARK(getStatus)->Unit(benchmark::kMicrosecond);

void startToFirstReply(benchmark::State& state) {
    QTemporaryDir home;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.setProcessEnvironment([&] {
            QProcessEnvironment env;
            env.insert(u"HOME"_s, home.path());
            return env;
        }());
        process.start(QString::fromLocal8Bit(QUILLMOOR_MCP_PATH), {});
        process.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"
                      "\n");
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
}
BENCHMARK(startToFirstReply)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
