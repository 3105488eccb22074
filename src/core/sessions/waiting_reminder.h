#pragma once

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace quillmoor {

// Reminds the user once about a session that has waited for them for a while they were
// present. It tracks since when each waiting session has waited, since when the user
// has been present and which sessions were already reminded in their current waiting
// spell. Times are seconds since 1970.
class WaitingReminder {
public:
    // How long a session must have waited while the user was present (seconds).
    static constexpr double delay = 180;

    explicit WaitingReminder(std::optional<double> presentSince) : m_presentSince(presentSince) {}

    // Absent while the user is away.
    std::optional<double> presentSince() const { return m_presentSince; }

    // A continuing presence keeps its first moment; going away clears it.
    void setPresent(bool present, double at);

    // The sessions waiting now, by thread id with the time each waits since. A session
    // keeps its start and reminded mark while it stays in every update; one that leaves
    // and comes back starts a new spell.
    void update(const QHash<QString, double>& waiting);

    // When the next reminder falls due if nothing changes; absent while away or when
    // every waiting session has been reminded.
    std::optional<double> nextDue() const;

    // The ids to remind now, in code-point order, marked as reminded. While quiet or
    // away nothing is returned or marked, so what fell due meanwhile comes later.
    QList<QString> due(double now, bool quiet);

    bool operator==(const WaitingReminder&) const = default;

private:
    // Waiting while the user was away does not count.
    double effectiveStart(double waitingSince) const;

    std::optional<double> m_presentSince;
    QHash<QString, double> m_waiting;
    QSet<QString> m_reminded;
};

}  // namespace quillmoor
