#pragma once

// The MCP server's request handler: JSON-RPC 2.0, one message per line. It keeps no
// state between requests; each answer depends on the request, the support folder and
// the time alone.

#include <array>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/mcp/mcp_failure.h"

namespace quillmoor::mcp::QuillmoorMCPProtocol {

inline constexpr std::array<const char*, 4> kSupportedVersions{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
inline constexpr char kDefaultVersion[] = "2025-11-25";
inline constexpr char kServerName[] = "Quillmoor";
inline constexpr char kServerVersion[] = "0.2.0";
inline constexpr char kStatusURI[] = "quillmoor://status";

// The reply to one line (without its LF); none for a blank line or a notification.
std::optional<QJsonObject> respondToLine(const QByteArray& line, const QString& directory, double now);

// The reply to one line as the bytes to write (without the LF), with the request's id
// written exactly as the request wrote it: a QJsonValue keeps an integer beyond 64 bits
// only as a rounded double. None when no reply is due.
std::optional<QByteArray> replyLine(const QByteArray& line, const QString& directory, double now);

// The reply to one request object; none for a notification.
std::optional<QJsonObject> respondTo(const QJsonObject& request, const QString& directory, double now);

// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
QJsonObject failure(const QJsonValue& id, int code, const QString& message);

// {"content": [{"type": "text", "text": <object as compact JSON with sorted keys>}]}
QJsonObject textResult(const QJsonObject& object);

// The tools/call handler: a complete reply, or a failure that becomes an "isError" result.
MCPResult<QJsonObject> toolResponse(const QJsonObject& params, const QJsonValue& id, const QString& directory,
                                    double now);

// Compact JSON with a forward slash written as \/, as replies and nested texts are.
QByteArray serialize(const QJsonObject& object);

}  // namespace quillmoor::mcp::QuillmoorMCPProtocol
