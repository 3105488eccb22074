#pragma once

// The shelf's ordered list of items, newest first, with the rules for taking in a
// dropped batch, combining repeats, evicting past the capacity and clearing by age.
// Every mutation returns what it took off, so the caller can delete owned copies.

#include <functional>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"
#include "core/shelf/shelf_item.h"

namespace quillmoor {

class Shelf {
public:
    struct BatchAdmission {
        // Items on the shelf before the batch and gone after it, in their former order.
        QList<ShelfItem> displacedOld;
        // Owned incoming items that did not end up on the shelf, in incoming order.
        QList<ShelfItem> unusedPrepared;
        // Distinct identities among the incoming items that are on the shelf afterwards.
        qsizetype keptIncomingIdentityCount = 0;

        bool operator==(const BatchAdmission&) const = default;
    };

    Shelf() = default;
    explicit Shelf(QList<ShelfItem> items) : items(std::move(items)) {}

    QList<ShelfItem> items;

    qsizetype count() const { return items.size(); }
    bool isEmpty() const { return items.isEmpty(); }

    std::optional<ShelfItem> item(const QUuid& id) const;
    bool contains(const QString& identity) const;

    // Adds one item (refreshing a repeat of it instead), then trims; returns what the
    // trim removed.
    QList<ShelfItem> add(const ShelfItem& item, qint64 capacity);
    // Keeps the newest `capacity` items (none for 0 or less); returns the rest in order.
    QList<ShelfItem> trim(qint64 capacity);
    // `incoming` in drop order, the first dropped first; the batch ends up at the front
    // in that order.
    BatchAdmission admitBatch(const QList<ShelfItem>& incoming, qint64 capacity);
    QList<ShelfItem> remove(const QSet<QUuid>& ids);
    QList<ShelfItem> removeAll();
    // Items added strictly before now − days × 86,400; nothing for 0 days or less.
    QList<ShelfItem> expire(double now, qint64 afterDays);
    // `gone` must answer the same for the same item each time it is asked.
    QList<ShelfItem> removeMissing(const std::function<bool(const ShelfItem&)>& gone);
    // Points the item at a moved file; the bookmark is replaced only when one is given.
    void update(const QUuid& id, const QString& path, const std::optional<QByteArray>& bookmark);

    // Tolerant: the top level must be an object and "items", when present, an array; an
    // element that does not read as an item is skipped.
    static json::Result<Shelf> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const Shelf&) const = default;

private:
    void addUnbounded(const ShelfItem& item);
    bool holds(const QUuid& id) const;
};

}  // namespace quillmoor
