/*
 * Runs the crown's notices as a state machine driven through send(). A handler first changes the
 * shown item, the queue or the focus digest; presentNext() then fills an empty crown from the
 * queue, and settle() compares the result with a copy taken at the start and appends the effects
 * for the difference. Handlers append effects themselves only for events that are announced
 * without being shown and for a timer that fired early. New events are filtered, queued, merged
 * and trimmed in that order, with m_arrivals remembering which queued ids are recent enough to
 * form a burst.
 */
#include "core/crown/notice_arbiter.h"

#include <algorithm>

namespace quillmoor {
namespace {

// Kinds that still come through in the minimal power mode.
bool urgent(CrownNotice notice) {
    return notice == CrownNotice::needsYou || notice == CrownNotice::focusEnded || notice == CrownNotice::lowBattery;
}

// Inherits the call operator of each lambda, so std::visit picks the handler by payload type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Clang 16 does not deduce the arguments of an aggregate by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

bool isNeedsYou(const QuillmoorEvent& event) {
    return crownNotice(event) == CrownNotice::needsYou;
}

// --- Item ---

NoticeArbiter::Item NoticeArbiter::Item::single(QuillmoorEvent event) {
    return Item(Kind::single, Held::away, {std::move(event)});
}

NoticeArbiter::Item NoticeArbiter::Item::merged(QList<QuillmoorEvent> events) {
    return Item(Kind::merged, Held::away, std::move(events));
}

NoticeArbiter::Item NoticeArbiter::Item::held(Held reason, QList<QuillmoorEvent> events) {
    return Item(Kind::held, reason, std::move(events));
}

std::optional<NoticeArbiter::Item::Held> NoticeArbiter::Item::heldReason() const {
    if (m_kind == Kind::held)
        return m_reason;
    return std::nullopt;
}

QuillmoorEvent NoticeArbiter::Item::event() const {
    // Merged and held items build their summary anew on each call. The ids that visibility, hold
    // and timer inputs are matched against are therefore those of the event returned here, not of
    // the members.
    switch (m_kind) {
    case Kind::single:
        return m_members.first();
    case Kind::merged:
        return summary(m_members);
    case Kind::held:
        return summary(m_reason, m_members);
    }
    return {};
}

CrownNotice NoticeArbiter::Item::notice() const {
    return crownNotice(event());
}

bool NoticeArbiter::Item::asksForSound() const {
    if (m_kind == Kind::held)
        return std::ranges::any_of(m_members, isNeedsYou);
    return isNeedsYou(event());
}

bool NoticeArbiter::Item::compactAgentUpdate() const {
    if (m_kind == Kind::held)
        return false;
    return std::ranges::all_of(m_members, [](const QuillmoorEvent& member) {
        const CrownNotice notice = crownNotice(member);
        return member.threadID && member.agent &&
               (notice == CrownNotice::needsYou || notice == CrownNotice::finished || notice == CrownNotice::failed);
    });
}

// --- the arbiter ---

QList<NoticeArbiter::Effect> NoticeArbiter::send(const Input& input, double now) {
    QList<Effect> effects;
    // Copied before any handler runs, because settle() needs the old item and the old dwell to
    // work out the effects.
    const std::optional<Showing> before = m_showing;
    std::visit(Overloaded{
                   [&](const Input::Arrive& in) { arrive(in.events, now, effects); },
                   [&](const Input::Watched& in) {
                       // Outside Focus, events of watched sessions are dropped here.
                       if (!m_conditions.focus)
                           return;
                       QList<QuillmoorEvent> waiting;
                       std::ranges::copy_if(in.events, std::back_inserter(waiting), waitsForFocus);
                       collect(waiting);
                   },
                   [&](const Input::Echo& in) { echo(in.event, now, effects); },
                   [&](const Input::Visible& in) { setVisible(in, now); },
                   [&](const Input::Hold& in) { setHeld(in, now); },
                   [&](const Input::DwellElapsed& in) { dwellElapsed(in, now, effects); },
                   [&](const Input::Waiting& in) { handleStillWaiting(in.ids); },
                   [&](const Input::ConditionsChange& in) { apply(in.conditions); },
                   [&](const Input::Dismiss&) { m_showing.reset(); },
                   [&](const Input::Clear&) {
                       // Clearing leaves m_conditions as last reported, so later events are still
                       // judged by them.
                       m_showing.reset();
                       m_queue.clear();
                       m_arrivals.clear();
                       m_focusDigest.clear();
                   },
               },
               input.payload());
    // Runs before settle(), so a notice that ends while another can follow yields one show effect,
    // with no hide in between.
    presentNext();
    settle(before, now, effects);
    return effects;
}

std::optional<QuillmoorEvent> NoticeArbiter::current() const {
    if (!m_showing)
        return std::nullopt;
    return m_showing->item.event();
}

bool NoticeArbiter::awaitsHandling() const {
    const QList<const Item*> items = pending();
    return std::ranges::any_of(items, [](const Item* item) {
        const QuillmoorEvent event = item->event();
        return event.threadID && isNeedsYou(event);
    });
}

// The pointers lead into m_showing and m_queue and are valid only until either one changes.
QList<const NoticeArbiter::Item*> NoticeArbiter::pending() const {
    QList<const Item*> items;
    items.reserve(m_queue.size() + 1);
    if (m_showing)
        items.append(&m_showing->item);
    for (const Item& item : m_queue)
        items.append(&item);
    return items;
}

// Looks at members rather than event(), so an event already absorbed into a merged or held item is
// still found.
bool NoticeArbiter::holds(const QString& id) const {
    const QList<const Item*> items = pending();
    return std::ranges::any_of(items, [&](const Item* item) {
        return std::ranges::any_of(item->members(), [&](const QuillmoorEvent& member) { return member.id == id; });
    });
}

bool NoticeArbiter::waitsForFocus(const QuillmoorEvent& event) {
    const CrownNotice notice = crownNotice(event);
    return notice != CrownNotice::ambient && notice != CrownNotice::needsYou && notice != CrownNotice::lowBattery &&
           event.threadID.has_value();
}

// --- intake ---

void NoticeArbiter::arrive(const QList<QuillmoorEvent>& events, double now, QList<Effect>& effects) {
    for (const QuillmoorEvent& event : events) {
        const CrownNotice notice = crownNotice(event);
        // This test comes before the ambient branch, so in minimal power ambient events are not
        // even announced.
        if (m_conditions.power == PowerMode::minimal && !urgent(notice))
            continue;
        if (notice == CrownNotice::ambient) {
            // Never shown in the crown, only announced.
            effects.append(Effect::announce(event));
            continue;
        }
        // Catches repeats within one batch too, since each event is queued before the next is
        // checked. An id whose notice has already left the crown and the queue is accepted again.
        if (holds(event.id))
            continue;
        if (m_conditions.focus && waitsForFocus(event)) {
            collect({event});
            continue;
        }
        m_queue.append(Item::single(event));
        if (notice != CrownNotice::needsYou && notice != CrownNotice::lowBattery && notice != CrownNotice::echo)
            m_arrivals.append({event.id, now});
    }
    // An arrival exactly mergeWindow old still counts; a time that is no time does not.
    m_arrivals.removeIf([now](const Arrival& arrival) { return !(now - arrival.at <= mergeWindow); });
    // Merging comes first so that a burst takes one place in the queue. Eight mergeable arrivals
    // in an empty queue become one item; trimming first would drop two of them to reach the
    // capacity of 6.
    merge(now);
    trim();
}

void NoticeArbiter::collect(const QList<QuillmoorEvent>& events) {
    for (const QuillmoorEvent& event : events) {
        // The first copy of an event wins; a later one with the same id is ignored.
        const bool known =
            std::ranges::any_of(m_focusDigest, [&](const QuillmoorEvent& e) { return e.id == event.id; });
        if (!known)
            m_focusDigest.append(event);
    }
    if (m_focusDigest.size() > focusDigestCapacity)
        m_focusDigest.remove(0, m_focusDigest.size() - focusDigestCapacity);
}

// An echo takes the crown at once instead of queueing. A needs-you item set aside for it goes to
// the front of the queue without its dwell, so presentNext() works out a new one when it returns.
void NoticeArbiter::echo(const QuillmoorEvent& event, double now, QList<Effect>& effects) {
    if (m_conditions.quiet) {
        effects.append(Effect::announce(event));
        return;
    }
    // A needs-you notice is only set aside; anything else shown gives way for good.
    if (m_showing && m_showing->item.notice() == CrownNotice::needsYou)
        m_queue.prepend(m_showing->item);
    Item item = Item::single(event);
    std::optional<VisibleNoticeDwell> dwell = dwellFor(item);
    // setVisible() ignores echoes, so the dwell is told here that the notice is on screen; no
    // visible input will do it later.
    if (dwell)
        dwell->setVisible(true, now);
    m_showing = Showing{std::move(item), std::move(dwell)};
}

void NoticeArbiter::merge(double now) {
    if (m_arrivals.size() < mergeCount)
        return;
    QSet<QString> recent;
    for (const Arrival& arrival : std::as_const(m_arrivals))
        recent.insert(arrival.id);
    // One recent member is enough, so a burst merged earlier can absorb further arrivals.
    const auto matches = [&](const Item& item) {
        return std::ranges::any_of(item.members(), [&](const QuillmoorEvent& e) { return recent.contains(e.id); });
    };

    const bool showingMatches = m_showing && matches(m_showing->item);
    QList<QuillmoorEvent> members;
    qsizetype sources = 0;
    qsizetype firstQueued = -1;
    if (showingMatches) {
        members.append(m_showing->item.members());
        ++sources;
    }
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (!matches(m_queue[i]))
            continue;
        if (firstQueued < 0)
            firstQueued = i;
        members.append(m_queue[i].members());
        ++sources;
    }
    // With a single source there is nothing to join: it may be a burst whose members are all still
    // recent.
    if (sources < 2)
        return;

