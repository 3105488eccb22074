/*
 * Converts between one collector line and a Snapshot, and supplies a sample for demo mode.
 * decode() parses a line and then judges its schema version, while encode() goes through toJson()
 * to write the bytes. fromJson() and toJson() must name the same keys, or a written snapshot would
 * not read back. The demo functions decode a stored sample and fall back to a fixed placeholder.
 */
#include "core/sources/snapshot.h"

#include <QtCore/QDateTime>

#include "core/foundation/json.h"
#include "core/foundation/resources.h"

namespace quillmoor {

using json::ObjectReader;
using json::put;
using json::putOptional;

QString describe(const SnapshotError& error) {
    return std::visit([](const auto& e) { return e.description(); }, error);
}

std::expected<Snapshot, SnapshotError> Snapshot::decode(const QByteArray& line) {
    auto snapshot = json::decode<Snapshot>(line, json::KeyStyle::SnakeCase);
    if (!snapshot)
        return std::unexpected(SnapshotError(std::move(snapshot.error())));
    // The version is judged only once the whole line has decoded.
    if (snapshot->schemaVersion != currentSchemaVersion)
        return std::unexpected(SnapshotError(TelemetryError::unsupportedSchema()));
    // Moving out of the result hands the thread lists over; returning the dereferenced value as it
    // is would copy them.
    return std::move(*snapshot);
}

bool Snapshot::repeatsButReadings(const Snapshot& last, const Snapshot& next) {
    // Approvals that are present but hold no items do not count as asking. They still differ from
    // absent approvals in the comparison below.
    const bool asking = next.approvals && !next.approvals->items.isEmpty();
    // sampledAt and system are the two fields left out. A field added to Snapshot must be compared
    // here too, or a change in it alone would pass as a repeat.
    return !asking && last.schemaVersion == next.schemaVersion && last.machine == next.machine &&
           last.codex == next.codex && last.approvals == next.approvals && last.limits == next.limits;
}

Snapshot Snapshot::placeholder(double now) {
    Snapshot s;
    s.schemaVersion = currentSchemaVersion;
    s.sampledAt = now;
    s.machine = Machine{QStringLiteral("Demo"), QString()};
    s.system.logicalCpus = 0;
    s.system.energyScope = QStringLiteral("measured_components");
    s.codex.totalTokens = 0;
    s.codex.tokensScope = QStringLiteral("shown_threads");
    return s;
}

Snapshot Snapshot::demo(const QString& path, double now) {
    // A file that cannot be read and bytes that do not decode both end at the placeholder. A
    // decoded sample keeps its own sampledAt, so `now` matters only for the fallback.
    if (const auto bytes = resources::readFile(path)) {
        if (auto snapshot = decode(*bytes))
            return std::move(*snapshot);
    }
    return placeholder(now);
}

Snapshot Snapshot::demo() {
    // sampledAt counts seconds, so 1500 ms becomes 1.5.
    return demo(resources::coreResourcePath(u"demo.json"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

json::Result<Snapshot> Snapshot::fromJson(const json::Value& value) {
    ObjectReader r(value);
    Snapshot s;
    s.schemaVersion = r.required<qint64>(u"schemaVersion");
    s.sampledAt = r.required<double>(u"sampledAt");
    s.machine = r.required<Machine>(u"machine");
    s.system = r.required<SystemTelemetry>(u"system");
    s.codex = r.required<CodexTelemetry>(u"codex");
    s.approvals = r.optional<PendingApprovals>(u"approvals");
    s.limits = r.optional<UsageLimits>(u"limits");
    return r.finish(std::move(s));
}

QJsonValue Snapshot::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("schemaVersion"), schemaVersion);
    put(o, QLatin1StringView("sampledAt"), sampledAt);
    put(o, QLatin1StringView("machine"), machine.toJson());
    put(o, QLatin1StringView("system"), system.toJson());
    put(o, QLatin1StringView("codex"), codex.toJson());
    putOptional(o, QLatin1StringView("approvals"), approvals);
    putOptional(o, QLatin1StringView("limits"), limits);
    return o;
}

QByteArray Snapshot::encode() const {
    return json::toBytes(toJson());
}

}  // namespace quillmoor
