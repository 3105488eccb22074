#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "mcp/json_value.h"
#include "support/hang_guard.h"
#include "support/small_disk.h"

namespace {

using namespace Qt::StringLiterals;

// Starts the built server with a minimal environment and a temporary HOME, as MCP
// clients do.
class Server {
public:
    explicit Server(const QString& home) {
        QProcessEnvironment env;
        env.insert(u"HOME"_s, home);
        env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        env.insert(u"USER"_s, u"tester"_s);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QString::fromLocal8Bit(QUILLMOOR_MCP_PATH));
        m_process.start();
        m_started = m_process.waitForStarted(60'000);
    }
    ~Server() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(60'000);
        }
    }

    bool started() const { return m_started; }
    void write(const QByteArray& bytes) {
        m_process.write(bytes);
        m_process.waitForBytesWritten(60'000);
    }
    // Reads reply lines until `count` have arrived or time runs out.
    QList<QJsonObject> read(int count) {
        QList<QJsonObject> replies;
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 60000;
        while (replies.size() < count && QDateTime::currentMSecsSinceEpoch() < deadline) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(100))  // wait: poll
                continue;
            while (m_process.canReadLine())
                replies.append(QJsonDocument::fromJson(m_process.readLine()).object());
        }
        return replies;
    }
    bool waitForReadyRead(int milliseconds) { return m_process.waitForReadyRead(milliseconds); }
    QByteArray readAll() { return m_process.readAll(); }
    // Closes standard input and returns the exit code, and whatever was left to read.
    std::pair<int, QByteArray> finish() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(60'000);
        return {m_process.exitCode(), m_process.readAll()};
    }

private:
    QProcess m_process;
    bool m_started = false;
};

QByteArray ping(int id) {
    return QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id) + R"(,"method":"ping"})";
}

// The built server on pipes of the test's own making, as a client that hands over
// non-blocking ends does, with an environment of raw bytes (QProcess takes only text).
class RawServer {
public:
    struct Options {
        std::vector<std::string> environment;
        bool nonBlocking = false;  // the server's ends of both pipes
        int inputPipeSize = 0;     // bytes, when set
        int outputPipeSize = 0;
    };

    explicit RawServer(const Options& options) {
        std::signal(SIGPIPE, SIG_IGN);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        if (options.inputPipeSize > 0)
            ::fcntl(input[1], F_SETPIPE_SZ, options.inputPipeSize);
        if (options.outputPipeSize > 0)
            ::fcntl(output[1], F_SETPIPE_SZ, options.outputPipeSize);
        if (options.nonBlocking) {
            ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
            ::fcntl(output[1], F_SETFL, ::fcntl(output[1], F_GETFL) | O_NONBLOCK);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> env;
        for (const std::string& entry : options.environment)
            env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        char program[] = QUILLMOOR_MCP_PATH;
        char* argv[] = {program, nullptr};
        m_started = ::posix_spawn(&m_pid, program, &actions, nullptr, argv, env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_in = input[1];
        m_out = output[0];
    }
    ~RawServer() {
        closeInput();
        if (m_out >= 0)
            ::close(m_out);
        if (m_started && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    bool started() const { return m_started; }

    // Waits until the server sleeps (it found nothing to read, or no room to write) or has
    // ended: what it does with a non-blocking pipe that has nothing for it.
    void waitUntilIdle() {
        quillmoor::testing::HangGuard guard("the server going idle", std::chrono::minutes(1));
        const std::string stat = "/proc/" + std::to_string(m_pid) + "/stat";
        for (;;) {
            QFile file(QString::fromStdString(stat));
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QByteArray line = file.readAll();
            const qsizetype after = line.lastIndexOf(')');
            if (after < 0 || after + 2 >= line.size())
                return;
            const char state = line.at(after + 2);
            if (state == 'S' || state == 'Z' || state == 'X')
                return;
            std::this_thread::yield();
        }
    }

    // False when the server is gone.
    bool write(const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(m_in, bytes.constData() + at, std::size_t(bytes.size() - at));
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }
    void closeInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // One reply line without its LF; empty at the end of output.
    QByteArray readLine() {
        quillmoor::testing::HangGuard guard("a reply line", std::chrono::minutes(1));
        for (;;) {
            if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, n);
        }
    }
    // The exit status once standard input is closed; -1 when it did not exit normally.
    int finish() {
        closeInput();
        quillmoor::testing::HangGuard guard("the server's exit", std::chrono::minutes(1));
        int status = 0;
        m_reaped = ::waitpid(m_pid, &status, 0) == m_pid;
        return m_reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    bool m_reaped = false;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_buffer;
};

std::vector<std::string> rawEnvironment(const QString& home) {
    return {"HOME=" + QFile::encodeName(home).toStdString(), "PATH=/usr/bin:/bin", "USER=tester"};
}

QJsonObject replyObject(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line.constData();
    return document.object();
}

TEST(McpServer, AnswersLinesAsTheyComplete) {
    QTemporaryDir home;
    Server server(home.path());
    ASSERT_TRUE(server.started());

    server.write(ping(1) + "\n" + ping(2) + "\n");  // two in one write
    auto replies = server.read(2);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0]["id"_L1], 1);
    EXPECT_EQ(replies[1]["id"_L1], 2);

    const QByteArray split = ping(3);
    server.write(split.left(10));
    server.write(split.mid(10) + "\n");  // one split across writes
    replies = server.read(1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0]["id"_L1], 3);
    EXPECT_EQ(replies[0]["result"_L1], QJsonObject());

    server.write(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"get_status"}})"
                 "\n");
    replies = server.read(1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0]["result"_L1]["isError"_L1], true);

    // An id beyond what a double holds comes back digit for digit.
    server.write(R"({"jsonrpc":"2.0","id":12345678901234567890123,"method":"ping"})"
                 "\n");
    QByteArray raw;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 60000;
    while (!raw.endsWith('\n') && QDateTime::currentMSecsSinceEpoch() < deadline) {
        server.waitForReadyRead(100);  // wait: poll
        raw += server.readAll();
    }
    EXPECT_EQ(raw, QByteArray(R"({"id":12345678901234567890123,"jsonrpc":"2.0","result":{}})"
                              "\n"));

    server.write(ping(5));  // no final line feed: never answered
    const auto [code, rest] = server.finish();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(rest.isEmpty()) << rest.constData();
}

