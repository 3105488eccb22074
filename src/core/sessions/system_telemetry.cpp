/*
 * Converts telemetry values to and from JSON and derives memory use in percent. Reading fills a
 * default-built object through one ObjectReader and leaves the verdict to its finish call, so no
 * field is checked on its own here. Writing builds a QJsonObject under the same key names. The
 * snapshot type nests the smaller ones as lists, so a change to the JSON form of one of those also
 * changes what a snapshot reads and writes.
 */
#include "core/sessions/system_telemetry.h"

#include <cmath>

#include "core/foundation/json.h"

namespace quillmoor {

using json::ObjectReader;
using json::put;
using json::putOptional;

// The reader stays alive across all the reads, and only finish turns it and the filled object into
// the Result. A field added later must be read before that call, because the object is moved away
// there.
json::Result<Machine> Machine::fromJson(const json::Value& value) {
    ObjectReader r(value);
    Machine m;
    m.hostname = r.required<QString>(u"hostname");
    m.os = r.required<QString>(u"os");
    return r.finish(std::move(m));
}

// The keys are spelled out again here rather than shared with fromJson, so a renamed key has to
// change in both places or written data no longer reads back.
QJsonValue Machine::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("hostname"), hostname);
    put(o, QLatin1StringView("os"), os);
    return o;
}

json::Result<ProcessTelemetry> ProcessTelemetry::fromJson(const json::Value& value) {
    ObjectReader r(value);
    ProcessTelemetry p;
    p.id = r.required<qint64>(u"id");
    p.name = r.required<QString>(u"name");
    // The process itself must carry an id, a name and a memory figure, while its CPU share may be
    // absent; absent is kept apart from a measured 0.
    p.cpuPercent = r.optional<double>(u"cpuPercent");
    p.memoryBytes = r.required<double>(u"memoryBytes");
    return r.finish(std::move(p));
}

QJsonValue ProcessTelemetry::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("id"), id);
    put(o, QLatin1StringView("name"), name);
    putOptional(o, QLatin1StringView("cpuPercent"), cpuPercent);
    put(o, QLatin1StringView("memoryBytes"), memoryBytes);
    return o;
}

json::Result<Temperature> Temperature::fromJson(const json::Value& value) {
    ObjectReader r(value);
    Temperature t;
    t.name = r.required<QString>(u"name");
    t.source = r.required<QString>(u"source");
    t.celsius = r.required<double>(u"celsius");
    // Stays absent when not given, and id() then falls back to source and name.
    t.sensorId = r.optional<QString>(u"sensorId");
    return r.finish(std::move(t));
}

QJsonValue Temperature::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("name"), name);
    put(o, QLatin1StringView("source"), source);
    put(o, QLatin1StringView("celsius"), celsius);
    putOptional(o, QLatin1StringView("sensorId"), sensorId);
    return o;
}

json::Result<GPU> GPU::fromJson(const json::Value& value) {
    ObjectReader r(value);
    GPU g;
    g.name = r.required<QString>(u"name");
    g.percent = r.optional<double>(u"percent");
    g.celsius = r.optional<double>(u"celsius");
    g.watts = r.optional<double>(u"watts");
    g.sensorId = r.optional<QString>(u"sensorId");
    g.powerSource = r.optional<QString>(u"powerSource");
    // Three states survive the reading: true, false and not stated. Code that uses the flag must
    // not take an absent value for false.
    g.powerIncludedInTotal = r.optional<bool>(u"powerIncludedInTotal");
    return r.finish(std::move(g));
}

QJsonValue GPU::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("name"), name);
    putOptional(o, QLatin1StringView("percent"), percent);
    putOptional(o, QLatin1StringView("celsius"), celsius);
    putOptional(o, QLatin1StringView("watts"), watts);
    putOptional(o, QLatin1StringView("sensorId"), sensorId);
    putOptional(o, QLatin1StringView("powerSource"), powerSource);
    putOptional(o, QLatin1StringView("powerIncludedInTotal"), powerIncludedInTotal);
    return o;
}

json::Result<PowerSource> PowerSource::fromJson(const json::Value& value) {
    ObjectReader r(value);
    PowerSource p;
    p.name = r.required<QString>(u"name");
    p.watts = r.required<double>(u"watts");
    p.source = r.required<QString>(u"source");
    p.sensorId = r.optional<QString>(u"sensorId");
    // The reading and its source are required here, unlike the GPU's power fields, which may both
    // be absent.
    return r.finish(std::move(p));
}

