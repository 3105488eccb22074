#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// When the user last cleared each session from the inbox, by thread id. Kept small by a
// retention period and a size cap, both applied whenever something is cleared.
struct InboxClearances {
    // Entries older than this (seconds) are dropped when clearing.
    static constexpr double retention = 604800;
    // The most entries kept after clearing.
    static constexpr qsizetype maximum = 256;
    // Longer ids (in UTF-8 bytes) are never stored.
    static constexpr qsizetype maximumIDBytes = 128;

    // Thread id -> clearance time, seconds since 1970.
    QHash<QString, double> values;

    // Stores `now` for every acceptable id, then drops what is too old and, beyond the
    // cap, the oldest entries. The pruning runs even when no id was stored.
    void clear(const QList<QString>& ids, double now);

    // Stored form {"values": {"<thread id>": <time>, ...}} with exact keys. A missing or
    // null "values" reads as empty; any other shape fails. Decoding does not prune.
    static json::Result<InboxClearances> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const InboxClearances&) const = default;
};

}  // namespace quillmoor
