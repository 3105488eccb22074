#pragma once

#include <expected>
#include <optional>
#include <variant>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"
#include "core/foundation/json_fwd.h"
#include "core/sessions/codex_telemetry.h"
#include "core/sessions/system_telemetry.h"
#include "core/sessions/telemetry_error.h"
#include "core/sessions/usage_limits.h"

namespace quillmoor {

// Why a collector line was not read: the JSON did not decode, or its version is unknown.
using SnapshotError = std::variant<json::DecodeError, TelemetryError>;
QString describe(const SnapshotError& error);

// One telemetry sample of one machine, as a collector prints it on one line.
struct Snapshot {
    static constexpr qint64 currentSchemaVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    double sampledAt = 0;
    Machine machine;
    SystemTelemetry system;
    CodexTelemetry codex;
    std::optional<PendingApprovals> approvals;
    std::optional<UsageLimits> limits;

    // Reads one collector line (snake-case keys converted at every depth).
    static std::expected<Snapshot, SnapshotError> decode(const QByteArray& line);

    // The sample snapshot of demo mode; never fails.
    static Snapshot demo();
    // Reads the sample from `path`, falling back to the placeholder sampled at `now`.
    static Snapshot demo(const QString& path, double now);
    static Snapshot placeholder(double now);

    // Folds the SSH machine's snapshot (primary) and this machine's (local) into one.
    static std::optional<Snapshot> merging(const std::optional<Snapshot>& primary,
                                           const std::optional<Snapshot>& local);

    // Whether `next` differs from `last` only in its time and the machine's readings (load,
    // memory, temperatures, processes). A line that asks for approvals never repeats: it
    // goes through the approval center each time.
    static bool repeatsButReadings(const Snapshot& last, const Snapshot& next);

    static json::Result<Snapshot> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    // Compact JSON of toJson(), which decode() reads back.
    QByteArray encode() const;

    bool operator==(const Snapshot&) const = default;
};

}  // namespace quillmoor
