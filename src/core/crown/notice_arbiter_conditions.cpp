// The notice arbiter's reaction to changed conditions, stale needs-you notices, the
// held and focus summaries, and the synthetic events that stand for merged and held items.

#include <algorithm>
#include <array>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include "core/foundation/raw_enum.h"
#include "core/crown/notice_arbiter.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 3> kHeldRaw{"away", "call", "focus"};

// Rank of a kind when choosing the one that stands for a burst: long above standard,
// standard above brief, and needs-you and ambient lowest.
int rank(CrownNotice notice) {
    const auto kind = length(notice);
    if (!kind)
        return 0;
    switch (*kind) {
    case NoticeLength::long_:
        return 3;
    case NoticeLength::standard:
        return 2;
    case NoticeLength::brief:
        return 1;
    case NoticeLength::untilHandled:
        return 0;
    }
    return 0;
}

// The summary formats keep their "%lld" keys, so that they cannot be confused with the
// notice titles that take an agent name; the count replaces the placeholder.
QString counted(QString format, qsizetype count) {
    return format.replace(QLatin1StringView("%lld"), QString::number(qint64(count)));
}

QString mergedTitle(std::optional<CrownNotice> uniform, qsizetype count) {
    if (uniform == CrownNotice::notWatching)
        //: Merged notice title.
        return counted(QCoreApplication::translate("QuillmoorCore", "%lld sessions not watching"), count);
    if (uniform == CrownNotice::finished)
        //: Merged notice title.
        return counted(QCoreApplication::translate("QuillmoorCore", "%lld sessions finished"), count);
    if (uniform == CrownNotice::failed)
        //: Merged notice title.
        return counted(QCoreApplication::translate("QuillmoorCore", "%lld sessions failed"), count);
    //: Merged notice title for mixed kinds.
    return counted(QCoreApplication::translate("QuillmoorCore", "%lld updates"), count);
}

QString heldTitle(NoticeArbiter::Item::Held reason) {
    switch (reason) {
    case NoticeArbiter::Item::Held::away:
        //: Summary notice title after the screen unlocks.
        return QCoreApplication::translate("QuillmoorCore", "While you were away");
    case NoticeArbiter::Item::Held::call:
        //: Summary notice title after a call or share ends.
        return QCoreApplication::translate("QuillmoorCore", "During your call");
    case NoticeArbiter::Item::Held::focus:
        //: Summary notice title after a focus session ends.
        return QCoreApplication::translate("QuillmoorCore", "During focus");
    }
    return {};
}

QString heldSymbol(NoticeArbiter::Item::Held reason) {
    switch (reason) {
    case NoticeArbiter::Item::Held::away:
        return QStringLiteral("lock.open");
    case NoticeArbiter::Item::Held::call:
        return QStringLiteral("phone.down");
    case NoticeArbiter::Item::Held::focus:
        return QStringLiteral("timer");
    }
    return {};
}

}  // namespace

QString toRaw(NoticeArbiter::Item::Held reason) {
    return raw_enum::toRaw(kHeldRaw, reason);
}

// --- conditions ---

void NoticeArbiter::apply(const Conditions& next) {
    const bool wasQuiet = m_conditions.quiet;
    const bool wasAway = m_conditions.away;
    const bool wasFocus = m_conditions.focus;
    m_conditions = next;

    if (next.power == PowerMode::minimal) {
        const auto dispensable = [](const Item& item) {
            const CrownNotice notice = item.notice();
            return notice != CrownNotice::needsYou && notice != CrownNotice::focusEnded &&
                   notice != CrownNotice::lowBattery;
        };
        m_queue.removeIf(dispensable);
        // Dropped, not re-queued.
        if (m_showing && dispensable(m_showing->item))
            m_showing.reset();
    }

    if (next.away && m_showing) {
        // Whatever was shown waits for the user's return, first in line.
        m_queue.prepend(m_showing->item);
        m_showing.reset();
    } else if (next.quiet && m_showing && m_showing->item.notice() != CrownNotice::lowBattery) {
        if (isNeedsYou(m_showing->item.event()))
            m_queue.prepend(m_showing->item);
        m_showing.reset();
    }

    if (wasFocus && !next.focus)
        summarizeFocus();
    if ((wasQuiet || wasAway) && !next.quiet && !next.away)
        summarizeHeld(wasAway ? Item::Held::away : Item::Held::call);
}

void NoticeArbiter::handleStillWaiting(const QSet<QString>& ids) {
    const auto stale = [&](const Item& item) {
        const QuillmoorEvent event = item.event();
        return isNeedsYou(event) && event.threadID && !ids.contains(*event.threadID);
    };
    m_queue.removeIf(stale);
    if (m_showing && stale(m_showing->item))
        m_showing.reset();
}

