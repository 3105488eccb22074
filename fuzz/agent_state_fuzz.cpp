// Reads any bytes as the agent-state file and answers the status tools and the status
// resource from it. The kept reading answers as a fresh read does, and every answer is
// a reply, a refusal result or the resource.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "core/flights/flights_reading.h"
#include "core/mcp/agent_state_cache.h"
#include "core/mcp/quillmoor_mcp_protocol.h"
#include "core/mcp/status_files.h"
#include "fuzz_check.h"

namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor;
using fuzz::require;

constexpr double kNow = 1797240600.0;

// Replaces the state file the way the app does, under a new inode.
void replaceState(const QString& folder, const QByteArray& bytes) {
    const QString path = folder + u"/agent-state.json"_s;
    QFile file(path + u".tmp"_s);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
    file.close();
    require(std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace protocol = mcp::QuillmoorMCPProtocol;
    static QTemporaryDir dir;
    const QString folder = dir.path();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    replaceState(folder, bytes);

    // The first byte, if any, moves the request's time around the stored one.
    const double now = kNow + (size > 0 ? double(data[0]) - 128 : 0) / 4;
    static mcp::AgentStateCache kept;
    const auto state = kept.load(folder + u"/agent-state.json"_s, now);
    mcp::AgentStateCache fresh;
    require(fresh.load(folder + u"/agent-state.json"_s, now) == state);
    if (state) {
        const QJsonValue flights = state->value("flights"_L1);
        require(flights.isObject());
        require(json::Value(flights, json::KeyStyle::Exact).as<FlightsReading>().has_value());
    } else {
        require(state.error().message == mcp::notRunningMessage() || state.error().message == mcp::staleMessage());
    }

    int id = 0;
    for (const char* tool : {"get_status", "get_nearby_aircraft", "list_threads"}) {
        const QJsonObject request{{"jsonrpc"_L1, "2.0"_L1}, {"id"_L1, ++id}, {"method"_L1, "tools/call"_L1},
                                  {"params"_L1, QJsonObject{{"name"_L1, QLatin1StringView(tool)}}}};
        const auto reply = protocol::respondTo(request, folder, now);
        require(reply && reply->value("result"_L1).isObject());
        require(reply->value("result"_L1).toObject().contains("isError"_L1) == !state.has_value());
    }
    const QJsonObject read{{"jsonrpc"_L1, "2.0"_L1}, {"id"_L1, ++id}, {"method"_L1, "resources/read"_L1},
                           {"params"_L1, QJsonObject{{"uri"_L1, "quillmoor://status"_L1}}}};
    const auto reply = protocol::respondTo(read, folder, now);
    require(reply && reply->contains("error"_L1) == !state.has_value());
    return 0;
}
