#pragma once

// When a key press may answer a request card: only once the request has been on screen,
// unchanged, for the guard interval, so that typing meant for something else cannot
// answer a card that just dropped down. Times are seconds on the caller's clock.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"

namespace quillmoor {

class ApprovalArming {
public:
    static constexpr double guardInterval = 0.4;

    struct Armed {
        QString id;
        double eligibleAt = 0;  // no keyboard answer before this time
        bool operator==(const Armed&) const = default;
    };

    ApprovalArming() = default;

    const std::optional<Armed>& armed() const { return m_armed; }

    // The requests are (again) on screen from now: every one starts its guard again.
    void show(const QList<PendingApproval>& approvals, double now);
    // Brings the records up to date: only new or changed requests start again.
    void observe(const QList<PendingApproval>& approvals, double now);
    // Arms a shown request; an id never shown is refused and changes nothing.
    bool arm(const QString& id);
    void disarm() { m_armed.reset(); }
    // The armed id once its guard has passed (inclusive), else none.
    std::optional<QString> armedID(double now) const;

    bool operator==(const ApprovalArming&) const = default;

private:
    struct Shown {
        PendingApproval approval;
        double since = 0;
        bool operator==(const Shown&) const = default;
    };

    void keepArming();

    QHash<QString, Shown> m_shown;
    std::optional<Armed> m_armed;
};

}  // namespace quillmoor
