#include "core/sessions/agent_activity.h"

#include <cmath>

#include <QtCore/QCoreApplication>

namespace quillmoor {

size_t qHash(const AgentSession& session, size_t seed) noexcept {
    return qHashMulti(seed, session.id, toRaw(session.agent));
}

namespace NoOutputRule {

std::optional<double> flagsAt(const CodexThread& thread) {
    if (threadStateFromRaw(thread.status) != ThreadState::working || thread.toolRunning)
        return std::nullopt;
    const double reference = thread.lastOutputAt.value_or(thread.updatedAt);
    if (!std::isfinite(reference) || reference <= 0)
        return std::nullopt;
    return reference + quiet;
}

std::optional<double> since(const CodexThread& thread, double now) {
    const std::optional<double> flag = flagsAt(thread);
    // A not-a-number `now` fails the comparison and gives none.
    if (!flag || !(now >= *flag))
        return std::nullopt;
    return *flag - quiet;
}

QString detail() {
    //: A working session that has written nothing for 10 minutes.
    return QCoreApplication::translate("QuillmoorCore", "No output for 10 min");
}

}  // namespace NoOutputRule

}  // namespace quillmoor
