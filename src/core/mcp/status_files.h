#pragma once

// The status-card files the MCP server queues in the support folder's inbox, as the app
// sees them.

#include <QtCore/QString>

#include "core/mcp/agent_state_limits.h"

namespace quillmoor::mcp {

// Whether `name` is ".<UUID>.json.tmp", a card the server is still writing (or was
// writing when it was killed). Such files never count toward the queue limit.
bool isCardTemporaryName(const QString& name);

}  // namespace quillmoor::mcp
