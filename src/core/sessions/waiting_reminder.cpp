#include "core/sessions/waiting_reminder.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

void WaitingReminder::setPresent(bool present, double at) {
    if (!present)
        m_presentSince.reset();
    else if (!m_presentSince)
        m_presentSince = at;
}

void WaitingReminder::update(const QHash<QString, double>& waiting) {
    QHash<QString, double> kept;
    kept.reserve(waiting.size());
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        kept.insert(it.key(), m_waiting.value(it.key(), it.value()));
    m_waiting = std::move(kept);
    m_reminded.removeIf([&waiting](const QString& id) { return !waiting.contains(id); });
}

double WaitingReminder::effectiveStart(double waitingSince) const {
    // fmax passes over a time that is not a number, so such a session counts from
    // the start of the presence rather than never.
    return std::fmax(waitingSince, *m_presentSince);
}

std::optional<double> WaitingReminder::nextDue() const {
    if (!m_presentSince)
        return std::nullopt;
    std::optional<double> earliest;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (m_reminded.contains(it.key()))
            continue;
        const double dueAt = effectiveStart(it.value()) + delay;
        earliest = earliest ? std::fmin(*earliest, dueAt) : dueAt;
    }
    return earliest;
}

QList<QString> WaitingReminder::due(double now, bool quiet) {
    if (quiet || !m_presentSince)
        return {};
    QList<QString> ids;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (!m_reminded.contains(it.key()) && effectiveStart(it.value()) + delay <= now)
            ids.append(it.key());
    }
    // Code-point order, which UTF-16 order is not for characters above U+FFFF.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    for (const QString& id : ids)
        m_reminded.insert(id);
    return ids;
}

}  // namespace quillmoor