    Item burst = Item::merged(std::move(members));
    m_queue.removeIf(matches);
    if (showingMatches) {
        // The notice on screen keeps its state and never loses time by merging.
        if (m_showing->dwell) {
            const auto fresh = dwellFor(burst);
            m_showing->dwell->extend(fresh ? fresh->remaining : 0, now);
        }
        m_showing->item = std::move(burst);
    } else {
        // No item before firstQueued matched, so removeIf() has not shifted that index and the
        // burst takes the place of its first source.
        m_queue.insert(firstQueued, std::move(burst));
    }
}

void NoticeArbiter::trim() {
    const qsizetype limit = m_conditions.quiet || m_conditions.away ? heldCapacity : capacity;
    while (m_queue.size() > limit) {
        // The search starts at the oldest end. With seven items, a limit of 6 and a needs-you item
        // in front, the oldest of the other kinds is erased.
        const auto oldest = std::ranges::find_if(m_queue, [](const Item& item) { return !isNeedsYou(item.event()); });
        // Needs-you notices are never dropped for room.
        if (oldest == m_queue.end())
            return;
        m_queue.erase(oldest);
    }
}

// --- presentation and dwell ---

void NoticeArbiter::presentNext() {
    if (m_showing || m_conditions.away)
        return;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        // Only a low battery warning breaks into a call or share.
        if (m_conditions.quiet && m_queue[i].notice() != CrownNotice::lowBattery)
            continue;
        // Items skipped during quiet stay in the queue in their order. Whether the new notice is
        // visible is left to a later visible input.
        Item item = m_queue.takeAt(i);
        std::optional<VisibleNoticeDwell> dwell = dwellFor(item);
        m_showing = Showing{std::move(item), std::move(dwell)};
        return;
    }
}

