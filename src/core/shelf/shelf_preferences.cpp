/*
 * Keeps the shelf's settings within their limits, turns them to and from JSON and decides where a
 * drop goes. The constructor, and through it fromJson, uses the setters, so a stored number out of
 * range is corrected, not refused. The drop choice reads no setting: the caller passes whether the
 * shelf is enabled.
 */
#include "core/shelf/shelf_preferences.h"

#include <algorithm>

#include <QtCore/QJsonObject>

#include "core/foundation/raw_enum.h"

namespace quillmoor {

namespace {
// In the order of the enumerators, the only thing here that ties a text to its target.
constexpr std::array<const char*, 2> kTargetRaw{"shelf", "airDrop"};
}

ShelfPreferences::ShelfPreferences(qint64 capacity, qint64 autoClearDays, bool collectDownloads)
    : m_collectDownloads(collectDownloads) {
    setCapacity(capacity);
    setAutoClearDays(autoClearDays);
}

void ShelfPreferences::setCapacity(qint64 capacity) {
    m_capacity = std::clamp(capacity, minimumCapacity, maximumCapacity);
}

void ShelfPreferences::setAutoClearDays(qint64 days) {
    m_autoClearDays = std::max<qint64>(days, 0);
}

json::Result<ShelfPreferences> ShelfPreferences::fromJson(const json::Value& value) {
    if (!value.raw().isObject())
        return std::unexpected(value.typeMismatch("object"));
    json::ObjectReader r(value);
    const auto capacity = r.optional<qint64>(u"capacity");
    const auto days = r.optional<qint64>(u"autoClearDays");
    const auto collect = r.tolerant<bool>(u"collectDownloads");
    // A stored capacity of 500 becomes 100 in the constructor; a missing one becomes 30.
    return r.finish(ShelfPreferences(capacity.value_or(defaultCapacity), days.value_or(0), collect.value_or(false)));
}

QJsonValue ShelfPreferences::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("capacity"), m_capacity);
    json::put(object, QLatin1StringView("autoClearDays"), m_autoClearDays);
    json::put(object, QLatin1StringView("collectDownloads"), m_collectDownloads);
    return object;
}

QString toRaw(ShelfDropTarget target) {
    return raw_enum::toRaw(kTargetRaw, target);
}

std::optional<ShelfDropTarget> shelfDropTargetFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ShelfDropTarget>(kTargetRaw, raw);
}

ShelfDropTarget chooseShelfDropTarget(double x, double width, bool optionKey, bool shelfEnabled) {
    if (!shelfEnabled || optionKey)
        return ShelfDropTarget::airDrop;
    // With a width of 200, x = 100 stays on the shelf and 101 goes away; without a positive width
    // there are no halves and the drop stays.
    if (width > 0 && x > width / 2)
        return ShelfDropTarget::airDrop;
    return ShelfDropTarget::shelf;
}

}  // namespace quillmoor
