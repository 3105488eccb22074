/*
 * Decides which usage readings deserve a new alert and words the usage texts. Every reading gets a
 * key made of agent, kind and reset bucket, and the tracker remembers the keys it has already
 * reported, so a window that stays above the threshold is reported once. That memory is saved and
 * restored as JSON, so entries may come from stored text and are parsed defensively. The
 * formatting functions keep no state and take the current time as an argument.
 */
#include "core/sessions/usage_alerts.h"

#include "core/foundation/checked_math.h"
#include "core/foundation/json.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

namespace {

std::optional<QString> alertKey(const UsageReading& reading) {
    QString bucket;
    if (!reading.window.resetsAt) {
        bucket = QStringLiteral("open");
    } else {
        // Readings only come from open windows, which always have a bucket.
        const std::optional<qint64> number = usageResetBucket(*reading.window.resetsAt);
        if (!number)
            return std::nullopt;
        bucket = QString::number(*number);
    }
    // The colons are what sameWindow() splits on, so an agent or kind text containing one would no
    // longer give the three parts it expects.
    return toRaw(reading.agent) + u':' + toRaw(reading.kind) + u':' + bucket;
}

// A base-10 signed 64-bit integer: optional sign, then digits only.
std::optional<qint64> parseInt64(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text or a lone sign has no digits and is refused.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate toward the sign so that the most negative value reads too.
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

// A reset time that drifts into a neighbouring ten-minute bucket is still the same window.
bool sameWindow(QStringView entry, QStringView key) {
    if (entry == key)
        return true;
    const QList<QStringView> a = entry.split(u':');
    const QList<QStringView> b = key.split(u':');
    if (a.size() != 3 || b.size() != 3 || a[0] != b[0] || a[1] != b[1])
        return false;
    const std::optional<qint64> x = parseInt64(a[2]);
    const std::optional<qint64> y = parseInt64(b[2]);
    if (!x || !y)
        return false;
    qint64 difference = 0;
    if (__builtin_sub_overflow(*x, *y, &difference))
        return false;
    return difference >= -1 && difference <= 1;
}

}  // namespace

// Without limits the memory is left untouched, so a gap in the data causes no repeated alert
// later.
QList<UsageReading> UsageAlertTracker::crossings(const std::optional<UsageLimits>& limits, double now) {
    QList<UsageReading> result;
    if (!limits)
        return result;
    for (const UsageReading& reading : limits->readings(now)) {
        const std::optional<QString> key = alertKey(reading);
        if (!key)
            continue;
        // A window without a reset time is known to have started over only when it reads 0.
        if (reading.window.usedPercent == 0 && !reading.window.resetsAt)
            notified.removeAll(*key);
        if (reading.window.usedPercent < UsageReading::alertThreshold)
            continue;
        // A plain lookup of the key would alert a second time when the reset time drifts over a
        // bucket border.
        const bool known = std::any_of(notified.cbegin(), notified.cend(),
                                       [&](const QString& entry) { return sameWindow(entry, *key); });
        if (known)
            continue;
        notified.append(*key);
        result.append(reading);
    }
    // New keys are appended, so the front holds the oldest, and those go first. A dropped window
    // that is still above the threshold would count as new.
    if (notified.size() > maxNotified)
        notified.remove(0, notified.size() - maxNotified);
    return result;
}

json::Result<UsageAlertTracker> UsageAlertTracker::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    UsageAlertTracker tracker;
    // Entries are taken as they are; one without three parts can only match an identical key.
    tracker.notified = r.required<QList<QString>>(u"notified");
    return r.finish(std::move(tracker));
}

QJsonValue UsageAlertTracker::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("notified"), json::toJsonValue(notified));
    return o;
}

namespace UsageFormat {

// Gives "?" for NaN, infinity or a value too large for 64 bits. Nothing is clamped, so 120 reads
// "120%".
QString percent(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("?");
    const std::optional<qint64> rounded = checked::roundedToInt64(value);
    if (!rounded)
        return QStringLiteral("?");
    return QString::number(*rounded) + u'%';
}

QString reset(std::optional<double> resetsAt, double now) {
    const QString unknown = QStringLiteral("reset time unknown");
    if (!resetsAt || !std::isfinite(*resetsAt) || !std::isfinite(now))
        return unknown;
    const double left = *resetsAt - now;
    // Two finite times can still differ by more than a double holds, which gives infinity.
    if (!std::isfinite(left))
        return unknown;
    const std::optional<qint64> cut = checked::truncatedToInt64(left);
    if (!cut)
        return unknown;
    const qint64 c = *cut;
    const qint64 s = std::max<qint64>(c, 0);
    // Shows only the two largest units: 90000 seconds are one day and 3600 seconds, so "resets in
    // 1d 1h".
    if (c >= 86400)
        return QStringLiteral("resets in %1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
    // Less than a day is left here, so 7260 seconds read "resets in 2h 1m".
    if (s % 86400 >= 3600)
        return QStringLiteral("resets in %1h %2m").arg((s % 86400) / 3600).arg((s % 3600) / 60);
    // Anything under two minutes away, due or past still reads as one minute.
    const qint64 minutes = s % 3600 >= 60 ? (s % 3600) / 60 : 1;
    return QStringLiteral("resets in %1m").arg(minutes);
}

// The detail reuses the reset() text with its first letter raised, as in "Resets in 2h 1m",
// because it stands as a sentence of its own.
AlertText alert(const UsageReading& reading, double now) {
    AlertText text;
    text.title = agentName(reading.agent) + QStringLiteral(" at ") + percent(reading.window.usedPercent) +
                 QStringLiteral(" of its ") + usageWindowTitle(reading.kind);
    text.detail = reset(reading.window.resetsAt, now);
    if (!text.detail.isEmpty())
        text.detail[0] = text.detail[0].toUpper();
    return text;
}

}  // namespace UsageFormat

}  // namespace quillmoor
