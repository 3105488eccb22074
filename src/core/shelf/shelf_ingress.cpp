#include "core/shelf/shelf_ingress.h"

#include "core/foundation/count_text.h"

#include <algorithm>
#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include "core/foundation/text.h"

namespace quillmoor {

namespace {

// Plural forms take an int; a count beyond it is no real drop.
int pluralCount(qint64 n) {
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ShelfIngressBudget::ShelfIngressBudget(qint64 total, qint64 capacity) {
    const qint64 available = std::max<qint64>(total, 0);
    attempted = std::min(std::max<qint64>(capacity, 0), available);
    omitted = std::max<qint64>(available - attempted, 0);
}

QString ShelfSelectionLabel::airDrop(qint64 selectedCount) {
    if (selectedCount == 1)
        return QStringLiteral("Send selected item with KDE Connect");
    if (selectedCount > 1)
        return QStringLiteral("Send selected items with KDE Connect");
    return QStringLiteral("Send everything on the shelf with KDE Connect");
}

QString ShelfDropSummary::detail(qint64 kept, qint64 beyondLimit, qint64 unavailable, qint64 repeats,
                                 qint64 tooLarge, Outcome outcome) {
    QStringList parts;
    if (outcome == Outcome::kept) {
        //: Shelf drop notice, first part.
        parts << countText(kCoreTextContext, "%Ln item(s) kept", kept);
    } else {
        //: AirDrop from the shelf notice, first part.
        parts << countText(kCoreTextContext, "%Ln item(s) ready", kept);
    }
    if (repeats > 0) {
        //: Shelf drop notice, after the kept count.
        parts << countText(kCoreTextContext, "%Ln repeat(s) combined", repeats);
    }
    if (beyondLimit > 0) {
        //: Shelf drop notice, after the kept count.
        parts << QCoreApplication::translate(kCoreTextContext, "%Ln beyond the limit", nullptr,
                                             pluralCount(beyondLimit));
    }
    if (unavailable > 0) {
        //: Shelf drop notice, after the kept count.
        parts << QCoreApplication::translate(kCoreTextContext, "%Ln unavailable", nullptr, pluralCount(unavailable));
    }
    if (tooLarge > 0) {
        //: Shelf drop notice, after the kept count.
        parts << QCoreApplication::translate(kCoreTextContext, "%Ln too large", nullptr, pluralCount(tooLarge));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace quillmoor
