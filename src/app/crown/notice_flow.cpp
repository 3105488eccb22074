/*
 * Feeds the notice arbiter through arbitrate(), while recording arrivals and counting clears and
 * enqueues.
 */
#include "app/crown/notice_flow.h"

namespace quillmoor {

void NoticeFlow::arbitrate(const NoticeArbiter::Input& input, double uptime) {
    // Replaces the previous input's effects, so carry those out before sending another.
    m_effects = m_arbiter.send(input, uptime);
}

void NoticeFlow::clear(double uptime) {
    arbitrate(NoticeArbiter::Input::clear(), uptime);
    m_arrived.clear();
    ++m_clears;
}

void NoticeFlow::enqueue(const QList<QuillmoorEvent>& events, double uptime) {
    ++m_enqueueCalls;
    m_arrived.append(events);
    arbitrate(NoticeArbiter::Input::arrive(events), uptime);
}

void NoticeFlow::dismissHandledNotice(double) {}

}  // namespace quillmoor
