/*
 * Turns snapshots into lifecycle events, sample and minute series and one merged list of recent
 * events, and converts that state to and from JSON. ingest() compares each snapshot with the
 * baselines earlier ones left and then overwrites them, so every comparison has to come before its
 * store. recordConnection() takes stops and resumes that arrive without a snapshot; it shares the
 * connected and hasConnected flags with ingest(), so a resume is raised by whichever of the two
 * sees it first. Both hand over to finishUpdate(), which caps the sources and rebuilds the merged
 * list, though ingest() calls it only when needed. values() and recap() just read the stored
 * series.
 */
#include "core/inbox/activity_history.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <utility>
#include <vector>

#include "core/foundation/checked_math.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// Times are ordered totally (not-a-number included) so that sorting stays well defined.
bool timeLess(double a, double b) {
    // A plain < is false both ways for not-a-number, which would break the strict ordering
    // std::sort and std::nth_element require. weak_order places a positive not-a-number after
    // infinity and a negative one before minus infinity.
    return std::weak_order(a, b) < 0;
}

// Must stay the counterpart of timeLess: the comparators fall back to their tie-breaker exactly
// when neither time is less. Both zeros count as equivalent here.
bool timeEquivalent(double a, double b) {
    return std::weak_order(a, b) == 0;
}

// Besides not-a-number and the infinities, zero and negative times are refused, so a
// default-initialised time of 0 never enters the history as a sample time.
bool isUsableTime(double t) {
    return std::isfinite(t) && t > 0;
}

// later - earlier for token totals; a gap beyond the 64-bit range stops at its end.
qint64 tokenGrowth(qint64 later, qint64 earlier) {
    // Returning the maximum on overflow is right only for later >= earlier, which ingest() checks
    // before calling. Two non-negative totals cannot overflow; a negative earlier total can, for
    // example the 64-bit maximum minus -1.
    qint64 difference = 0;
    if (__builtin_sub_overflow(later, earlier, &difference))
        return std::numeric_limits<qint64>::max();
    return difference;
}

// The event a change of session status raises, if any. Statuses compare exactly, so
// "Working" is not "working".
std::optional<QuillmoorEventKind> transition(const QString& from, const QString& to) {
    // Only a session last seen working or waiting can raise an event, so completed seen again as
    // completed gives nothing, and neither does idle to failed. Waiting back to working is also
    // silent; only the opposite direction asks for attention.
    const bool wasActive = from == u"working" || from == u"waiting";
    if (!wasActive)
        return std::nullopt;
    if (to == u"completed")
        return QuillmoorEventKind::completed;
    if (to == u"failed")
        return QuillmoorEventKind::failed;
    if (from == u"working" && to == u"waiting")
        return QuillmoorEventKind::needsAttention;
    return std::nullopt;
}

// Events are identified by id alone. Once an event has been trimmed from the list, its id is no
// longer recognised here.
bool holdsEvent(const QList<QuillmoorEvent>& events, const QString& id) {
    return std::any_of(events.cbegin(), events.cend(), [&id](const QuillmoorEvent& e) { return e.id == id; });
}

// Keeps the last `count` elements.
template <typename T>
void keepLast(QList<T>& list, qsizetype count) {
    // Removal is from the front, so callers must pass lists whose oldest entries come first: with
    // 260 elements and a count of 256, the first 4 go.
    if (list.size() > count)
        list.remove(0, list.size() - count);
}

// Reads an object of keyed records; the whole read fails with the first bad entry.
template <typename T>
void readKeyed(json::ObjectReader& r, QStringView field, auto& into) {
    // An earlier failure in the reader is left as it is. A field that is absent or null is not an
    // error and leaves `into` untouched, which for the callers here means empty.
    if (r.failed())
        return;
    const auto raw = r.find(field);
    if (!raw || raw->isNull())
        return;
    // Each entry's step points to this one, and this one to the reader's, so an error can name its
    // place in the document. The steps live on the stack, so no value built on them may be used
    // after this function returns.
    json::PathStep step{r.value().pathStep(), field, -1};
    const json::Value object(*raw, r.value().keyStyle(), &step);
    if (!raw->isObject()) {
        r.fail(object.typeMismatch("object"));
        return;
    }
    const QJsonObject members = raw->toObject();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        const QString key = it.key();
        json::PathStep entryStep{&step, key, -1};
        auto decoded = json::Value(it.value(), r.value().keyStyle(), &entryStep).as<T>();
        if (!decoded) {
            r.fail(std::move(decoded.error()));
            // Entries decoded before the bad one are discarded too, so a failed read never leaves
            // a partly filled map.
            into.clear();
            return;
        }
        into.insert(key, std::move(*decoded));
    }
}

