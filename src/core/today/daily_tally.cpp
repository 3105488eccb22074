/*
 * Keeps two counters per calendar day in a map from day key to Counts. record() changes the day of
 * a given time and then prunes old days, and total() adds up the days of an interval. Both pruning
 * and summing rely on day keys sorting as text in date order. Reading JSON accepts whatever keys
 * the object holds, so total() checks each key before using it.
 */
#include "core/today/daily_tally.h"

#include <array>

#include <QtCore/QJsonObject>

#include "core/foundation/checked_math.h"
#include "core/foundation/raw_enum.h"
#include "core/today/today_plan.h"

namespace quillmoor {
namespace {

// Listed in the order of Kind. A new kind needs a name here and its own branch in both field()
// overloads, which take anything but `answered` as tasksDone.
constexpr std::array<const char*, 2> kDailyTallyKindRaw{"answered", "tasksDone"};

qint64& field(DailyTally::Counts& counts, DailyTally::Kind kind) {
    return kind == DailyTally::Kind::answered ? counts.answered : counts.tasksDone;
}

qint64 field(const DailyTally::Counts& counts, DailyTally::Kind kind) {
    return kind == DailyTally::Kind::answered ? counts.answered : counts.tasksDone;
}

}  // namespace

QString toRaw(DailyTally::Kind kind) {
    return raw_enum::toRaw(kDailyTallyKindRaw, kind);
}

std::optional<DailyTally::Kind> dailyTallyKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<DailyTally::Kind>(kDailyTallyKindRaw, raw);
}

void DailyTally::record(Kind kind, qint64 delta, double at, const Calendar& calendar) {
    // The first record of a day creates its entry with both counts at 0.
    Counts& counts = m_days[TodayPlan::key(at, calendar)];
    qint64& value = field(counts, kind);
    // The sum saturates before it is clamped: a count of 2 with a delta of -5 goes to -3 and is
    // stored as 0.
    value = std::max<qint64>(checked::saturatingAdd(value, delta), 0);
    // Pruning is measured from `at`, not from the clock, so the day just written is kept.
    prune(at, calendar);
}

void DailyTally::prune(double now, const Calendar& calendar) {
    // When the calendar cannot place `now` or the cutoff day, nothing is dropped.
    const auto today = calendar.date(now);
    if (!today)
        return;
    const auto cutoff = calendar.startOfDay(today->addDays(-retentionDays));
    if (!cutoff)
        return;
    // For 2026-03-10 the oldest kept key is 2026-02-03. The comparison is strict, so that day
    // stays and 2026-02-02 goes.
    const QString oldestKept = TodayPlan::key(*cutoff, calendar);
    m_days.removeIf([&](const auto& entry) { return entry.key() < oldestKept; });
}

qint64 DailyTally::total(Kind kind, const DateInterval& interval, const Calendar& calendar) const {
    const auto first = calendar.date(interval.start);
    if (!first)
        return 0;
    // Walks the stored days rather than the interval's, so an interval of any length
    // costs no more than the tally holds.
    qint64 sum = 0;
    for (auto it = m_days.lowerBound(TodayPlan::key(*first)); it != m_days.end(); ++it) {
        const QDate day = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || TodayPlan::key(day) != it.key())
            continue;  // not a day key: the walk over days never meets it
        const auto start = calendar.startOfDay(day);
        // The end is exclusive. An interval from noon on March 9 to the midnight that starts March
        // 11 takes in all of March 9 and March 10, but nothing of March 11.
        if (!start || !(*start < interval.end))
            continue;
        sum = checked::saturatingAdd(sum, field(it.value(), kind));
    }
    return sum;
}

json::Result<DailyTally::Counts> DailyTally::Counts::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Counts counts;
    counts.answered = std::max<qint64>(r.optional<qint64>(u"answered").value_or(0), 0);
    counts.tasksDone = std::max<qint64>(r.optional<qint64>(u"tasksDone").value_or(0), 0);
    return r.finish(std::move(counts));
}

QJsonValue DailyTally::Counts::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("answered"), json::toJsonValue(answered));
    json::put(object, QLatin1StringView("tasksDone"), json::toJsonValue(tasksDone));
    return object;
}

json::Result<DailyTally> DailyTally::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    // Taken as a raw value so that its entries can be walked here, each with its own path for
    // error messages.
    const auto days = r.optional<QJsonValue>(u"days");
    if (r.failed())
        return std::unexpected(*r.error());
    DailyTally tally;
    if (!days)
        return tally;
    // The steps link to one another by pointer, so daysStep has to outlive every value read
    // beneath it.
    json::PathStep daysStep{value.pathStep(), u"days", -1};
    const json::Value daysValue(*days, value.keyStyle(), &daysStep);
    if (!days->isObject())
        return std::unexpected(daysValue.typeMismatch("object"));
    const QJsonObject object = days->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        json::PathStep step{&daysStep, key, -1};
        auto counts = json::Value(it.value(), value.keyStyle(), &step).as<Counts>();
        // One unreadable day fails the whole tally; no partial result is returned.
        if (!counts)
            return std::unexpected(counts.error());
        tally.m_days.insert(key, *counts);
    }
    return tally;
}

QJsonValue DailyTally::toJson() const {
    QJsonObject days;
    for (auto it = m_days.begin(); it != m_days.end(); ++it)
        days.insert(it.key(), it.value().toJson());
    return QJsonObject{{QLatin1StringView("days"), days}};
}

}  // namespace quillmoor
