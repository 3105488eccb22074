#pragma once

#include <expected>

#include <QtCore/QString>

namespace quillmoor::mcp {

// A refusal of the MCP server, or a platform error, with the message the client sees.
struct MCPFailure {
    QString message;
    bool operator==(const MCPFailure&) const = default;
};

template <typename T>
using MCPResult = std::expected<T, MCPFailure>;

}  // namespace quillmoor::mcp
