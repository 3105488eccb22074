/*
 * Derives link states from the time each source was last heard. record() stores one time per
 * source, and link() compares its age with the two limits; isLive(), notLive() and lastSeen() all
 * build on link(). No state is stored beyond the receipts, so the same receipts and the same `now`
 * give the same answers.
 */
#include "core/sources/source_freshness.h"
#include "core/foundation/checked_math.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QSet>

namespace quillmoor {
namespace {

// Orders by code point, which UTF-16 order is not once characters above U+FFFF meet
// ones in U+E000...U+FFFF.
bool codePointLess(const QString& a, const QString& b) {
    // For example, U+1F600 starts with the UTF-16 unit 0xD83D and would sort before U+FF01;
    // compared as whole code points it comes after.
    return a.toUcs4() < b.toUcs4();
}


}  // namespace

void SourceFreshness::record(const QString& source, double at) {
    m_received.insert(source, at);
}

std::optional<double> SourceFreshness::lastReceived(const QString& source) const {
    const auto it = m_received.constFind(source);
    if (it == m_received.cend())
        return std::nullopt;
    return *it;
}

std::optional<SourceFreshness::Link> SourceFreshness::link(const QString& source, double now) const {
    const auto received = lastReceived(source);
    if (!received)
        return std::nullopt;
    // An age of 5.9 is live, 6 is not watching and 120 is disconnected. A receipt later than `now`
    // gives a negative age and counts as live.
    const double age = now - *received;
    if (age < window)
        return Link::live();
    if (age < disconnectedAfter)
        return Link::notWatching();
    // An unreadable time (not a number) never counts as recent.
    return Link::disconnected(*received);
}

bool SourceFreshness::isLive(const QString& source, double now) const {
    const auto state = link(source, now);
    return state && state->kind() == Link::Kind::live;
}

bool SourceFreshness::isFresh(double date, double now) {
    return now - date < window;
}

QList<QString> SourceFreshness::notLive(double now) const {
    QList<QString> ids;
    for (auto it = m_received.cbegin(); it != m_received.cend(); ++it) {
        if (!isLive(it.key(), now))
            ids.append(it.key());
    }
    // A QHash has no fixed visiting order, so sorting is what makes the list repeatable.
    std::sort(ids.begin(), ids.end(), codePointLess);
    return ids;
}

QList<double> SourceFreshness::expiries() const {
    QList<double> times;
    times.reserve(m_received.size() * 2);
    // A receipt at 100 yields 106 and 220, the moments at which its link state changes.
    for (const double received : m_received) {
        times.append(received + window);
        times.append(received + disconnectedAfter);
    }
    std::sort(times.begin(), times.end(), checked::oldestFirst);
    return times;
}

QHash<QString, double> SourceFreshness::lastSeen(const QHash<QString, QList<QString>>& threadsBySource,
                                                 double now) const {
    // Threads of live sources are collected apart and removed only at the end, because a live
    // source may be visited before or after a stale one that lists the same thread.
    QSet<QString> live;
    QHash<QString, double> seen;
    for (auto it = threadsBySource.cbegin(); it != threadsBySource.cend(); ++it) {
        const auto state = link(it.key(), now);
        // A source that was never recorded has no time to offer and does not make its threads live
        // either.
        if (!state)
            continue;
        if (state->kind() == Link::Kind::live) {
            for (const QString& thread : it.value())
                live.insert(thread);
            continue;
        }
        const double received = m_received.value(it.key());
        for (const QString& thread : it.value()) {
            const auto entry = seen.find(thread);
            // fmax passes over a not-a-number time, so the visiting order never matters.
            if (entry == seen.end())
                seen.insert(thread, received);
            else
                *entry = std::fmax(*entry, received);
        }
    }
    // A thread listed by stale sources last heard at 50 and 80 ends with 80; if a live source
    // lists it too, it has no entry at all.
    for (const QString& thread : live)
        seen.remove(thread);
    return seen;
}

}  // namespace quillmoor