TEST(McpServer, ReadsTheStateFromTheLinuxSupportFolder) {
    QTemporaryDir home;
    const QString support = home.path() + u"/.local/share/Quillmoor"_s;
    ASSERT_TRUE(QDir().mkpath(support));
    QFile state(support + u"/agent-state.json"_s);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    state.write(QJsonDocument(QJsonObject{{"enabled"_L1, true}, {"writtenAt"_L1, now}, {"health"_L1, "All clear"_L1}})
                    .toJson(QJsonDocument::Compact));
    state.close();

    Server server(home.path());
    ASSERT_TRUE(server.started());
    server.write(R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"name":"get_status"}})"
                 "\n"
                 R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"show_status_card","arguments":{"title":"Tests green"}}})"
                 "\n");
    const auto replies = server.read(2);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(replies[0]["result"_L1]["content"_L1][0]["text"_L1].toString().contains(R"("health":"All clear")"_L1));
    EXPECT_EQ(replies[1]["result"_L1]["content"_L1][0]["text"_L1].toString(), R"({"queued":true})"_L1);
    EXPECT_EQ(QDir(support + u"/inbox"_s).entryList(QDir::Files).size(), 1);
}

// A client may hand the server non-blocking pipes. Nothing to read yet is not the end of
// input, and a full output pipe loses no reply: the server waits for either.
TEST(McpServer, WaitsOnNonBlockingPipes) {
    QTemporaryDir home;
    {
        RawServer::Options options;
        options.environment = rawEnvironment(home.path());
        options.nonBlocking = true;
        RawServer server(options);
        ASSERT_TRUE(server.started());
        server.waitUntilIdle();  // its first read found nothing
        ASSERT_TRUE(server.write(ping(1) + "\n")) << "the server ended before any request";
        EXPECT_EQ(replyObject(server.readLine())["id"_L1], 1);
        const QByteArray split = ping(2);
        ASSERT_TRUE(server.write(split.left(10)));
        server.waitUntilIdle();
        ASSERT_TRUE(server.write(split.mid(10) + "\n"));
        EXPECT_EQ(replyObject(server.readLine())["id"_L1], 2);
        EXPECT_EQ(server.finish(), 0);
    }
    {
        // Many more replies than the output pipe holds, with nobody reading them yet.
        constexpr int count = 3000;
        QByteArray requests;
        for (int id = 1; id <= count; ++id)
            requests += ping(id) + "\n";
        RawServer::Options options;
        options.environment = rawEnvironment(home.path());
        options.nonBlocking = true;
        options.inputPipeSize = 1 << 20;
        options.outputPipeSize = 4096;
        RawServer server(options);
        ASSERT_TRUE(server.started());
        ASSERT_GT(1 << 20, requests.size());
        ASSERT_TRUE(server.write(requests));
        server.closeInput();
        server.waitUntilIdle();  // stopped at the full output pipe, or gone
        int id = 0;
        for (QByteArray line = server.readLine(); !line.isEmpty(); line = server.readLine()) {
            ASSERT_EQ(replyObject(line)["id"_L1], ++id);
        }
        EXPECT_EQ(id, count);
        EXPECT_EQ(server.finish(), 0);
    }
}