// No dwell means no time limit, either because the notice kind has no length or because the chosen
// scale gives none. Otherwise a length of 1 second is raised to 1.5.
std::optional<VisibleNoticeDwell> NoticeArbiter::dwellFor(const Item& item) const {
    const auto kind = length(item.notice());
    if (!kind)
        return std::nullopt;
    const auto secs = seconds(*kind, m_conditions.scale);
    if (!secs)
        return std::nullopt;
    return VisibleNoticeDwell(std::max(*secs, minimumOnScreen));
}

void NoticeArbiter::setVisible(const Input::Visible& input, double now) {
    if (!m_showing || !m_showing->dwell || m_showing->item.notice() == CrownNotice::echo ||
        m_showing->item.event().id != input.id)
        return;
    m_showing->dwell->setVisible(input.isVisible, now);
    // The time may already be used up before the timer's input arrives, so the notice ends here
    // and send() can present the next one at once.
    if (!(m_showing->dwell->secondsRemaining(now) > 0))
        m_showing.reset();
}

void NoticeArbiter::setHeld(const Input::Hold& input, double now) {
    // Unlike visibility, holds apply to echoes too.
    if (!m_showing || !m_showing->dwell || m_showing->item.event().id != input.id)
        return;
    m_showing->dwell->setHeld(input.held, input.hold, now);
    if (!(m_showing->dwell->secondsRemaining(now) > 0))
        m_showing.reset();
}

