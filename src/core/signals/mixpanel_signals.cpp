/*
 * Writes the JSON query and judges the answer that comes back. reading() is a row of gates: the
 * bytes must parse, the answer must be an object without an error entry, its dates must match the
 * expected window, and only then is the single count taken out. The first gate that fails picks
 * the error. uniqueUsers() runs the same gates and drops the window end. No state is kept, and the
 * clock comes in as an argument.
 */
#include "core/signals/mixpanel_signals.h"

#include <cmath>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/checked_math.h"
#include "core/foundation/iso_date.h"
#include "core/foundation/json.h"

namespace quillmoor::MixpanelSignals {

using namespace Qt::StringLiterals;

namespace {

// Seconds, like the two tolerances below and the `now` they are compared with.
constexpr double kDay = 86400;
constexpr double kWindowSlack = 120;
constexpr double kEndSlack = 300;

// A missing key yields an undefined value, which is not a string, so it fails in the same way as a
// value of the wrong type.
std::optional<double> date(const QJsonObject& range, const char* key) {
    const QJsonValue value = range.value(QLatin1StringView(key));
    if (!value.isString())
        return std::nullopt;
    return isodate::parse(value.toString(), isodate::Fraction::allowed);
}

}  // namespace

std::expected<QByteArray, SignalError> requestBody(qint64 projectID) {
    if (projectID < 1)
        return std::unexpected(SignalError::invalidProject());
    const QJsonObject behavior{{u"type"_s, u"event"_s},
                               {u"name"_s, u"$all_events"_s},
                               {u"resourceType"_s, u"events"_s},
                               {u"filtersDeterminer"_s, u"all"_s},
                               {u"filters"_s, QJsonArray()}};
    const QJsonObject show{{u"type"_s, u"metric"_s},
                           {u"behavior"_s, behavior},
                           {u"measurement"_s, QJsonObject{{u"math"_s, u"unique"_s}}}};
    // The window length here and kDay must change together, because reading() refuses an answer
    // whose dates do not span about one day.
    const QJsonObject time{{u"dateRangeType"_s, u"in the last"_s},
                           {u"unit"_s, u"hour"_s},
                           {u"window"_s, QJsonObject{{u"unit"_s, u"hour"_s}, {u"value"_s, 24}}}};
    const QJsonObject sections{{u"show"_s, QJsonArray{show}},
                               {u"time"_s, QJsonArray{time}},
                               {u"filter"_s, QJsonArray()},
                               {u"group"_s, QJsonArray()}};
    const QJsonObject bookmark{{u"sections"_s, sections},
                               {u"displayOptions"_s,
                                QJsonObject{{u"chartType"_s, u"bar"_s}, {u"analysis"_s, u"linear"_s}}}};
    const QJsonObject body{{u"project_id"_s, projectID},
                           {u"queryLimits"_s, QJsonObject{{u"limit"_s, 1}}},
                           {u"bookmark"_s, bookmark}};
    return json::toBytes(body);
}

std::expected<Reading, SignalFailure> reading(const QByteArray& body, double now) {
    const auto parsed = json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return std::unexpected(SignalError::wrongWindow());
    const QJsonObject answer = parsed->toObject();
    // The key alone refuses the answer, even when its value is null.
    if (answer.contains(QLatin1StringView("error")))
        return std::unexpected(SignalError::wrongWindow());
    const QJsonValue rangeValue = answer.value(QLatin1StringView("date_range"));
    if (!rangeValue.isObject())
        return std::unexpected(SignalError::wrongWindow());
    const QJsonObject range = rangeValue.toObject();
    const auto from = date(range, "from_date");
    if (!from)
        return std::unexpected(SignalError::wrongWindow());
    const auto to = date(range, "to_date");
    if (!to)
        return std::unexpected(SignalError::wrongWindow());
    // Both tests are written as negated "within range" checks so that a NaN, for which every
    // comparison is false, is refused too. A span of 86,280 to 86,520 seconds passes, and the end
    // may lie up to 300 seconds before or after `now`.
    if (!(std::fabs(*to - *from - kDay) <= kWindowSlack) || !(std::fabs(*to - now) <= kEndSlack))
        return std::unexpected(SignalError::wrongWindow());

    const QJsonValue seriesValue = answer.value(QLatin1StringView("series"));
    // The size check must come before begin() below, which has no entry to read in an empty
    // object.
    if (!seriesValue.isObject() || seriesValue.toObject().size() != 1)
        return std::unexpected(SignalError::hourlyUniques());
    const QJsonValue metric = seriesValue.toObject().begin().value();
    // Only a lone "all" entry will do. Hourly counts can't be added up instead: a user active in
    // three hours would count three times.
    if (!metric.isObject() || metric.toObject().size() != 1 || !metric.toObject().contains(QLatin1StringView("all")))
        return std::unexpected(SignalError::hourlyUniques());
    const QJsonValue total = metric.toObject().value(QLatin1StringView("all"));
    if (!total.isDouble())
        return std::unexpected(SignalError::hourlyUniques());
    const double count = total.toDouble();
    if (!std::isfinite(count) || count < 0 || count != std::trunc(count))
        return std::unexpected(SignalError::hourlyUniques());
    // A value such as 1e300 is finite and whole, yet has no qint64 form, so the conversion needs
    // its own check.
    const auto users = checked::toInt64(count);
    if (!users)
        return std::unexpected(SignalError::hourlyUniques());
    return Reading{*users, *to};
}

std::expected<qint64, SignalFailure> uniqueUsers(const QByteArray& body, double now) {
    auto result = reading(body, now);
    if (!result)
        return std::unexpected(result.error());
    return result->users;
}

}  // namespace quillmoor::MixpanelSignals
