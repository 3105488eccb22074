/*
 * Sums per-minute activity buckets into a seven-day recap with a one-line English summary, and
 * converts metrics to and from raw text. make() filters and adds up the buckets, then derives the
 * average, the date range and the summary from the totals, so the summary has to come last. The
 * day checks work on the stored start and end, with the time zone supplied by the caller.
 */
#include "core/inbox/weekly_recap.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDateTime>

#include "core/foundation/checked_math.h"
#include "core/foundation/count_text.h"
#include "core/foundation/raw_enum.h"
#include "core/sessions/format.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 4> kMetricRaw{"cpu", "memory", "tokens", "temperature"};

// Seven days in seconds: 7 * 86400.
constexpr double kWeek = 604800;

// The calendar day of a time in `zone`; none when the time cannot be placed on it.
std::optional<QDate> dayOf(double seconds, const QTimeZone& zone) {
    // Rounding down, not toward zero, keeps a time just before midnight on its own day for dates
    // before 1970 as well.
    const auto msecs = checked::toInt64(std::floor(seconds * 1000));
    if (!msecs)
        return std::nullopt;
    const QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(*msecs, zone);
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime.date();
}

// Whole minutes with the fraction dropped; minutes beyond the 64-bit range are
// written from the double itself.
QString wholeMinutes(double minutes) {
    if (const auto whole = checked::truncatedToInt64(minutes))
        return QString::number(*whole);
    return QString::number(std::trunc(minutes), 'f', 0);
}

}  // namespace

QString toRaw(QuillmoorMetric metric) {
    return raw_enum::toRaw(kMetricRaw, metric);
}

std::optional<QuillmoorMetric> quillmoorMetricFromRaw(QStringView raw) {
    return raw_enum::fromRaw<QuillmoorMetric>(kMetricRaw, raw);
}

QString quillmoorMetricLabel(QuillmoorMetric metric) {
    switch (metric) {
    case QuillmoorMetric::cpu:
        return QStringLiteral("CPU");
    case QuillmoorMetric::memory:
        return QStringLiteral("Memory");
    case QuillmoorMetric::tokens:
        return QStringLiteral("Tokens");
    case QuillmoorMetric::temperature:
        return QStringLiteral("Temperature");
    }
    return {};
}

json::Result<QuillmoorMetric> decodeJson(const json::Value& value, std::type_identity<QuillmoorMetric>) {
    return raw_enum::decode<QuillmoorMetric>(kMetricRaw, value, "metric");
}

WeeklyRecap WeeklyRecap::make(const QList<MinuteBucket>& buckets, std::optional<double> firstObservedAt,
                              double now) {
    const double windowStart = now - kWeek;
    WeeklyRecap recap;
    double seconds = 0;
    double cpuSum = 0;
    qint64 cpuCount = 0;
    for (const MinuteBucket& bucket : buckets) {
        // Both ends of the window are included. The negated test also skips a bucket whose time is
        // NaN.
        if (!(bucket.at >= windowStart && bucket.at <= now))
            continue;
        recap.completedTurns = checked::saturatingAdd(recap.completedTurns, bucket.completed);
        recap.attentionRequests = checked::saturatingAdd(recap.attentionRequests, bucket.attention);
        recap.tokensUsed = checked::saturatingAdd(recap.tokensUsed, bucket.tokens);
        seconds += bucket.seconds;
        // Sum and count are kept apart so that each reading weighs the same: one reading of 90 and
        // three adding up to 30 average 120 / 4 = 30, not the 50 that the two minute means would
        // give.
        cpuSum = activity_series::boundedSum(cpuSum, bucket.cpuSum);
        cpuCount = checked::saturatingAdd(cpuCount, bucket.cpuCount);
        // Stays none until some bucket has a peak, so a missing reading is not taken for zero.
        if (bucket.peakCPU)
            recap.peakCPU = recap.peakCPU ? std::max(*recap.peakCPU, *bucket.peakCPU) : *bucket.peakCPU;
    }
    recap.observedMinutes = seconds / 60;
    // Without readings the average stays none, which avoids a division by zero and lets
    // hasActivity() tell no data from an idle CPU.
    if (cpuCount >= 1)
        recap.averageCPU = cpuSum / static_cast<double>(cpuCount);

    // Keeps the start between the window's start and `now`. With `now` at 1000000 the window
    // starts at 395200: a first sighting at 100000 gives 395200, one at 500000 stays. An unknown
    // source gets an empty range at `now`.
    recap.startDate = firstObservedAt ? std::min(std::max(windowStart, *firstObservedAt), now) : now;
    recap.endDate = now;
    // Each count with its own noun, so a count of one reads in the singular.
    const qint64 minutes = checked::truncatedToInt64(recap.observedMinutes).value_or(2);
    // `minutes` only picks singular or plural, and its fallback of 2 selects the plural when the
    // value has no 64-bit form. The printed figure comes from wholeMinutes(), so 90 seconds read
    // as 1 minute.
    recap.summary =
        QStringList{englishPlural(QStringLiteral("%1 completed turn(s)"), recap.completedTurns)
                        .arg(QString::number(recap.completedTurns)),
                    englishPlural(QStringLiteral("%1 attention request(s)"), recap.attentionRequests)
                        .arg(QString::number(recap.attentionRequests)),
                    englishPlural(QStringLiteral("%1 observed token(s)"), recap.tokensUsed)
                        .arg(Format::tokens(recap.tokensUsed)),
                    englishPlural(QStringLiteral("%1 minute(s) monitored"), minutes)
                        .arg(wholeMinutes(recap.observedMinutes))}
            .join(QStringLiteral(" \u00B7 "));
    return recap;
}

// Less than one full minute of monitoring does not count as activity by itself.
bool WeeklyRecap::hasActivity() const {
    return completedTurns > 0 || attentionRequests > 0 || tokensUsed > 0 || observedMinutes >= 1 ||
           averageCPU.has_value();
}

bool WeeklyRecap::spansSingleDay(const QTimeZone& zone) const {
    const auto start = dayOf(startDate, zone);
    const auto end = dayOf(endDate, zone);
    // When either end has no calendar day, only identical times count as the same day.
    if (!start || !end)
        return startDate == endDate;
    return *start == *end;
}

}  // namespace quillmoor
