// Holds each shortcut of the MCP server's state-file reading to the general way it stands
// in for, on any bytes: the checks accept and refuse what the building reader does, the
// one-pass flights read gives the general read's reading, the status answer is the
// state as built and written by the general writer, and a get_status line read from its
// bytes is answered as the building reader's request is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "fuzz_check.h"
#include "fuzz_state_file.h"
#include "mcp/agent_state.h"
#include "mcp/json_value.h"
#include "mcp/mcp_server.h"

namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor::mcp::server;
using quillmoor::fuzz::replaceState;
using quillmoor::fuzz::require;

constexpr double kNow = 1797240600.0;

std::size_t firstNonSpace(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r'))
        ++at;
    return at;
}

void checksAgree(std::string_view bytes) {
    const auto built = readJson(bytes);
    bool beyond = false;
    require(checkJson(bytes, &beyond) == built.has_value());
    require(!built || beyond == built->beyondDouble);

    const std::size_t at = firstNonSpace(bytes);
    if (at >= bytes.size() || (bytes[at] != '{' && bytes[at] != '['))
        return;
    const std::size_t wide = checkContainerFast(bytes, at, 0, true);
    require(wide == checkContainerFast(bytes, at, 0, false));
    if (wide != 0) {
        // Accepted by the shortcut: the building reader accepts the same container.
        const auto same = readJson(bytes.substr(0, wide));
        require(same.has_value());
    }
}

void flightsAgree(std::string_view bytes, double now) {
    const std::size_t at = firstNonSpace(bytes);
    SharedFlights scanned;
    const char* past = SharedFlights::scan(bytes.data() + at, bytes.data() + bytes.size(), scanned);
    if (!past)
        return;
    const std::string_view value = bytes.substr(at, std::size_t(past - (bytes.data() + at)));
    const auto checked = readJsonValue(value);
    require(checked.has_value());
    const auto general = SharedFlights::read(value);
    require(general.has_value());
    require(toJson(scanned.currentAt(now), true) == toJson(general->currentAt(now), true));
    std::string fast;
    std::string slow;
    scanned.writeCurrentAtEscaped(now, fast);
    writeJsonEscaped(slow, toJson(general->currentAt(now), true));
    require(fast == slow);
}

void statusAgrees(const QByteArray& bytes, double now) {
    static QTemporaryDir dir;
    replaceState(dir.path(), bytes);
    AgentStateFile file(dir.path().toStdString());
    const auto tail = file.statusTail(now);
    auto state = file.load(now);
    require(tail.has_value() == state.has_value());
    if (!tail) {
        require(tail.error() == state.error());
        return;
    }
    state->remove("threads");
    std::string expected = R"("jsonrpc":"2.0","result":{"content":[{"text":")";
    writeJsonEscaped(expected, toJson(*state, true));
    expected += R"(","type":"text"}]}})";
    require(std::string(*tail) == expected);
}

// The bytes as one request line, against a state file that stays fresh.
void requestAgrees(std::string_view line, double now) {
    if (line.find("get_status") == std::string_view::npos)
        return;  // every other line takes the general way only
    static QTemporaryDir dir;
    static const bool written = [] {
        QFile file(dir.path() + u"/agent-state.json"_s);
        return file.open(QIODevice::WriteOnly) &&
               file.write(R"({"enabled":true,"writtenAt":1797240600.25,"health":"ok","flights":{"status":"live",)"
                          R"("validUntil":1797240630,"aircraft":[{"hex":"a1","identity":"A1","direction":"n",)"
                          R"("distanceKm":1.5,"observedAt":1797240590.6746764}]},"threads":[{"id":"t1"}]})") > 0;
    }();
    require(written);
    static McpServer server(dir.path().toStdString());
    require(server.replyLine(line, now) == server.builtReply(line, now));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte, if any, moves the request's time around the stored one.
    const double now = kNow + (size > 0 ? double(data[0]) - 128 : 0) / 4;
    checksAgree(bytes);
    flightsAgree(bytes, now);
    statusAgrees(QByteArray(bytes.data(), qsizetype(size)), now);
    requestAgrees(bytes, now);
    return 0;
}
