#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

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
