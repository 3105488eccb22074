#pragma once

// A machine on which the app can change the approval hook and the agents' settings:
// this computer (empty key) or an SSH machine (its destination as configured). The key
// is also the helper run's destination and the key of every install record.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/controllers/machines/machines_monitor.h"

namespace quillmoor {

struct ApprovalMachine {
    QString key;
    QString name;

    static ApprovalMachine thisMac();

    const QString& id() const { return key; }
    // The helper runner's destination: none for this computer.
    std::optional<QString> destination() const;

    // This computer first, then each remote machine with an SSH destination
    // (first of a destination wins), then the store's destination when it is valid and
    // not yet listed.
    static QList<ApprovalMachine> all(const QList<ListedMachine>& listed, const QString& storeDestination);

    bool operator==(const ApprovalMachine&) const = default;
};

size_t qHash(const ApprovalMachine& machine, size_t seed = 0);

}  // namespace quillmoor
