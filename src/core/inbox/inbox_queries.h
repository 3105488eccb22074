#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/inbox/inbox.h"

namespace quillmoor {

// Remembers which silent sessions have been announced, so that each silence is told
// once. Lives as long as the store; never persisted.
class NoOutputNotices {
public:
    // The rows of `rows` (the inbox's working list) that carry a silence not yet
    // announced, in their order. Afterwards only the silences in `rows` are remembered:
    // a session no longer flagged is forgotten and is announced again when flagged later.
    QList<InboxItem> newlyFlagged(const QList<InboxItem>& rows);

    bool operator==(const NoOutputNotices&) const = default;

private:
    // Thread id -> the silence start last reported for it.
    QHash<QString, double> m_announced;
};

}  // namespace quillmoor
