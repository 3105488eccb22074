/*
 * Builds the list of machines whose hooks can be changed, using the SSH destination as identity
 * and the empty key for this computer.
 */
#include "app/controllers/hooks/approval_machine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include "core/sessions/ssh_destination.h"

namespace quillmoor {

ApprovalMachine ApprovalMachine::thisMac() {
    //: The user's own computer in lists of machines.
    return {QString(), QCoreApplication::translate("Quillmoor", "This computer")};
}

std::optional<QString> ApprovalMachine::destination() const {
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QList<ApprovalMachine> ApprovalMachine::all(const QList<ListedMachine>& listed, const QString& storeDestination) {
    QList<ApprovalMachine> machines{thisMac()};
    QSet<QString> seen;
    for (const ListedMachine& machine : listed) {
        // With `a` listed twice, as X and then Y, and `a` also the store's destination, the result
        // is this computer and X. A store destination that was not listed serves as its own name.
        if (machine.isLocal || !machine.sshDestination || machine.sshDestination->isEmpty() || seen.contains(*machine.sshDestination))
            continue;
        seen.insert(*machine.sshDestination);
        machines.append({*machine.sshDestination, machine.name});
    }
    if (SSHDestination::validate(storeDestination) && !seen.contains(storeDestination))
        machines.append({storeDestination, storeDestination});
    return machines;
}

// Covers the same two fields as the defaulted equality, so equal machines hash alike; a new field
// belongs in both.
size_t qHash(const ApprovalMachine& machine, size_t seed) {
    return qHashMulti(seed, machine.key, machine.name);
}

}  // namespace quillmoor
