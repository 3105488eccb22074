// The MCP server: get_status round trips per second through the real program over its
// standard input and output, the same requests through the handler alone (the kept reply,
// and the file read, checked and rendered for every call), and the program's time from
// start to its first reply.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include "mcp/mcp_server.h"

namespace {

using namespace Qt::StringLiterals;

const QByteArray kGetStatus = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}})";

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// An agent-state file as the app writes it (32 sessions, a live flights reading),
// replaced atomically as the app does.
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
        {"writtenAt"_L1, now()},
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
    QDir().mkpath(directory);
    QSaveFile file(directory + u"/agent-state.json"_s);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Keeps the state file as fresh as the app does: rewritten every 5 s.
class StateWriter {
public:
    explicit StateWriter(QString directory) : m_directory(std::move(directory)) { write(); }
    void keepFresh(benchmark::State& state) {
        if (m_written.elapsed() < 5000)
            return;
        state.PauseTiming();
        write();
        state.ResumeTiming();
    }

private:
    void write() {
        writeState(m_directory);
        m_written.start();
    }
    QString m_directory;
    QElapsedTimer m_written;
};

bool isStatus(const QByteArray& reply) {
    return reply.startsWith(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"connected\":true)");
}

// The built server on pipes, with a minimal environment and its own HOME, as an MCP
// client starts it.
class Server {
public:
    explicit Server(const QString& home) {
        std::signal(SIGPIPE, SIG_IGN);  // a server that died is reported, not fatal
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const QByteArray homeVariable = "HOME=" + QFile::encodeName(home);
        char* const argv[] = {const_cast<char*>(QUILLMOOR_MCP_PATH), nullptr};
        char* const envp[] = {const_cast<char*>(homeVariable.constData()), const_cast<char*>("PATH=/usr/bin:/bin"),
                              nullptr};
        if (::posix_spawn(&m_pid, QUILLMOOR_MCP_PATH, &actions, nullptr, argv, envp) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_in = input[1];
        m_out = output[0];
    }
    ~Server() {
        ::close(m_in);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        ::close(m_out);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool started() const { return m_pid > 0; }

    // Sends one request line and returns its reply line; empty when the server ended.
    QByteArray ask(const QByteArray& request) {
        m_request = request + '\n';
        for (qsizetype sent = 0; sent < m_request.size();) {
            const ssize_t n = ::write(m_in, m_request.constData() + sent, size_t(m_request.size() - sent));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            sent += n;
        }
        for (;;) {
            const qsizetype newline = m_pending.indexOf('\n');
            if (newline >= 0) {
                QByteArray line = m_pending.left(newline);
                m_pending.remove(0, newline + 1);
                return line;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            m_pending.append(chunk, n);
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_request;
    QByteArray m_pending;
};

// Requests answered per second by the program itself, pipes and process switches included.
void getStatusRoundTrip(benchmark::State& state) {
    QTemporaryDir home;
    StateWriter writer(home.path() + u"/.local/share/Quillmoor"_s);
    Server server(home.path());
    if (!server.started() || !isStatus(server.ask(kGetStatus))) {
        state.SkipWithError("the server did not answer from the state file");
        return;
    }
    QByteArray reply;
    for (auto _ : state) {
        writer.keepFresh(state);
        reply = server.ask(kGetStatus);
    }
    if (!isStatus(reply))
        state.SkipWithError("the server stopped answering from the state file");
    state.SetItemsProcessed(state.iterations());  // round trips
    state.SetBytesProcessed(state.iterations() * (kGetStatus.size() + reply.size() + 2));
}
BENCHMARK(getStatusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

QByteArray replyOf(quillmoor::mcp::server::McpServer& server, const std::string& request) {
    return QByteArray::fromStdString(server.replyLine(request, now()).value_or(std::string()));
}

// The same requests through the handler alone, without the program around it: mostly
// the kept reply.
void getStatusHandler(benchmark::State& state) {
    QTemporaryDir dir;
    StateWriter writer(dir.path());
    quillmoor::mcp::server::McpServer server(dir.path().toStdString());
    const std::string request = kGetStatus.toStdString();
    if (!isStatus(replyOf(server, request))) {
        state.SkipWithError("the state file did not load");
        return;
    }
    for (auto _ : state) {
        writer.keepFresh(state);
        benchmark::DoNotOptimize(server.replyLine(request, now()));
    }
    state.SetItemsProcessed(state.iterations());  // requests
}
BENCHMARK(getStatusHandler)->Unit(benchmark::kMicrosecond);

// The handler when every call finds the file changed, as a client calling now and then
// finds it after the app's rewrite: the file's times are set before each call (outside
// the timing), so each call reads, checks and renders it. Stops with an error unless
// every call read the file and answered with the status.
void getStatusHandlerUncached(benchmark::State& state) {
    QTemporaryDir dir;
    StateWriter writer(dir.path());
    quillmoor::mcp::server::McpServer server(dir.path().toStdString());
    const std::string request = kGetStatus.toStdString();
    const QByteArray path = QFile::encodeName(dir.path() + u"/agent-state.json"_s);
    const std::uint64_t readsBefore = server.stateFile().reads();
    std::int64_t calls = 0;
    bool answered = true;
    timespec stamp{};
    ::clock_gettime(CLOCK_REALTIME, &stamp);
    stamp.tv_sec -= 60;  // settled: a reading of the file may be kept
    for (auto _ : state) {
        writer.keepFresh(state);
        state.PauseTiming();
        stamp.tv_nsec = (stamp.tv_nsec + 1) % 1'000'000'000;
        const timespec times[2]{stamp, stamp};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
        state.ResumeTiming();
        const auto reply = server.replyLine(request, now());
        answered &= reply && reply->starts_with(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"connected\":true)");
        ++calls;
    }
    if (!answered || server.stateFile().reads() - readsBefore < std::uint64_t(calls)) {
        state.SkipWithError("a call did not read the file or did not answer with the status");
        return;
    }
    state.SetItemsProcessed(calls);  // requests, each reading the file
}
BENCHMARK(getStatusHandlerUncached)->Unit(benchmark::kMicrosecond);

// From starting the program to reading its reply to "initialize".
void startToFirstReply(benchmark::State& state) {
    QTemporaryDir home;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Server server(home.path());
        const QByteArray reply = server.ask(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (reply.isEmpty()) {
            state.SkipWithError("the server did not answer");
            break;
        }
    }
}
BENCHMARK(startToFirstReply)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