// --- summaries ---

void NoticeArbiter::summarizeFocus() {
    QList<QuillmoorEvent> digest = std::exchange(m_focusDigest, {});
    if (digest.isEmpty())
        return;
    Item item = digest.size() == 1 ? Item::single(digest.first()) : Item::held(Item::Held::focus, std::move(digest));
    const auto before = std::ranges::find_if(m_queue, [](const Item& queued) {
        const QuillmoorEvent event = queued.event();
        return isNeedsYou(event) || crownNotice(event) == CrownNotice::lowBattery;
    });
    m_queue.insert(before, std::move(item));
}

void NoticeArbiter::summarizeHeld(Item::Held reason) {
    QList<QuillmoorEvent> members;
    for (const Item& item : std::as_const(m_queue)) {
        if (item.notice() != CrownNotice::lowBattery)
            members.append(item.members());
    }
    if (members.size() < 2)
        return;
    // Needs-you notices are counted in the summary and still shown by themselves.
    QList<Item> queue{Item::held(reason, std::move(members))};
    for (const Item& item : std::as_const(m_queue)) {
        if (isNeedsYou(item.event()))
            queue.append(item);
    }
    for (const Item& item : std::as_const(m_queue)) {
        if (item.notice() == CrownNotice::lowBattery)
            queue.append(item);
    }
    m_queue = std::move(queue);
}

QuillmoorEvent NoticeArbiter::Item::summary(const QList<QuillmoorEvent>& events) {
    std::optional<CrownNotice> uniform;
    std::optional<CrownNotice> representative;
    bool mixed = false;
    for (const QuillmoorEvent& member : events) {
        const CrownNotice notice = crownNotice(member);
        if (!uniform)
            uniform = notice;
        else if (*uniform != notice)
            mixed = true;
        if (!representative || rank(notice) > rank(*representative))
            representative = notice;
    }
    if (mixed)
        uniform.reset();
    const bool allFinished = uniform == CrownNotice::finished;

    QuillmoorEvent event;
    event.id = QStringLiteral("merged:") + (events.isEmpty() ? QString() : events.first().id);
    event.kind = QuillmoorEventKind::completed;
    event.title = mergedTitle(uniform, events.size());
    event.detail = QCoreApplication::translate("QuillmoorCore", "See them in the panel");
    event.occurredAt = events.isEmpty() ? 0 : events.last().occurredAt;
    if (allFinished)
        event.symbol = QStringLiteral("checkmark.circle");
    event.crown = allFinished ? CrownNotice::finished : representative.value_or(CrownNotice::ambient);
    return event;
}

QuillmoorEvent NoticeArbiter::Item::summary(Held reason, const QList<QuillmoorEvent>& events) {
    qsizetype needsYou = 0;
    qsizetype notWatching = 0;
    qsizetype failed = 0;
    qsizetype finished = 0;
    qsizetype others = 0;
    for (const QuillmoorEvent& member : events) {
        switch (crownNotice(member)) {
        case CrownNotice::needsYou:
            ++needsYou;
            break;
        case CrownNotice::notWatching:
            ++notWatching;
            break;
        case CrownNotice::failed:
            ++failed;
            break;
        case CrownNotice::finished:
            ++finished;
            break;
        default:
            ++others;
            break;
        }
    }
    QStringList segments;
    if (needsYou > 0)
        //: Held-notice summary segment.
        segments.append(counted(QCoreApplication::translate("QuillmoorCore", "%lld need you"), needsYou));
    if (notWatching > 0)
        //: Held-notice summary segment.
        segments.append(counted(QCoreApplication::translate("QuillmoorCore", "%lld not watching"), notWatching));
    if (failed > 0)
        //: Held-notice summary segment.
        segments.append(counted(QCoreApplication::translate("QuillmoorCore", "%lld failed"), failed));
    if (finished > 0)
        //: Held-notice summary segment.
        segments.append(counted(QCoreApplication::translate("QuillmoorCore", "%lld finished"), finished));
    if (others > 0)
        //: Held-notice summary segment.
        segments.append(counted(QCoreApplication::translate("QuillmoorCore", "%lld other updates"), others));

    QuillmoorEvent event;
    event.id = QStringLiteral("held:") + toRaw(reason) + u':' + (events.isEmpty() ? QString() : events.first().id);
    event.kind = QuillmoorEventKind::completed;
    event.title = heldTitle(reason);
    //: Separator between summary segments.
    event.detail = segments.join(QCoreApplication::translate("QuillmoorCore", " · "));
    event.occurredAt = events.isEmpty() ? 0 : events.last().occurredAt;
    event.symbol = heldSymbol(reason);
    // Timed like the end of a call: the long length.
    event.crown = CrownNotice::callEnded;
    return event;
}

}  // namespace quillmoor
