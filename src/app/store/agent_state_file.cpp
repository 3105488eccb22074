#include "app/store/agent_state_file.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace quillmoor::AgentStateFile {

namespace {

using namespace Qt::StringLiterals;

QJsonValue number(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return QJsonValue(QJsonValue::Null);
    return *value;
}

std::optional<QString> cappedOptional(const std::optional<QString>& text, qsizetype limit) {
    if (!text)
        return std::nullopt;
    return capped(*text, limit);
}

FlightsReading cappedReading(FlightsReading reading) {
    if (reading.aircraft.size() > kMaxAircraft)
        reading.aircraft.resize(kMaxAircraft);
    for (NearbyAircraft& aircraft : reading.aircraft) {
        aircraft.hex = capped(aircraft.hex, kShortText);
        aircraft.identity = capped(aircraft.identity, kShortText);
        aircraft.type = cappedOptional(aircraft.type, kShortText);
        aircraft.registration = cappedOptional(aircraft.registration, kShortText);
        aircraft.routeHint = cappedOptional(aircraft.routeHint, kShortText);
        aircraft.direction = capped(aircraft.direction, kShortText);
    }
    return reading;
}

QJsonArray machinesArray(const QList<ListedMachine>& machines) {
    QJsonArray array;
    for (const ListedMachine& machine : machines.first(qMin(machines.size(), kMaxMachines))) {
        array.append(QJsonObject{{u"name"_s, capped(machine.name, kLongText)},
                                 {u"online"_s, machine.online},
                                 {u"cpuPercent"_s, number(machine.cpuPercent)},
                                 {u"memoryPercent"_s, number(machine.memoryPercent)}});
    }
    return array;
}

QJsonArray cardArray(const QList<SignalCard>& cards) {
    QJsonArray array;
    for (const SignalCard& card : cards.first(qMin(cards.size(), kMaxCards))) {
        array.append(QJsonObject{{u"title"_s, capped(card.title, kLongText)},
                                 {u"value"_s, capped(card.value, kShortText)},
                                 {u"detail"_s, capped(card.detail, kLongText)},
                                 {u"kind"_s, capped(card.kind, kShortText)}});
    }
    return array;
}

QJsonArray revenueArray(const QList<RevenueProject>& projects) {
    QJsonArray array;
    for (const RevenueProject& project : projects.first(qMin(projects.size(), kMaxProjects))) {
        QJsonArray metrics;
        for (const RevenueMetric& metric : project.metrics.first(qMin(project.metrics.size(), kMaxMetrics))) {
            metrics.append(QJsonObject{{u"id"_s, capped(metric.id, kShortText)},
                                       {u"name"_s, capped(metric.name, kShortText)},
                                       {u"value"_s, number(metric.value)},
                                       {u"unit"_s, capped(metric.unit, kShortText)},
                                       {u"period"_s, capped(metric.period, kShortText)}});
        }
        array.append(QJsonObject{{u"project"_s, capped(project.name, kLongText)},
                                 {u"currency"_s, capped(project.currency, kShortText)},
                                 {u"metrics"_s, metrics}});
    }
    return array;
}

QJsonArray threadArray(const QList<CodexThread>& threads) {
    QJsonArray array;
    for (const CodexThread& thread : threads.first(qMin(threads.size(), kMaxThreads))) {
        QJsonValue tokens(QJsonValue::Null);
        if (thread.usage)
            tokens = double(thread.usage->totalTokens);
        array.append(QJsonObject{{u"id"_s, capped(thread.id, kIdText)},
                                 {u"agent"_s, agentName(thread.agent)},
                                 {u"title"_s, capped(thread.title, kLongText)},
                                 {u"status"_s, capped(thread.status, kShortText)},
                                 {u"totalTokens"_s, tokens}});
    }
    return array;
}

QByteArray serialized(const QJsonObject& object) {
    // QJsonObject keeps its keys sorted, so compact output has sorted keys throughout.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Halves a list member of the object (an array at `key`, or an array inside the
// "flights" object) until the bytes fit or the list is empty.
bool shrink(QJsonObject& object, const QString& key) {
    const bool inFlights = key == u"aircraft"_s;
    QJsonObject holder = inFlights ? object.value(u"flights"_s).toObject() : object;
    QJsonArray array = holder.value(key).toArray();
    if (array.isEmpty())
        return false;
    const qsizetype keep = array.size() / 2;
    while (array.size() > keep)
        array.removeLast();
    holder.insert(key, array);
    if (inFlights)
        object.insert(u"flights"_s, holder);
    else
        object = holder;
    return true;
}

}  // namespace

QString agentName(const std::optional<QString>& agent) {
    if (agent && (*agent == u"claude"_s || *agent == u"opencode"_s))
        return *agent;
    return u"codex"_s;
}

std::optional<double> memoryPercent(std::optional<double> used, std::optional<double> total) {
    if (!used || !total || !std::isfinite(*used) || !std::isfinite(*total) || !(*total > 0))
        return std::nullopt;
    return std::clamp(*used / *total * 100.0, 0.0, 100.0);
}

QString capped(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QJsonObject build(const AgentStateInput& input) {
    QJsonObject object{
        {u"enabled"_s, true},
        {u"writtenAt"_s, input.writtenAt},
        {u"connected"_s, input.connected},
        {u"demo"_s, input.demo},
        {u"source"_s, capped(input.source, kLongText)},
        {u"health"_s, capped(input.health, kLongText)},
        {u"connection"_s, capped(input.connection, kLongText)},
    };
    if (input.flights)
        object.insert(u"flights"_s, cappedReading(*input.flights).toJson());
    object.insert(u"weeklyRecap"_s, capped(input.weeklyRecap, kLongText));
    object.insert(u"fleet"_s, machinesArray(input.machines));
    object.insert(u"integrations"_s, cardArray(input.signalCards));
    object.insert(u"revenue"_s, revenueArray(input.revenue));
    if (const auto& snapshot = input.snapshot) {
        object.insert(u"machine"_s, capped(snapshot->machine.hostname, kLongText));
        object.insert(u"sampledAt"_s, snapshot->sampledAt);
        object.insert(u"cpuPercent"_s, number(snapshot->system.cpuPercent));
        object.insert(u"memoryPercent"_s,
                      number(memoryPercent(snapshot->system.memoryUsedBytes, snapshot->system.memoryTotalBytes)));
        object.insert(u"temperatureCelsius"_s, number(snapshot->system.cpuCelsius));
        object.insert(u"working"_s, double(snapshot->codex.working));
        object.insert(u"waiting"_s, double(snapshot->codex.waiting));
        object.insert(u"threads"_s, threadArray(snapshot->codex.threads));
    }
    return object;
}

QByteArray encode(const AgentStateInput& input) {
    QJsonObject object = build(input);
    QByteArray bytes = serialized(object);
    // The caps keep ordinary content far below the budget; texts made of characters
    // that JSON escapes six-fold could still add up, so lists give way, least
    // important first.
    const QString order[] = {u"aircraft"_s, u"revenue"_s, u"integrations"_s, u"fleet"_s, u"threads"_s};
    for (const QString& key : order) {
        while (bytes.size() > kByteBudget && shrink(object, key))
            bytes = serialized(object);
    }
    return bytes;
}

}  // namespace quillmoor::AgentStateFile
