#pragma once

// The agent-state file that the MCP server answers its status tools from: one compact
// JSON object with sorted keys. Every text and list in it is capped, so the file stays
// below the server's size limit whatever the snapshot and monitors hold.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "core/flights/flights_reading.h"
#include "core/sources/snapshot.h"

namespace quillmoor {

// What the store knows at the moment of writing.
struct AgentStateInput {
    double writtenAt = 0;
    bool connected = false;
    bool demo = false;
    QString source;
    QString health;
    QString connection;
    // Already re-timed to `writtenAt`; none when it could not be encoded.
    std::optional<FlightsReading> flights;
    QString weeklyRecap;
    QList<ListedMachine> machines;
    QList<SignalCard> signalCards;
    QList<RevenueProject> revenue;
    std::optional<Snapshot> snapshot;
};

namespace AgentStateFile {

inline constexpr char kFileName[] = "agent-state.json";
inline constexpr qsizetype kMaxThreads = 32;
inline constexpr qsizetype kMaxMachines = 64;
inline constexpr qsizetype kMaxCards = 32;
inline constexpr qsizetype kMaxProjects = 16;
inline constexpr qsizetype kMaxMetrics = 16;
inline constexpr qsizetype kMaxAircraft = 64;
inline constexpr qsizetype kLongText = 256;   // titles, names, details, lines
inline constexpr qsizetype kShortText = 64;   // statuses, kinds, units, codes
inline constexpr qsizetype kIdText = 128;     // session and metric ids
// Stay clear of the reader's limit of 262,144 bytes.
inline constexpr qsizetype kByteBudget = 240000;

QJsonObject build(const AgentStateInput& input);
// The file's bytes: compact, sorted keys, never above kByteBudget.
QByteArray encode(const AgentStateInput& input);

// The session's agent as the file names it: "claude" or "opencode" when the text is
// exactly that, otherwise "codex".
QString agentName(const std::optional<QString>& agent);
// Memory used of total in percent, clamped to 0...100; none without both counts or a
// positive total.
std::optional<double> memoryPercent(std::optional<double> used, std::optional<double> total);
// At most `limit` UTF-16 units, never ending inside a surrogate pair.
QString capped(const QString& text, qsizetype limit);

}  // namespace AgentStateFile

}  // namespace quillmoor
