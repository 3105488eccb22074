/*
 * Fills the machine records from JSON. Each decode passes whole bytes to json::decode with exact
 * key matching, and each fromJson reads its members through one ObjectReader and hands the filled
 * record to finish. The inventory reads this computer and its peers as the same node type.
 */
#include "core/machines/machine_records.h"

#include "core/foundation/json.h"

namespace quillmoor {

json::Result<TailnetNode> TailnetNode::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    TailnetNode node;
    node.id = r.optional<QString>(u"ID").value_or(QString());
    node.hostName = r.optional<QString>(u"HostName").value_or(QString());
    node.dnsName = r.optional<QString>(u"DNSName").value_or(QString());
    // The default is repeated because this assignment replaces the one set in the struct.
    node.os = r.optional<QString>(u"OS").value_or(QStringLiteral("Unknown"));
    node.addresses = r.optional<QList<QString>>(u"TailscaleIPs").value_or(QList<QString>());
    node.online = r.optional<bool>(u"Online").value_or(false);
    node.expired = r.optional<bool>(u"Expired").value_or(false);
    return r.finish(std::move(node));
}

json::Result<TailnetInventory> TailnetInventory::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    TailnetInventory inventory;
    inventory.backendState = r.optional<QString>(u"BackendState").value_or(QStringLiteral("Unknown"));
    inventory.selfNode = r.optional<TailnetNode>(u"Self");
    // The peers form an object with arbitrary member names, so it is taken raw and walked by hand;
    // after an earlier failure the walk is skipped.
    if (const auto peers = r.optional<QJsonValue>(u"Peer"); peers && !r.failed()) {
        // Steps are linked by address: every member step below points to this one, which must
        // therefore outlive the loop.
        const json::PathStep step{value.pathStep(), u"Peer", -1};
        const json::Value map(*peers, value.keyStyle(), &step);
        if (!peers->isObject()) {
            r.fail(map.typeMismatch("object"));
        } else {
            const QJsonObject object = peers->toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QString key = it.key();
                const json::PathStep member{&step, key, -1};
                const json::Value entry(it.value(), value.keyStyle(), &member);
                // A null peer fails the report, unlike a null member, which counts as absent.
                if (entry.isNull()) {
                    r.fail(entry.error(json::DecodeError::Kind::valueNotFound, QStringLiteral("a peer is null")));
                    break;
                }
                auto node = entry.as<TailnetNode>();
                if (!node) {
                    // The first peer that cannot be decoded ends the loop, and its own error is
                    // passed on.
                    r.fail(node.error());
                    break;
                }
                inventory.peers.append(std::move(*node));
            }
        }
    }
    return r.finish(std::move(inventory));
}

json::Result<TailnetInventory> TailnetInventory::decode(const QByteArray& bytes) {
    return json::decode<TailnetInventory>(bytes, json::KeyStyle::Exact);
}

json::Result<MachineMetrics> MachineMetrics::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    MachineMetrics metrics;
    // Readings stay optional, so a missing one is not mistaken for 0, and values are not limited
    // to a range here.
    metrics.cpuPercent = r.optional<double>(u"cpuPercent");
    metrics.memoryPercent = r.optional<double>(u"memoryPercent");
    metrics.temperature = r.optional<double>(u"temperature");
    return r.finish(std::move(metrics));
}

json::Result<MachineMetrics> MachineMetrics::decode(const QByteArray& bytes) {
    return json::decode<MachineMetrics>(bytes, json::KeyStyle::Exact);
}

}  // namespace quillmoor
