// Answers any bytes as one MCP request line, against a fresh agent-state file, as the
// program does. Every answer is one JSON-RPC 2.0 reply on one line that reads again.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "fuzz_check.h"
#include "mcp/json_value.h"
#include "mcp/mcp_server.h"

namespace {

using namespace Qt::StringLiterals;
using quillmoor::fuzz::require;

constexpr double kNow = 1797240600.0;

// The support folder, with a state file that stays fresh at kNow.
QString supportFolder() {
    static QTemporaryDir dir;
    static const bool written = [] {
        const QJsonObject state{
            {"enabled"_L1, true},
            {"writtenAt"_L1, kNow},
            {"health"_L1, "Work in progress"_L1},
            {"sampledAt"_L1, kNow - 1},
            {"flights"_L1, QJsonObject{{"status"_L1, "live"_L1}, {"validUntil"_L1, kNow + 30}, {"aircraft"_L1, QJsonArray()}}},
            {"threads"_L1, QJsonArray{QJsonObject{{"id"_L1, "t1"_L1}, {"agent"_L1, "codex"_L1}}}},
        };
        QFile file(dir.path() + u"/agent-state.json"_s);
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(state).toJson()) > 0;
    }();
    require(written);
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = supportFolder();
    static quillmoor::mcp::server::McpServer server(folder.toStdString());
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // What the server's reader takes, its writer writes as text that reads back the same.
    if (const auto read = quillmoor::mcp::server::readJson(line); read && !read->beyondDouble) {
        for (const bool slashes : {false, true}) {
            const std::string written = quillmoor::mcp::server::toJson(read->value, slashes);
            const auto again = quillmoor::mcp::server::readJson(written);
            require(again.has_value() && !again->beyondDouble);
            require(quillmoor::mcp::server::toJson(again->value, slashes) == written);
        }
    }
    const auto reply = server.replyLine(line, kNow);
    if (reply) {
        require(reply->find('\n') == std::string::npos);
        // JSON any client reads: an id is echoed as the request wrote it, so it need not
        // pass the app's stricter number rules.
        QJsonParseError error{};
        const QJsonDocument read = QJsonDocument::fromJson(QByteArray::fromStdString(*reply), &error);
        require(error.error == QJsonParseError::NoError && read.isObject());
        const QJsonObject object = read.object();
        require(object.value("jsonrpc"_L1) == "2.0"_L1);
        require(object.contains("id"_L1));
        require(object.contains("result"_L1) != object.contains("error"_L1));
    }
    // Cards the request queued would fill the inbox for the inputs after it.
    QDir(folder + u"/inbox"_s).removeRecursively();
    return 0;
}
