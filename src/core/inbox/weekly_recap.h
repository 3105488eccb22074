#pragma once

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

#include "core/foundation/json_fwd.h"
#include "core/inbox/activity_samples.h"

namespace quillmoor {

// The sample series of the activity history that views draw; coded as its raw value.
enum class QuillmoorMetric : quint8 { cpu, memory, tokens, temperature };

inline constexpr std::array<QuillmoorMetric, 4> kAllQuillmoorMetrics{
    QuillmoorMetric::cpu, QuillmoorMetric::memory, QuillmoorMetric::tokens, QuillmoorMetric::temperature};

QString toRaw(QuillmoorMetric metric);
std::optional<QuillmoorMetric> quillmoorMetricFromRaw(QStringView raw);
// Fixed English label ("CPU", "Memory", "Tokens", "Temperature").
QString quillmoorMetricLabel(QuillmoorMetric metric);
json::Result<QuillmoorMetric> decodeJson(const json::Value& value, std::type_identity<QuillmoorMetric>);

// What one telemetry source's agents and machine did over the last seven days.
struct WeeklyRecap {
    qint64 completedTurns = 0;
    qint64 attentionRequests = 0;
    qint64 tokensUsed = 0;
    double observedMinutes = 0;
    std::optional<double> averageCPU;  // mean over all readings, not of per-minute means
    std::optional<double> peakCPU;
    double startDate = 0;  // seconds since 1970
    double endDate = 0;
    QString summary;  // fixed English, one line

    // Adds up the buckets from seven days before `now` through `now`. `firstObservedAt`
    // is when the source was first seen; none for a source the history does not know.
    static WeeklyRecap make(const QList<MinuteBucket>& buckets, std::optional<double> firstObservedAt, double now);

    bool hasActivity() const;
    // Both ends fall on the same calendar day in `zone`.
    bool spansSingleDay(const QTimeZone& zone) const;
    bool spansMultipleDays(const QTimeZone& zone) const { return !spansSingleDay(zone); }

    bool operator==(const WeeklyRecap&) const = default;
};

}  // namespace quillmoor
