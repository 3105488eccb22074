#pragma once

// What the app and the MCP server agree on about the files they share in the support
// folder. Plain constants and one plain check, for the server builds without Qt.

#include <cstdint>
#include <string_view>

namespace quillmoor::mcp {

inline constexpr std::int64_t kStateFileLimit = 262144;
inline constexpr double kStateMaxAge = 20;
inline constexpr double kStateMaxLead = 5;
inline constexpr int kCardQueueLimit = 20;
inline constexpr int kTitleMaxCharacters = 120;
inline constexpr int kTitleMaxBytes = 480;
inline constexpr int kDetailMaxCharacters = 500;
inline constexpr int kDetailMaxBytes = 2000;

// Whether `name` is ".<UUID>.json.tmp" (a final line feed allowed, as the app's pattern
// allows it), a card the server is still writing or was writing when it was killed.
// Such files never count toward the queue limit.
constexpr bool isCardTemporaryFileName(std::string_view name) {
    if (name.ends_with('\n'))
        name.remove_suffix(1);
    constexpr std::string_view suffix = ".json.tmp";
    if (name.size() != 1 + 36 + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = name[1 + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

}  // namespace quillmoor::mcp