template <typename Map>
QJsonObject writeKeyed(const Map& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}

}  // namespace

// --- ThreadBaseline ---

json::Result<ActivityHistory::ThreadBaseline> ActivityHistory::ThreadBaseline::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ThreadBaseline baseline;
    // Status and both times must be present, and one baseline without them fails the whole history
    // through readKeyed. Tokens may be missing, which means the total was unknown and not that it
    // was 0.
    baseline.status = r.required<QString>(u"status");
    baseline.updatedAt = r.required<double>(u"updatedAt");
    baseline.tokens = r.optional<qint64>(u"tokens");
    baseline.observedAt = r.required<double>(u"observedAt");
    return r.finish(std::move(baseline));
}

// The times are written unchecked. ingest() stores a session's update time even when it is not
// finite, so SourceHistory::toJson filters such baselines out before calling this.
QJsonValue ActivityHistory::ThreadBaseline::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("status"), status);
    json::put(o, QLatin1StringView("updatedAt"), updatedAt);
    json::putOptional(o, QLatin1StringView("tokens"), tokens);
    json::put(o, QLatin1StringView("observedAt"), observedAt);
    return o;
}

// --- SourceHistory ---

json::Result<ActivityHistory::SourceHistory> ActivityHistory::SourceHistory::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    SourceHistory source;
    const auto firstObservedAt = r.optional<double>(u"firstObservedAt");
    source.lastSampleAt = r.optional<double>(u"lastSampleAt");
    // lastSampleAt has to be read before this line because it is the fallback: with no first
    // sighting and a last sample at 500, the source counts as first observed at 500, and with
    // neither at 0.
    source.firstObservedAt = firstObservedAt.value_or(source.lastSampleAt.value_or(0));
    // Kept as three states: an absent value means the connection state is not known, which raises
    // no connection event, unlike a stored false.
    source.connected = r.optional<bool>(u"connected");
    source.hasConnected = r.optional<bool>(u"hasConnected").value_or(false);
    readKeyed<ThreadBaseline>(r, u"threads", source.threads);
    source.samples = r.optional<QList<HistorySample>>(u"samples").value_or(QList<HistorySample>());
    source.buckets = r.optional<QList<MinuteBucket>>(u"buckets").value_or(QList<MinuteBucket>());
    source.events = r.optional<QList<QuillmoorEvent>>(u"events").value_or(QList<QuillmoorEvent>());
    return r.finish(std::move(source));
}

QJsonValue ActivityHistory::SourceHistory::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("firstObservedAt"), firstObservedAt);
    json::putOptional(o, QLatin1StringView("lastSampleAt"), lastSampleAt);
    json::putOptional(o, QLatin1StringView("connected"), connected);
    json::put(o, QLatin1StringView("hasConnected"), hasConnected);
    // JSON has no number for an update time that is not finite: such a baseline would
    // be written as null and make the whole file unreadable, so it is left out. It
    // could never raise an event from a later, finite update time anyway.
    QJsonObject baselines;
    for (auto it = threads.cbegin(); it != threads.cend(); ++it) {
        if (std::isfinite(it->updatedAt) && std::isfinite(it->observedAt))
            baselines.insert(it.key(), it->toJson());
    }
    json::put(o, QLatin1StringView("threads"), baselines);
    json::put(o, QLatin1StringView("samples"), json::toJsonValue(samples));
    json::put(o, QLatin1StringView("buckets"), json::toJsonValue(buckets));
    json::put(o, QLatin1StringView("events"), json::toJsonValue(events));
    return o;
}

// --- ActivityHistory ---

void ActivityHistory::record(const QuillmoorEvent& event, SourceHistory& source, QList<QuillmoorEvent>& newEvents) {
    // The same event goes to the caller's list and to the source's stored list, or to neither, so
    // an id the source still holds is not reported twice.
    if (holdsEvent(source.events, event.id))
        return;
    newEvents.append(event);
    source.events.append(event);
}