// When the app cannot write its data folder (a read-only mount here; another user's
// folder after a run as root), the status tools say so, naming the folder, instead of
// telling the user to turn on what is already on.
TEST(McpServer, SaysWhenTheDataFolderCannotBeWritten) {
    QTemporaryDir home;
    const QString support = home.path() + u"/.local/share/Quillmoor"_s;
    quillmoor::testing::SmallDisk disk(support, 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    ASSERT_TRUE(disk.setReadOnly(true));
    Server server(home.path());
    ASSERT_TRUE(server.started());
    server.write(R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"name":"get_status"}})"
                 "\n");
    const auto replies = server.read(1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0]["result"_L1]["isError"_L1], true);
    const QString text = replies[0]["result"_L1]["content"_L1][0]["text"_L1].toString();
    EXPECT_TRUE(text.contains(support)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"read-only"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Turn on"_s)) << text.toStdString();
}

// A data folder whose path is not UTF-8, named in a refusal: the reply is still JSON, the
// path's stray bytes written as U+FFFD.
TEST(McpServer, ARefusalNamingAFolderOfRawBytesIsJson) {
    QTemporaryDir home;
    const QString disk = home.path() + u"/disk"_s;
    quillmoor::testing::SmallDisk small(disk + u"/Quillmoor"_s, 64 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    ASSERT_TRUE(small.setReadOnly(true));
    const std::string data = QFile::encodeName(home.path()).toStdString() + "/data-\xFF\xFE\xC3";
    ASSERT_EQ(::symlink(QFile::encodeName(disk).constData(), data.c_str()), 0);
    RawServer::Options options;
    options.environment = rawEnvironment(home.path());
    options.environment.push_back("XDG_DATA_HOME=" + data);
    RawServer server(options);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.write(R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"name":"get_status"}})"
                             "\n"));
    const QByteArray line = server.readLine();
    EXPECT_TRUE(quillmoor::mcp::server::readJson(line.toStdString()).has_value()) << line.constData();
    const QJsonObject reply = replyObject(line);
    EXPECT_EQ(reply["result"_L1]["isError"_L1], true);
    const QString text = reply["result"_L1]["content"_L1][0]["text"_L1].toString();
    EXPECT_TRUE(text.contains(u"/data-\uFFFD\uFFFD\uFFFD/Quillmoor (it is read-only)"_s)) << text.toStdString();
    EXPECT_EQ(server.finish(), 0);
}

// A line longer than 64 KiB gets one error with a null id, is skipped to its end, and the
// lines around it are answered in order, however the long line arrives.
TEST(McpServer, AnswersAnOverlongLineWithAnErrorAndGoesOn) {
    constexpr qsizetype limit = 65536;
    struct Case {
        const char* name;
        qsizetype length;
        qsizetype chunk;  // bytes per write of the long line
        bool refused;
    };
    const Case cases[] = {
        {"70000 bytes in one write", 70000, 70000, true},
        {"one byte over, in 1000-byte writes", limit + 1, 1000, true},
        {"exactly the limit", limit, 4096, false},
        {"4 MiB in 64 KiB writes", 4 * 1024 * 1024, 65536, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        Server server(home.path());
        ASSERT_TRUE(server.started()) << c.name;
        // Valid JSON all the way, so only its length can refuse it.
        QByteArray line = R"({"jsonrpc":"2.0","id":99,"method":"ping","params":{"pad":")";
        const QByteArray tail = R"("}})";
        line.append(QByteArray(c.length - line.size() - tail.size(), 'x')).append(tail);
        ASSERT_EQ(line.size(), c.length);

        server.write(ping(1) + "\n");
        for (qsizetype at = 0; at < line.size(); at += c.chunk)
            server.write(line.mid(at, c.chunk));
        server.write("\n" + ping(2) + "\n");
        const auto replies = server.read(3);
        ASSERT_EQ(replies.size(), 3) << c.name;
        EXPECT_EQ(replies[0]["id"_L1], 1) << c.name;
        if (c.refused) {
            EXPECT_TRUE(replies[1]["id"_L1].isNull()) << c.name;
            EXPECT_EQ(replies[1]["error"_L1]["code"_L1], -32600) << c.name;
            EXPECT_FALSE(replies[1]["error"_L1]["message"_L1].toString().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(replies[1]["id"_L1], 99) << c.name;
            EXPECT_EQ(replies[1]["result"_L1], QJsonObject()) << c.name;
        }
        EXPECT_EQ(replies[2]["id"_L1], 2) << c.name;
        const auto [code, rest] = server.finish();
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_TRUE(rest.isEmpty()) << c.name << ": " << rest.left(200).constData();
    }
}

}  // namespace
