#include "core/approvals/approval_wait.h"

#include <algorithm>

#include <QtCore/QByteArray>
#include <QtCore/QStringBuilder>

namespace quillmoor::ApprovalWait {
namespace {

// |a - b| as an unsigned number, which cannot overflow for any two 64-bit integers.
quint64 distance(qint64 a, qint64 b) {
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

}  // namespace

qint64 normalized(std::optional<qint64> seconds) {
    if (!seconds)
        return standard;
    qint64 best = choices.front();
    for (const qint64 choice : choices) {
        if (distance(choice, *seconds) < distance(best, *seconds))
            best = choice;
    }
    return best;
}

qint64 remote(std::optional<qint64> seconds) {
    return std::min(normalized(seconds), remoteMaximum);
}

QByteArray listenerBody(std::optional<qint64> seconds) {
    return QByteArrayLiteral("{\"wait\":") + QByteArray::number(normalized(seconds)) + '}';
}

}  // namespace quillmoor::ApprovalWait