// An empty result can mean either that the snapshot was refused or that it was stored without
// raising anything; only the second advances revision().
QList<QuillmoorEvent> ActivityHistory::ingest(const Snapshot& snapshot, const QString& source) {
    const double t = snapshot.sampledAt;
    if (!isUsableTime(t))
        return {};

    // Whether the source was known is noted before the insertion below, because later steps treat
    // a new source differently and could no longer tell.
    auto found = m_sources.find(source);
    const bool existed = found != m_sources.end();
    bool continuous = false;
    double gap = 0;
    if (existed && found->lastSampleAt) {
        const double last = *found->lastSampleAt;
        // A repeat or an older snapshot changes nothing, unless the last one was dated
        // far ahead by a wrong clock: then the series starts again from this one.
        if (!(t > last) && !(last - t > maxSampleLead))
            return {};
        // With a last sample at 10000, a snapshot at 10030 is continuous and one at 10031 is not.
        // One at 9500 has already been ignored as older, while one at 9300 gets through, since 700
        // exceeds maxSampleLead; its gap of -700 then makes it a break.
        gap = t - last;
        continuous = gap > 0 && gap <= continuityWindow;
    }
    if (!existed) {
        SourceHistory fresh;
        fresh.firstObservedAt = t;
        found = m_sources.insert(source, std::move(fresh));
    }
    // The source is changed where it is stored: its week of minute buckets is never copied.
    SourceHistory& history = *found;
    // Only the samples start afresh after a break. Events, minute buckets and baselines stay, but
    // the old baselines are not compared in this pass because `continuous` is false.
    if (existed && history.lastSampleAt && !continuous)
        history.samples.clear();

    QList<QuillmoorEvent> newEvents;
    // An unknown state does not equal false, so only a recorded disconnection counts. This has to
    // run before connected is set to true further down, or the reconnection would never be seen.
    if (history.hasConnected && history.connected == false)
        record(historyEvent(QuillmoorEventKind::reconnected, source, std::nullopt, t, std::nullopt), history,
               newEvents);

    // tokensKnown separates no growth from no information: one session with usage is enough to
    // make the sample's total 0 instead of none.
    qint64 tokenTotal = 0;
    bool tokensKnown = false;
    const QList<CodexThread>& threads = snapshot.codex.threads;
    // Sessions past the first threadsPerSnapshot neither raise events nor refresh their baselines,
    // so their old baselines age out of the continuity window.
    const qsizetype examined = std::min(threads.size(), threadsPerSnapshot);
    for (qsizetype i = 0; i < examined; ++i) {
        const CodexThread& thread = threads[i];
        std::optional<qint64> tokens;
        if (thread.usage && thread.usage->totalTokens >= 0) {
            tokens = thread.usage->totalTokens;
            tokensKnown = true;
        }

        const auto baseline = history.threads.constFind(thread.id);
        // The baseline has an age check of its own because a session can be missing from some
        // snapshots while the source stays continuous. Unseen for 40 seconds, it gets a new
        // baseline and nothing is counted. The iterator must not be used after the insert at the
        // end of the loop, which may reorganise the hash.
        if (continuous && baseline != history.threads.cend() && t - baseline->observedAt <= continuityWindow) {
            // Only growth counts. Going from 500 to 800 adds 300; a drop from 800 to 100 adds
            // nothing, and a following 150 adds 50, measured from the new baseline.
            if (tokens && baseline->tokens && *tokens >= *baseline->tokens)
                tokenTotal = checked::saturatingAdd(tokenTotal, tokenGrowth(*tokens, *baseline->tokens));
            const double updatedAt = thread.updatedAt;
            // For a snapshot at 1000 the update must lie between 820 and 1005 and be newer than
            // the baseline's, so a status that changes without a newer update time raises nothing.
            // The event carries the update time, not the snapshot time.
            if (std::isfinite(updatedAt) && updatedAt > baseline->updatedAt && updatedAt <= t + maxUpdateLead &&
                updatedAt >= t - maxUpdateAge) {
                if (const auto kind = transition(baseline->status, thread.status))
                    record(historyEvent(*kind, source, thread.id, updatedAt, thread.kind()), history, newEvents);
            }
        }
        // The baseline takes the new status even when no event was due, so a change
        // that was not counted is not raised later.
        history.threads.insert(thread.id, ThreadBaseline{thread.status, thread.updatedAt, tokens, t});
    }

    if (history.threads.size() > maxBaselines) {
        // The keys are copied out and sorted first, so entries can then be removed without
        // disturbing an iteration over the hash.
        QList<std::pair<double, QString>> seen;
        seen.reserve(history.threads.size());
        for (auto it = history.threads.cbegin(); it != history.threads.cend(); ++it)
            seen.append({it->observedAt, it.key()});
        // Latest first; equal times by id, so the outcome does not depend on hashing.
        std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
            if (!timeEquivalent(a.first, b.first))
                return timeLess(b.first, a.first);
            return a.second < b.second;
        });
        for (qsizetype i = maxBaselines; i < seen.size(); ++i)
            history.threads.remove(seen[i].second);
    }

    const HistorySample sample =
        HistorySample::make(snapshot.system, t, tokensKnown ? std::optional<qint64>(tokenTotal) : std::nullopt);
    activity_series::appendSample(history.samples, sample);
    // The gap is passed on only when it is continuous; a 40-second break or a step back in time
    // arrives as 0.
    activity_series::foldIntoBuckets(history.buckets, sample, continuous ? gap : 0, newEvents);

    history.lastSampleAt = t;
    history.connected = true;
    history.hasConnected = true;

    // At a snapshot time of 1000000, events before 395200 are dropped, and the count limit applies
    // to what remains. `before` already includes the new events, so a different size afterwards
    // means that something was removed.
    const double oldest = t - eventWindow;
    const qsizetype before = history.events.size();
    history.events.removeIf([oldest](const QuillmoorEvent& e) { return e.occurredAt < oldest; });
    keepLast(history.events, maxEvents);
    const bool changed = !newEvents.isEmpty() || history.events.size() != before;

    m_revision = checked::saturatingAdd(m_revision, 1);

    const bool isDemo = source == demoSource();
    // The merged list is rebuilt when nothing has been merged yet (as after loading), the source
    // is new, its events changed, or the update crosses between sample data and live sources.
    // finishUpdate() may replace the whole map, so `history` and `found` must not be used after
    // it.
    if (!m_mergedSource || !existed || changed || isDemo != (*m_mergedSource == demoSource()))
        finishUpdate(source);
    return newEvents;
}

