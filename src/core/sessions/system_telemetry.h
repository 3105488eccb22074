/*
 * Plain value types for what a machine reports about itself, each with a JSON reader, a JSON
 * writer and member-by-member equality. An optional member means the figure may not have been
 * reported, which is different from a reported zero. The snapshot type owns lists of the smaller
 * types, so copying or comparing a snapshot covers them too.
 */
#pragma once

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// Which machine reports.
struct Machine {
    QString hostname;
    QString os;

    static json::Result<Machine> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const Machine&) const = default;
};

struct ProcessTelemetry {
    qint64 id = 0;
    QString name;
    std::optional<double> cpuPercent;
    // Held as a double like the other byte counts, so whole numbers are exact up to 2^53.
    double memoryBytes = 0;

    static json::Result<ProcessTelemetry> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const ProcessTelemetry&) const = default;
};

struct Temperature {
    QString name;
    QString source;
    double celsius = 0;
    std::optional<QString> sensorId;

    // The sensor id, else source and name run together.
    QString id() const { return sensorId ? *sensorId : source + name; }

    static json::Result<Temperature> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const Temperature&) const = default;
};

struct GPU {
    QString name;
    std::optional<double> percent;
    std::optional<double> celsius;
    std::optional<double> watts;
    std::optional<QString> sensorId;
    std::optional<QString> powerSource;
    std::optional<bool> powerIncludedInTotal;

    // Without a sensor id the name alone identifies the GPU, so two GPUs of the same name then
    // share one id.
    QString id() const { return sensorId ? *sensorId : name; }

    static json::Result<GPU> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const GPU&) const = default;
};

struct PowerSource {
    QString name;
    double watts = 0;
    QString source;
    std::optional<QString> sensorId;

    // Falls back to the name and leaves out the source, unlike Temperature::id().
    QString id() const { return sensorId ? *sensorId : name; }

    static json::Result<PowerSource> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const PowerSource&) const = default;
};

// A machine's readings at one moment.
struct SystemTelemetry {
    std::optional<double> cpuPercent;
    qint64 logicalCpus = 0;
    // An entry without a value keeps its place in the list.
    QList<std::optional<double>> loadAverage;
    std::optional<double> memoryUsedBytes;
    std::optional<double> memoryTotalBytes;
    std::optional<double> cpuCelsius;
    QList<Temperature> temperatures;
    QList<GPU> gpus;
    std::optional<double> componentWatts;
    QList<PowerSource> powerSources;
    QString energyScope;
    std::optional<double> uptimeSeconds;
    std::optional<double> networkRxBytesPerSecond;
    std::optional<double> networkTxBytesPerSecond;
    std::optional<QList<ProcessTelemetry>> processes;  // absent and empty differ

    // used / total x 100, clamped to 0...100; none without both values or a positive total.
    std::optional<double> memoryPercent() const;

    static json::Result<SystemTelemetry> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    // Doubles compare exactly, with no tolerance, and a NaN in a direct member makes a snapshot
    // unequal even to its own copy.
    bool operator==(const SystemTelemetry&) const = default;
};

}  // namespace quillmoor
