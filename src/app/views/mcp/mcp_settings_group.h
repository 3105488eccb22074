#pragma once

// "Local MCP tools" on the Agent tools page: the switch, and while it is on the
// configuration and its Copy.

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace McpSettingsGroup {

inline constexpr char kMcpSwitch[] = "settings.mcp.switch";
inline constexpr char kMcpConfiguration[] = "settings.mcp.configuration";
inline constexpr char kMcpCopy[] = "settings.mcp.copy";

QWidget* localMcpTools(QuillmoorStore& store, bool diagnostic);

}  // namespace McpSettingsGroup
}  // namespace quillmoor
