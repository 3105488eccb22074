#include "core/approvals/approval_wait.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QByteArray>
#include <QtCore/QStringBuilder>

#include "core/foundation/preferences.h"

namespace quillmoor::ApprovalWait {
namespace {

// |a - b| as an unsigned number, which cannot overflow for any two 64-bit integers.
quint64 distance(qint64 a, qint64 b) {
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

}  // namespace

std::optional<qint64> stored(const Preferences& defaults) {
    const std::optional<double> seconds = defaults.number(defaultsKey.toString());
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return qint64(std::clamp(*seconds, -1e15, 1e15));
}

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
