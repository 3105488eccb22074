#pragma once

// The status cards the MCP server queues in the support folder's inbox for the app.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/json_value.h"

namespace quillmoor::mcp::server {

std::string queueFullMessage();

// The user-perceived characters (extended grapheme clusters, Unicode 14.0) of a text.
std::size_t graphemeCount(std::string_view text);

// The argument checks of show_status_card: none when they pass, else the refusal text.
std::optional<std::string> checkCardArguments(const JsonValue& arguments);

// Writes one card into the inbox folder of `directory` (arguments already checked),
// owner-only, under a new UUID name; the path written, or the failure's text.
std::expected<std::string, std::string> writeStatusCard(const std::string& directory, const std::string& title,
                                                        const std::string& detail, double now);

}  // namespace quillmoor::mcp::server
