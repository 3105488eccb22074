#pragma once

// The MCP server's request handler: JSON-RPC 2.0, one message per line, over the
// agent-state file of one support folder. Each answer depends on the request, the
// support folder and the time alone; the reading of the state file is kept between
// requests while the file stays the same.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/agent_state.h"

namespace quillmoor::mcp::server {

inline constexpr std::array<std::string_view, 4> kSupportedVersions{"2024-11-05", "2025-03-26", "2025-06-18",
                                                                    "2025-11-25"};
inline constexpr std::string_view kDefaultVersion = "2025-11-25";
inline constexpr std::string_view kServerName = "Quillmoor";
inline constexpr std::string_view kServerVersion = "0.2.0";
inline constexpr std::string_view kStatusURI = "quillmoor://status";

// The longest request line read, without its LF.
inline constexpr std::size_t kRequestLineLimit = 65536;

class McpServer {
public:
    // Answers for the support folder `directory`.
    explicit McpServer(std::string directory);

    // The reply to one line (without its LF) as the bytes to write, without the LF, with
    // the request's id written as the request wrote it; none when no reply is due (a
    // blank line, a notification).
    std::optional<std::string> replyLine(std::string_view line, double now);
    // As replyLine, appended to `out`; false when no reply is due.
    bool replyLineInto(std::string& out, std::string_view line, double now);

    AgentStateFile& stateFile() { return m_state; }

private:
    std::string answer(const JsonValue& request, double now);
    std::string toolCall(const JsonValue& params, double now);
    std::string resourcesRead(const JsonValue& params, double now);

    AgentStateFile m_state;
};

// The reply to a line longer than kRequestLineLimit, without its LF: its id cannot be known.
const std::string& tooLongReply();

// The support folder: $XDG_DATA_HOME/Quillmoor, or ~/.local/share/Quillmoor.
std::string supportDirectory();

// Seconds since 1970, to the millisecond.
double wallClockNow();

}  // namespace quillmoor::mcp::server
