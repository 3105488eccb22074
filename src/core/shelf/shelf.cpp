/*
 * Keeps the shelf as one list with the newest item at the front, so evicting means cutting the
 * tail. Items are matched in two ways: by identity() to recognise a repeat, and by id to tell
 * whether a particular entry is still there. add() and admitBatch() both insert through
 * addUnbounded() and then trim(), while remove() and expire() are removeMissing() with different
 * tests.
 */
#include "core/shelf/shelf.h"

#include <algorithm>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/lossy.h"

namespace quillmoor {

std::optional<ShelfItem> Shelf::item(const QUuid& id) const {
    for (const ShelfItem& it : items) {
        if (it.id == id)
            return it;
    }
    return std::nullopt;
}

bool Shelf::contains(const QString& identity) const {
    return std::ranges::any_of(items, [&](const ShelfItem& it) { return it.identity() == identity; });
}

bool Shelf::holds(const QUuid& id) const {
    return std::ranges::any_of(items, [&](const ShelfItem& it) { return it.id == id; });
}

void Shelf::addUnbounded(const ShelfItem& item) {
    const QString identity = item.identity();
    const auto found = std::ranges::find_if(items, [&](const ShelfItem& it) { return it.identity() == identity; });
    if (found == items.end()) {
        items.prepend(item);
        return;
    }
    // Copied before the erase, which invalidates the iterator. A repeat keeps the existing entry's
    // id and other fields; only the time, and a bookmark or size when given, come from the new
    // item.
    ShelfItem existing = *found;
    items.erase(found);
    existing.addedAt = item.addedAt;
    if (item.bookmark)
        existing.bookmark = item.bookmark;
    if (item.byteCount)
        existing.byteCount = item.byteCount;
    items.prepend(std::move(existing));
}

QList<ShelfItem> Shelf::add(const ShelfItem& item, qint64 capacity) {
    addUnbounded(item);
    return trim(capacity);
}

QList<ShelfItem> Shelf::trim(qint64 capacity) {
    const qint64 limit = std::max<qint64>(capacity, 0);
    if (items.size() <= limit)
        return {};
    // The tail is copied out before the resize discards it.
    QList<ShelfItem> removed = items.sliced(limit);
    items.resize(limit);
    return removed;
}

Shelf::BatchAdmission Shelf::admitBatch(const QList<ShelfItem>& incoming, qint64 capacity) {
    const QList<ShelfItem> old = items;
    // Each insertion goes to the front, so walking backwards leaves A, B, C in that order.
    for (auto it = incoming.crbegin(); it != incoming.crend(); ++it) {
        // An item without a name can only refresh an entry already on the shelf, never create one.
        if (!it->name.isEmpty() || contains(it->identity()))
            addUnbounded(*it);
    }
    // The returned items are not needed here, because the losses are worked out below by id
    // against the snapshot.
    trim(capacity);

    BatchAdmission admission;
    for (const ShelfItem& item : old) {
        if (!holds(item.id))
            admission.displacedOld.append(item);
    }
    for (const ShelfItem& item : incoming) {
        // An owned item that merely refreshed an entry with another id lands here too, since the
        // shelf kept the older id.
        if (item.isOwned() && !holds(item.id))
            admission.unusedPrepared.append(item);
    }
    QSet<QString> kept;
    for (const ShelfItem& item : incoming) {
        const QString identity = item.identity();
        if (!kept.contains(identity) && contains(identity))
            kept.insert(identity);
    }
    admission.keptIncomingIdentityCount = kept.size();
    return admission;
}

QList<ShelfItem> Shelf::remove(const QSet<QUuid>& ids) {
    return removeMissing([&](const ShelfItem& it) { return ids.contains(it.id); });
}

QList<ShelfItem> Shelf::removeAll() {
    return std::exchange(items, {});
}

QList<ShelfItem> Shelf::expire(double now, qint64 afterDays) {
    if (afterDays <= 0)
        return {};
    // With now at 1,000,000 and 2 days the cutoff is 827,200; an item added exactly then stays.
    const double cutoff = now - double(afterDays) * 86400.0;
    return removeMissing([&](const ShelfItem& it) { return it.addedAt < cutoff; });
}

QList<ShelfItem> Shelf::removeMissing(const std::function<bool(const ShelfItem&)>& gone) {
    QList<ShelfItem> removed;
    QList<ShelfItem> kept;
    kept.reserve(items.size());
    // Items are moved out during the loop, so the predicate must judge by its argument and not
    // look at the shelf's list.
    for (ShelfItem& item : items) {
        if (gone(item))
            removed.append(std::move(item));
        else
            kept.append(std::move(item));
    }
    items = std::move(kept);
    return removed;
}

void Shelf::update(const QUuid& id, const QString& path, const std::optional<QByteArray>& bookmark) {
    // Changes the first item with this id in place, leaving its position and time alone; an
    // unknown id changes nothing.
    for (ShelfItem& item : items) {
        if (item.id != id)
            continue;
        item.path = path;
        if (bookmark)
            item.bookmark = bookmark;
        return;
    }
}

json::Result<Shelf> Shelf::fromJson(const json::Value& value) {
    if (!value.raw().isObject())
        return std::unexpected(value.typeMismatch("object"));
    json::ObjectReader r(value);
    QList<ShelfItem> items = decodeKeepingValid<ShelfItem>(r, u"items");
    return r.finish(Shelf(std::move(items)));
}

QJsonValue Shelf::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("items"), json::toJsonValue(items));
    return object;
}

}  // namespace quillmoor
