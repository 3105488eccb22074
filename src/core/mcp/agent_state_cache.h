#pragma once

// The agent-state file as the MCP server last parsed it. The app replaces the file
// every few seconds while a client may ask many times a second, so the parsed file is
// kept while its identity (device, inode, size, modification and status-change times in
// nanoseconds) stays the same; only what depends on the request's time is worked out per
// call. The status-change time sees a rewrite that put the old modification time back
// (cp -p, touch -r), which no writer can set.

#include <functional>
#include <optional>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include "core/flights/flights_reading.h"
#include "core/mcp/mcp_failure.h"

namespace quillmoor::mcp {

class AgentStateCache {
public:
    AgentStateCache() = default;
    AgentStateCache(const AgentStateCache&) = delete;
    AgentStateCache& operator=(const AgentStateCache&) = delete;

    // The state file at `path` checked at `now`, as loadState answers it.
    MCPResult<QJsonObject> load(const QString& path, double now);

    // The state that load(path, now) answers, without its sessions ("threads"), passed
    // through `render`; the bytes are kept and served again while that state cannot
    // differ (the same reading of the file, and the same verdicts of everything in it
    // that depends on the time). A refusal is answered as load answers it. One cache
    // serves one `render`, which must depend on the state alone and not on the sessions:
    // they are checked on every read but built only when load asks for them.
    MCPResult<QByteArray> rendered(const QString& path, double now,
                                   const std::function<QByteArray(const QJsonObject&)>& render);

    // How often the file's bytes were read and parsed.
    quint64 reads() const { return m_reads; }

private:
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    // What the file says, whatever the time.
    struct Parsed {
        bool enabled = false;             // false: the not-running refusal
        bool missing = false;             // no file to read: the data folder may be unwritable
        std::optional<double> writtenAt;  // none: the stale refusal
        QJsonObject state;                // without "threads"
        FlightsReading flights;  // disabled unless the stored one reads
        QByteArray bytes;        // the file, while it has sessions not yet built
        std::optional<QJsonValue> threads;
    };

    // Equal keys at two times mean equal answers.
    struct AnswerKey {
        quint64 reading = 0;
        bool flightsLive = false;
        std::vector<bool> freshAircraft;
        bool operator==(const AnswerKey&) const = default;
    };

    void refresh(const QString& path);
    void read(const QString& path);
    std::optional<MCPFailure> refusal(double now) const;
    MCPResult<QJsonObject> answer(double now, bool withThreads);
    void keyAt(double now, AnswerKey* key) const;

    QString m_path;
    QByteArray m_encodedPath;
    std::optional<Identity> m_identity;  // set only while m_parsed may be served again
    Parsed m_parsed;
    QByteArray m_buffer;  // one read buffer for the process, sized to the cap once
    quint64 m_reads = 0;
    std::optional<AnswerKey> m_renderedKey;
    QByteArray m_rendered;
    AnswerKey m_key;  // scratch, kept for its storage
};

}  // namespace quillmoor::mcp
