/*
 * Reads the morning window from JSON and writes it back, filling in defaults for absent keys and
 * refusing minutes that do not fit an int.
 */
#include "core/today/morning_plan_settings.h"

#include <limits>

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// Minutes are stored as JSON integers; one that does not fit an int is no minute.
int minutes(json::ObjectReader& r, QStringView key, int fallback) {
    // Read as 64 bits so the range can be checked before narrowing.
    const auto value = r.optional<qint64>(key);
    if (!value)
        return fallback;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        r.fail(r.value().error(json::DecodeError::Kind::dataCorrupted,
                               QStringLiteral("\"%1\" is out of range").arg(key)));
        // The failure is already recorded in the reader; the fallback only gives the function
        // something to return.
        return fallback;
    }
    return int(*value);
}

}  // namespace

json::Result<MorningPlanSettings> MorningPlanSettings::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    MorningPlanSettings settings;
    // The defaults here repeat the member initialisers in the struct, so both places must change
    // together. The order of start and end is not checked, since a start at or past the end is a
    // valid, empty window.
    settings.enabled = r.optional<bool>(u"enabled").value_or(true);
    settings.start = minutes(r, u"start", 300);
    settings.end = minutes(r, u"end", 720);
    settings.weekdaysOnly = r.optional<bool>(u"weekdaysOnly").value_or(false);
    return r.finish(std::move(settings));
}

QJsonValue MorningPlanSettings::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("enabled"), enabled);
    json::put(object, QLatin1StringView("start"), start);
    json::put(object, QLatin1StringView("end"), end);
    json::put(object, QLatin1StringView("weekdaysOnly"), weekdaysOnly);
    return object;
}

}  // namespace quillmoor