void NoticeArbiter::dwellElapsed(const Input::DwellElapsed& input, double now, QList<Effect>& effects) {
    // A late timer of a paused or replaced notice is ignored.
    if (!m_showing || !m_showing->dwell || !m_showing->dwell->isRunning() || m_showing->item.event().id != input.id)
        return;
    const VisibleNoticeDwell& dwell = *m_showing->dwell;
    double left = dwell.remaining;
    const double ran = now - *dwell.runningSince;
    // A time before the start of the run takes nothing off. With 5 seconds remaining from uptime
    // 100, a timer firing at 104 has 1 second left and is re-armed, while one firing at 104.97 has
    // 0.03 left and ends the notice.
    if (ran >= 0)
        left -= ran;
    // The dwell itself does not change in this branch, so settle() would find no difference and
    // add no timer effect; it has to be appended here.
    if (left > timerSlack) {
        // The timer fired early: re-arm it for what is left.
        effects.append(Effect::dwell(input.id, left));
        return;
    }
    m_showing.reset();
}

void NoticeArbiter::settle(const std::optional<Showing>& before, double now, QList<Effect>& effects) const {
    const auto itemOf = [](const std::optional<Showing>& side) -> const Item* { return side ? &side->item : nullptr; };
    const Item* was = itemOf(before);
    const Item* is = itemOf(m_showing);
    // Items are compared with all their members, so a shown notice that grows by merging counts as
    // changed: it is shown and announced again, and may ask for sound again.
    const bool changed = (was == nullptr) != (is == nullptr) || (was && is && !(*was == *is));
    if (changed) {
        if (!is) {
            effects.append(Effect::hide());
        } else {
            const QuillmoorEvent event = is->event();
            effects.append(Effect::show(event));
            effects.append(Effect::announce(event));
            if (is->asksForSound())
                effects.append(Effect::alertSound());
        }
    }

    // Both sides are measured at the same `now`, so time passing makes no difference by itself.
    // Only another id, a start or stop, or a changed remaining time produces a timer effect.
    const auto dwellEffect = [now](const std::optional<Showing>& side) -> std::optional<Effect> {
        if (!side || !side->dwell || !side->dwell->isRunning())
            return std::nullopt;
        return Effect::dwell(side->item.event().id, side->dwell->secondsRemaining(now));
    };
    const std::optional<Effect> timerBefore = dwellEffect(before);
    const std::optional<Effect> timerAfter = dwellEffect(m_showing);
    if (timerBefore == timerAfter)
        return;
    // A dwell effect already replaces the running timer, so stopDwell is needed only when a timer
    // was running and none should run now.
    effects.append(timerAfter ? *timerAfter : Effect::stopDwell());
}

}  // namespace quillmoor
