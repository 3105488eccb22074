#include "core/inbox/inbox_clearances.h"

#include <algorithm>
#include <utility>

#include "core/foundation/json.h"

namespace quillmoor {

void InboxClearances::clear(const QList<QString>& ids, double now) {
    for (const QString& id : ids) {
        if (id.isEmpty() || id.toUtf8().size() > maximumIDBytes)
            continue;
        values.insert(id, now);
    }

    // An age that is not a number (a not-a-number time, or infinity minus infinity)
    // fails the test and is dropped with the old ones; a time after now stays.
    for (auto it = values.begin(); it != values.end();) {
        if (now - it.value() <= retention)
            ++it;
        else
            it = values.erase(it);
    }

    if (values.size() <= maximum)
        return;
    // Every remaining time is comparable: a not-a-number time has left above. Equal
    // times fall back to the id so that the cut does not depend on hash order.
    QList<std::pair<QString, double>> entries;
    entries.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    entries.resize(maximum);
    values.clear();
    for (const auto& [id, time] : std::as_const(entries))
        values.insert(id, time);
}

json::Result<InboxClearances> InboxClearances::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    InboxClearances clearances;
    const std::optional<QJsonValue> stored = r.optional<QJsonValue>(u"values");
    if (r.failed())
        return r.finish(std::move(clearances));
    if (stored) {
        if (!stored->isObject()) {
            json::PathStep step{value.pathStep(), u"values", -1};
            r.fail(json::Value(*stored, value.keyStyle(), &step).typeMismatch("object"));
            return r.finish(std::move(clearances));
        }
        const QJsonObject object = stored->toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString id = it.key();
            json::PathStep valuesStep{value.pathStep(), u"values", -1};
            json::PathStep step{&valuesStep, id, -1};
            const json::Result<double> time = json::Value(it.value(), value.keyStyle(), &step).toNumber();
            if (!time) {
                r.fail(time.error());
                break;
            }
            clearances.values.insert(id, *time);
        }
    }
    return r.finish(std::move(clearances));
}

QJsonValue InboxClearances::toJson() const {
    QJsonObject entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entries.insert(it.key(), it.value());
    QJsonObject o;
    json::put(o, QLatin1StringView("values"), entries);
    return o;
}

}  // namespace quillmoor
