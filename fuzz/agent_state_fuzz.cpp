// Reads any bytes as the agent-state file and answers the status tools and the status
// resource from it. The kept reading answers as a fresh read does, and every answer is
// a reply, a refusal result or the resource, in JSON that reads again.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "core/foundation/json.h"
#include "fuzz_check.h"
#include "fuzz_state_file.h"
#include "mcp/mcp_server.h"

namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor;
using fuzz::replaceState;
using fuzz::require;

constexpr double kNow = 1797240600.0;

QJsonObject readBack(const std::string& reply) {
    const auto read = json::parse(QByteArray::fromStdString(reply));
    require(read.has_value() && read->isObject());
    return read->toObject();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace server = mcp::server;
    static QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    replaceState(dir.path(), bytes);

    // The first byte, if any, moves the request's time around the stored one.
    const double now = kNow + (size > 0 ? double(data[0]) - 128 : 0) / 4;
    static server::McpServer kept(folder);
    server::McpServer fresh(folder);
    int id = 0;
    for (const char* tool : {"get_status", "get_nearby_aircraft", "list_threads"}) {
        const std::string request = R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                                    R"(,"method":"tools/call","params":{"name":")" + tool + R"("}})";
        const auto reply = kept.replyLine(request, now);
        require(reply.has_value());
        require(fresh.replyLine(request, now) == reply);
        const QJsonObject object = readBack(*reply);
        require(object.value("result"_L1).isObject());
        const bool refused = object.value("result"_L1).toObject().contains("isError"_L1);
        if (refused) {
            const QString text = object.value("result"_L1)["content"_L1][0]["text"_L1].toString();
            require(text == QString::fromStdString(server::notRunningMessage()) ||
                    text == QString::fromStdString(server::staleMessage()));
        }
    }
    const std::string read = R"({"jsonrpc":"2.0","id":9,"method":"resources/read","params":{"uri":"quillmoor://status"}})";
    const auto reply = kept.replyLine(read, now);
    require(reply.has_value() && fresh.replyLine(read, now) == reply);
    readBack(*reply);
    return 0;
}
