// The server's replies to a table of agent-state files and requests hold the members and
// values of the replies recorded in tests/fixtures/mcp_replies/replies.txt, which the
// server wrote when it was built on Qt's JSON, so clients read the same replies as before
// (the bytes may differ where no client can tell: a number's form, white space). Each
// line of that file is "<state> <seconds after kRepliesNow> <request>", a tab, and the
// reply ("-" for none), with every run of 64 or more "x" written as x{N}.

#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "mcp/mcp_server.h"

namespace quillmoor::mcp::server {
namespace {

constexpr double kRepliesNow = 1797240600.0;

const std::map<std::string, std::string> kRequests{
    {"status", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}})"},
    {"status_spaced",
     R"( { "params" : { "arguments" : { } , "name" : "get_status" } , "method" : "tools/call" , "id" : "s/1" , "jsonrpc" : "2.0" } )"},
    {"status_arguments", R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_status","arguments":{"a":1}}})"},
    {"aircraft", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_nearby_aircraft"}})"},
    {"threads", R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"list_threads"}})"},
    {"resource", R"({"jsonrpc":"2.0","id":5,"method":"resources/read","params":{"uri":"quillmoor://status"}})"},
    {"unknown_tool", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"nope"}})"},
    {"card_refused",
     R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"show_status_card","arguments":{"title":"  "}}})"},
    {"resource_unknown", R"({"jsonrpc":"2.0","id":6,"method":"resources/read","params":{"uri":"quillmoor://other"}})"},
    {"initialize", R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"},
    {"initialize_unknown", R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})"},
    {"tools_list", R"({"jsonrpc":"2.0","id":10,"method":"tools/list"})"},
    {"resources_list", R"({"jsonrpc":"2.0","id":11,"method":"resources/list"})"},
    {"ping_long_id", R"({"jsonrpc":"2.0","id":12345678901234567890123,"method":"ping"})"},
    {"no_method", R"({"jsonrpc":"2.0","id":13,"method":"nope"})"},
    {"invalid_version", R"({"jsonrpc":"1.0","id":14,"method":"ping"})"},
    {"parse_error", R"({"jsonrpc":"2.0","id":15,"method":"ping")"},
    {"array", R"([1])"},
    {"beyond_double", R"({"jsonrpc":"2.0","id":[16, "a/b"],"method":"ping","x":1e400})"},
    {"notification", R"({"jsonrpc":"2.0","method":"ping"})"},
    {"tool_name_missing", R"({"jsonrpc":"2.0","id":17,"method":"tools/call","params":{}})"},
};

// A state file of exactly `size` bytes, padded with "x".
QByteArray padded(qsizetype size) {
    const QByteArray head = R"({"enabled":true,"writtenAt":1797240600,"health":"at the cap","pad":")";
    return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
}

// Puts the state named `name` in `folder`: a fixture file, or one made here.
void putState(const QString& folder, const QString& name) {
    const QString path = folder + QStringLiteral("/agent-state.json");
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    if (name == QLatin1StringView("missing"))
        return;
    if (name == QLatin1StringView("oversized"))
        return write(padded(262145));
    if (name == QLatin1StringView("at_cap"))
        return write(padded(262144));
    if (name == QLatin1StringView("folder")) {
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    }
    if (name == QLatin1StringView("fifo")) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/mcp_replies/") + name + QStringLiteral(".json"), path))
        << name.toStdString();
}

// A value with every text that holds a JSON object (the status inside a reply) read too.
QJsonValue withTextsRead(const QJsonValue& value) {
    if (value.isString()) {
        QJsonParseError error{};
        const QJsonDocument inner = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        return error.error == QJsonParseError::NoError && inner.isObject() ? withTextsRead(inner.object()) : value;
    }
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray())
            items.append(withTextsRead(item));
        return items;
    }
    if (value.isObject()) {
        QJsonObject members;
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member)
            members.insert(member.key(), withTextsRead(member.value()));
        return members;
    }
    return value;
}

// A reply's values, or none when it is not one JSON object.
std::optional<QJsonValue> valuesOf(const std::string& reply) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return withTextsRead(document.object());
}

std::string unpackRuns(const std::string& packed) {
    std::string text;
    for (std::size_t i = 0; i < packed.size();) {
        const std::size_t run = packed.find("x{", i);
        if (run == std::string::npos) {
            text.append(packed, i);
            break;
        }
        const std::size_t close = packed.find('}', run);
        text.append(packed, i, run - i);
        text.append(std::stoul(packed.substr(run + 2, close - run - 2)), 'x');
        i = close + 1;
    }
    return text;
}

TEST(McpReplies, HoldTheRecordedValues) {
    QFile recorded(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/mcp_replies/replies.txt"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<McpServer> server;
    QString state;
    int compared = 0;
    std::set<std::string> states;
    std::set<std::string> requests;
    while (!recorded.atEnd()) {
        QByteArray line = recorded.readLine();
        ASSERT_TRUE(line.endsWith('\n'));
        line.chop(1);
        const qsizetype tab = line.indexOf('\t');
        ASSERT_GT(tab, 0) << line.toStdString();
        const QList<QByteArray> key = line.left(tab).split(' ');
        ASSERT_EQ(key.size(), 3) << line.toStdString();
        const std::string expected = line.mid(tab + 1).toStdString();
        if (QString::fromUtf8(key[0]) != state) {
            // A new folder and server per state: the reading kept of one is not another's.
            state = QString::fromUtf8(key[0]);
            folder = std::make_unique<QTemporaryDir>();
            putState(folder->path(), state);
            server = std::make_unique<McpServer>(folder->path().toStdString());
        }
        const auto request = kRequests.find(key[2].toStdString());
        ASSERT_NE(request, kRequests.end()) << key[2].toStdString();
        const double now = kRepliesNow + key[1].toDouble();
        // Twice: the first call may render the bytes it keeps, the second serves them.
        for (int call = 0; call < 2; ++call) {
            const auto reply = server->replyLine(request->second, now);
            const std::string where = state.toStdString() + " at +" + key[1].toStdString() + ", " + request->first;
            ASSERT_EQ(reply.has_value(), expected != "-") << where;
            if (!reply)
                continue;
            const auto values = valuesOf(*reply);
            ASSERT_TRUE(values.has_value()) << where << ": " << *reply;
            EXPECT_EQ(*values, valuesOf(unpackRuns(expected))) << where << ": " << *reply;
        }
        states.insert(key[0].toStdString());
        requests.insert(key[2].toStdString());
        ++compared;
    }
    // The table is all there: every state and every request.
    EXPECT_EQ(states.size(), 27u);
    EXPECT_EQ(requests.size(), kRequests.size());
    EXPECT_GT(compared, 350);
}

}  // namespace
}  // namespace quillmoor::mcp::server