QJsonValue PowerSource::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("name"), name);
    put(o, QLatin1StringView("watts"), watts);
    put(o, QLatin1StringView("source"), source);
    putOptional(o, QLatin1StringView("sensorId"), sensorId);
    return o;
}

// Divides as doubles, so 6 used of 8 gives 75. The order of the checks matters: both values must
// be present before either is dereferenced, and the total must be positive before it divides.
std::optional<double> SystemTelemetry::memoryPercent() const {
    if (!memoryUsedBytes || !memoryTotalBytes)
        return std::nullopt;
    // "Not greater than zero" also catches a total that is not a number.
    if (!(*memoryTotalBytes > 0))
        return std::nullopt;
    const double percent = *memoryUsedBytes / *memoryTotalBytes * 100.0;
    // A used value that is not a number, or infinity divided by infinity, ends up as NaN. Every
    // comparison with NaN is false, so without this test it would pass the upper clamp and reach
    // the caller.
    if (std::isnan(percent) || percent < 0)
        return 0.0;
    // More used than total, such as 9 of 8, computes to 112.5 and is cut to 100.
    return percent > 100 ? 100.0 : percent;
}

json::Result<SystemTelemetry> SystemTelemetry::fromJson(const json::Value& value) {
    ObjectReader r(value);
    SystemTelemetry s;
    s.cpuPercent = r.optional<double>(u"cpuPercent");
    s.logicalCpus = r.required<qint64>(u"logicalCpus");
    // The list is required, but its entries are optional, so a single average can be absent
    // without shifting the positions of the others.
    s.loadAverage = r.required<QList<std::optional<double>>>(u"loadAverage");
    s.memoryUsedBytes = r.optional<double>(u"memoryUsedBytes");
    s.memoryTotalBytes = r.optional<double>(u"memoryTotalBytes");
    s.cpuCelsius = r.optional<double>(u"cpuCelsius");
    s.temperatures = r.required<QList<Temperature>>(u"temperatures");
    s.gpus = r.required<QList<GPU>>(u"gpus");
    s.componentWatts = r.optional<double>(u"componentWatts");
    s.powerSources = r.required<QList<PowerSource>>(u"powerSources");
    s.energyScope = r.required<QString>(u"energyScope");
    s.uptimeSeconds = r.optional<double>(u"uptimeSeconds");
    s.networkRxBytesPerSecond = r.optional<double>(u"networkRxBytesPerSecond");
    s.networkTxBytesPerSecond = r.optional<double>(u"networkTxBytesPerSecond");
    // Optional as a whole, unlike the other lists: a snapshot without process data stays distinct
    // from one that reports an empty list.
    s.processes = r.optional<QList<ProcessTelemetry>>(u"processes");
    return r.finish(std::move(s));
}

// Required fields go through put and optional ones through putOptional, mirroring the required and
// optional reads in fromJson. Moving a field from one kind to the other means changing both
// methods and the member's type.
QJsonValue SystemTelemetry::toJson() const {
    QJsonObject o;
    putOptional(o, QLatin1StringView("cpuPercent"), cpuPercent);
    put(o, QLatin1StringView("logicalCpus"), logicalCpus);
    put(o, QLatin1StringView("loadAverage"), json::toJsonValue(loadAverage));
    putOptional(o, QLatin1StringView("memoryUsedBytes"), memoryUsedBytes);
    putOptional(o, QLatin1StringView("memoryTotalBytes"), memoryTotalBytes);
    putOptional(o, QLatin1StringView("cpuCelsius"), cpuCelsius);
    put(o, QLatin1StringView("temperatures"), json::toJsonValue(temperatures));
    put(o, QLatin1StringView("gpus"), json::toJsonValue(gpus));
    putOptional(o, QLatin1StringView("componentWatts"), componentWatts);
    put(o, QLatin1StringView("powerSources"), json::toJsonValue(powerSources));
    put(o, QLatin1StringView("energyScope"), energyScope);
    putOptional(o, QLatin1StringView("uptimeSeconds"), uptimeSeconds);
    putOptional(o, QLatin1StringView("networkRxBytesPerSecond"), networkRxBytesPerSecond);
    putOptional(o, QLatin1StringView("networkTxBytesPerSecond"), networkTxBytesPerSecond);
    putOptional(o, QLatin1StringView("processes"), processes);
    return o;
}

}  // namespace quillmoor
