#pragma once

// The two kinds of file the MCP server shares with the app in the support folder:
// the agent-state file it reads, and the status-card files it queues.

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include "core/mcp/mcp_failure.h"

namespace quillmoor::mcp {

inline constexpr qint64 kStateFileLimit = 262144;
inline constexpr double kStateMaxAge = 20;
inline constexpr double kStateMaxLead = 5;
inline constexpr int kCardQueueLimit = 20;
inline constexpr int kTitleMaxCharacters = 120;
inline constexpr int kTitleMaxBytes = 480;
inline constexpr int kDetailMaxCharacters = 500;
inline constexpr int kDetailMaxBytes = 2000;

QString notRunningMessage();
// Why there is no agent-state file when the app cannot write its data folder `folder`;
// none while it can (the app is then off or not running).
std::optional<QString> unwritableFolderMessage(const QString& folder);
QString staleMessage();
QString queueFullMessage();

// Reads "agent-state.json" from `directory` and checks that it is enabled and fresh at
// `now`; its "flights" member comes back re-timed to `now`. The parsed file is kept
// for the next call while it stays the same file (AgentStateCache).
MCPResult<QJsonObject> loadState(const QString& directory, double now);

// loadState's answer without its sessions ("threads") passed through `render`, from the
// same kept reading, with the rendered bytes kept while the answer cannot differ
// (AgentStateCache::rendered). Only get_status's reply, which leaves the sessions out,
// renders here; `render` must depend on the state alone.
MCPResult<QByteArray> renderState(const QString& directory, double now,
                                  const std::function<QByteArray(const QJsonObject&)>& render);

// The argument checks of show_status_card: none when they pass, else the refusal text.
std::optional<QString> checkCardArguments(const QJsonObject& arguments);

// Whether `name` is ".<UUID>.json.tmp", a card the server is still writing (or was
// writing when it was killed). Such files never count toward the queue limit.
bool isCardTemporaryName(const QString& name);

// Writes one card into the inbox folder of `directory` (arguments already checked).
MCPResult<QString> writeStatusCard(const QString& directory, const QString& title, const QString& detail, double now);


}  // namespace quillmoor::mcp