std::optional<QuillmoorEvent> ActivityHistory::recordConnection(QuillmoorEventKind kind, const QString& source,
                                                                double at) {
    if (kind != QuillmoorEventKind::disconnected && kind != QuillmoorEventKind::reconnected)
        return std::nullopt;
    if (!isUsableTime(at))
        return std::nullopt;

    // The work is done on a copy that is stored only at the end. If the event's id turns out to be
    // held already, the early return leaves the stored state and the revision as they were.
    const auto found = m_sources.constFind(source);
    SourceHistory history;
    if (found != m_sources.cend())
        history = *found;
    else
        history.firstObservedAt = at;

    const std::optional<bool> wasConnected = history.connected;
    const bool hadConnected = history.hasConnected;
    history.connected = kind == QuillmoorEventKind::reconnected;
    if (kind == QuillmoorEventKind::reconnected)
        history.hasConnected = true;

    // An event needs a known previous state, a connection at some earlier time, and a real change.
    // A source first recorded as disconnected therefore raises nothing, then or when it resumes,
    // while connected to disconnected does. A repeated disconnection raises nothing but is still
    // stored.
    const bool due = wasConnected && hadConnected && *wasConnected != *history.connected;
    std::optional<QuillmoorEvent> raised;
    if (due) {
        QuillmoorEvent event = historyEvent(kind, source, std::nullopt, at, std::nullopt);
        if (holdsEvent(history.events, event.id))
            return std::nullopt;
        history.events.append(event);
        keepLast(history.events, maxEvents);
        raised = std::move(event);
    }
    m_sources.insert(source, std::move(history));
    m_revision = checked::saturatingAdd(m_revision, 1);
    finishUpdate(source);
    return raised;
}

void ActivityHistory::finishUpdate(const QString& source) {
    // Keep the sources with the latest activity (the last sample, else the first
    // sighting) in one pass; of equal times the one met first in key order goes first.
    if (m_sources.size() > maxSources) {
        // The entries hold iterators into m_sources, which stay valid because the map is not
        // changed until `kept` has been filled from them.
        struct Activity {
            double at;
            qsizetype order;
            QMap<QString, SourceHistory>::const_iterator entry;
        };
        std::vector<Activity> all;
        all.reserve(size_t(m_sources.size()));
        qsizetype order = 0;
        for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it)
            all.push_back({it->lastSampleAt.value_or(it->firstObservedAt), order++, it});
        // Sorts the later time to the front. On a tie the higher position in key order wins, so if
        // two sources at time 50 compete for the last place, the one whose key sorts second is
        // kept.
        const auto later = [](const Activity& a, const Activity& b) {
            if (!timeEquivalent(a.at, b.at))
                return timeLess(b.at, a.at);
            return a.order > b.order;
        };
        // Only a partition is needed: afterwards the first maxSources entries are the ones to
        // keep, in no particular order, and the QMap puts them back in key order.
        std::nth_element(all.begin(), all.begin() + (maxSources - 1), all.end(), later);
        all.resize(size_t(maxSources));
        QMap<QString, SourceHistory> kept;
        for (const Activity& activity : all)
            kept.insert(activity.entry.key(), activity.entry.value());
        m_sources = std::move(kept);
    }

    // ingest() compares this with its own source to see whether m_events currently shows the
    // sample data or the live sources.
    m_mergedSource = source;

    // The sample data and the live sources are never mixed.
    const bool demo = source == demoSource();
    QList<QuillmoorEvent> merged;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if ((it.key() == demoSource()) == demo)
            merged.append(it->events);
    }
    // Oldest first is what keepLast relies on to drop the oldest events. The id settles equal
    // times, so the order does not depend on which source an event came from.
    std::sort(merged.begin(), merged.end(), [](const QuillmoorEvent& a, const QuillmoorEvent& b) {
        if (!timeEquivalent(a.occurredAt, b.occurredAt))
            return timeLess(a.occurredAt, b.occurredAt);
        return a.id < b.id;
    });
    keepLast(merged, maxEvents);
    m_events = std::move(merged);
}

