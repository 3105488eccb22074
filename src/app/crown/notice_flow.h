#pragma once

// The store's notice side: every event meant for the crown enters here, and every
// input reaches the notice arbiter through this one place with the system uptime as
// its clock.

#include <QtCore/QList>

#include "core/presentation/notice_arbiter.h"
#include "core/sessions/quillmoor_event.h"

namespace quillmoor {

class NoticeFlow {
public:
    // Sends one input to the arbiter and keeps the effects it returned.
    void arbitrate(const NoticeArbiter::Input& input, double uptime);
    // The arbiter's clear input: forget what is shown and queued.
    void clear(double uptime);
    // Events arriving for the crown, in order.
    void enqueue(const QList<QuillmoorEvent>& events, double uptime);
    // Removes a shown notice whose cause has been handled.
    void dismissHandledNotice(double at);
    // When crown badges or the focus state change next (seconds since 1970).
    QList<double> crownNotificationExpiries() const { return {}; }

    const NoticeArbiter& arbiter() const { return m_arbiter; }
    // The effects of the last input, for the crown to carry out in order.
    const QList<NoticeArbiter::Effect>& pendingEffects() const { return m_effects; }
    // Everything that arrived since the last clear, oldest first.
    const QList<QuillmoorEvent>& arrived() const { return m_arrived; }
    int clears() const { return m_clears; }
    int enqueueCalls() const { return m_enqueueCalls; }

private:
    NoticeArbiter m_arbiter;
    QList<NoticeArbiter::Effect> m_effects;
    QList<QuillmoorEvent> m_arrived;
    int m_clears = 0;
    int m_enqueueCalls = 0;
};

}  // namespace quillmoor
