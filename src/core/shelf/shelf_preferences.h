#pragma once

// The shelf's three settings (how many items it keeps, when old items are cleared, and
// whether finished downloads are added), and where a drop on the notch goes.

#include <array>
#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

class ShelfPreferences {
public:
    static constexpr qint64 defaultCapacity = 30;
    static constexpr qint64 minimumCapacity = 5;  // capacityRange, both ends included
    static constexpr qint64 maximumCapacity = 100;
    // Days; 0 stands for never.
    static constexpr std::array<qint64, 6> autoClearChoices{0, 1, 3, 7, 14, 30};

    // Capacity 30, no clearing by age, no download collection: also what stands in for
    // a missing or unreadable stored value.
    ShelfPreferences() = default;
    ShelfPreferences(qint64 capacity, qint64 autoClearDays, bool collectDownloads);

    qint64 capacity() const { return m_capacity; }
    // Clamped to 5...100.
    void setCapacity(qint64 capacity);
    qint64 autoClearDays() const { return m_autoClearDays; }
    // A negative number of days is stored as 0.
    void setAutoClearDays(qint64 days);
    bool collectDownloads() const { return m_collectDownloads; }
    void setCollectDownloads(bool on) { m_collectDownloads = on; }

    // Fails for a top level that is not an object or a non-integer "capacity" or
    // "autoClearDays"; "collectDownloads" of any other type than Boolean reads as false.
    static json::Result<ShelfPreferences> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ShelfPreferences&) const = default;

private:
    qint64 m_capacity = defaultCapacity;
    qint64 m_autoClearDays = 0;
    bool m_collectDownloads = false;
};

enum class ShelfDropTarget : quint8 { shelf, airDrop };

QString toRaw(ShelfDropTarget target);
std::optional<ShelfDropTarget> shelfDropTargetFromRaw(QStringView raw);

// `x` and `width` in points from the drop area's leading edge: the leading half (its
// middle included) keeps the drop on the shelf, the trailing half sends it away, as do
// a disabled shelf and the Option key.
ShelfDropTarget chooseShelfDropTarget(double x, double width, bool optionKey, bool shelfEnabled);

}  // namespace quillmoor