QList<double> ActivityHistory::values(QuillmoorMetric metric, const QString& source) const {
    const auto found = m_sources.constFind(source);
    if (found == m_sources.cend())
        return {};
    const QList<HistorySample>& samples = found->samples;
    // Clamped at 0 for a series shorter than samplesAfterTrim, where the subtraction would give a
    // negative start index.
    const qsizetype first = std::max<qsizetype>(0, samples.size() - activity_series::samplesAfterTrim);
    QList<double> values;
    values.reserve(samples.size() - first);
    for (qsizetype i = first; i < samples.size(); ++i) {
        const HistorySample& s = samples[i];
        std::optional<double> value;
        switch (metric) {
        case QuillmoorMetric::cpu:
            value = s.cpu;
            break;
        case QuillmoorMetric::memory:
            value = s.memory;
            break;
        case QuillmoorMetric::tokens:
            if (s.tokens)
                value = static_cast<double>(*s.tokens);
            break;
        case QuillmoorMetric::temperature:
            value = s.temperature;
            break;
        }
        // Skipped samples leave no placeholder, so a position in the result does not identify a
        // sample, and two metrics of one source can differ in length.
        if (value)
            values.append(*value);
    }
    return values;
}

WeeklyRecap ActivityHistory::recap(const QString& source, double now) const {
    const auto found = m_sources.constFind(source);
    if (found == m_sources.cend())
        return WeeklyRecap::make({}, std::nullopt, now);
    return WeeklyRecap::make(found->buckets, found->firstObservedAt, now);
}

json::Result<ActivityHistory> ActivityHistory::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ActivityHistory history;
    // The merged events are taken as stored and not rebuilt from the sources here. With no merged
    // source set, the first accepted ingest() or stored connection record rebuilds them.
    history.m_events = r.optional<QList<QuillmoorEvent>>(u"events").value_or(QList<QuillmoorEvent>());
    readKeyed<SourceHistory>(r, u"sources", history.m_sources);
    // Remote sources used to be keyed by their bare destination; a key already in the
    // new form wins over such an old one.
    QMap<QString, SourceHistory> migrated;
    // Two passes are needed so that every new-form key is in place before an old one is tried. An
    // old key "host" becomes "@ssh:host", or is dropped if that key was also in the file. The
    // first pass moves out only new-form values, so the second still finds the old ones intact.
    for (auto it = history.m_sources.begin(); it != history.m_sources.end(); ++it) {
        const bool old = !it.key().startsWith(u'@') && it.key() != demoSource();
        if (!old)
            migrated.insert(it.key(), std::move(it.value()));
    }
    for (auto it = history.m_sources.begin(); it != history.m_sources.end(); ++it) {
        const bool old = !it.key().startsWith(u'@') && it.key() != demoSource();
        if (old && !migrated.contains(remoteSource(it.key())))
            migrated.insert(remoteSource(it.key()), std::move(it.value()));
    }
    history.m_sources = std::move(migrated);
    return r.finish(std::move(history));
}

QJsonValue ActivityHistory::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("events"), json::toJsonValue(m_events));
    json::put(o, QLatin1StringView("sources"), writeKeyed(m_sources));
    return o;
}

json::Result<ActivityHistory> ActivityHistory::decode(const QByteArray& bytes) {
    // The key style chosen here travels with the value: readKeyed hands it on to each nested
    // entry.
    return json::decode<ActivityHistory>(bytes, json::KeyStyle::Exact);
}

QByteArray ActivityHistory::encode() const {
    return json::toBytes(toJson());
}

}  // namespace quillmoor
