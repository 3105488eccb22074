/*
 * Turns a removal reason and its time into stored JSON and back, and into one line of report text.
 * save writes toJson's bytes under the key that load reads, and load decodes them with fromJson,
 * so the field names in toJson and fromJson must stay alike. Reasons appear as the texts of one
 * table, in storage and in the report alike.
 */
#include "core/removal/removal_reason.h"

#include <cmath>

#include <QtCore/QDate>
#include <QtCore/QJsonObject>

#include "core/foundation/checked_math.h"
#include "core/foundation/preferences.h"
#include "core/foundation/raw_enum.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The texts stand in the order of RemovalReason's enumerators, which is all that ties the two
// together here. Changing a text leaves feedback saved under the old one unreadable.
constexpr std::array<const char*, 5> kReasonRaw{"too-many-alerts", "claude-code-does-this", "costs-too-much",
                                                "something-broke", "other"};

// The UTC calendar day of a time as an ISO 8601 date (year, month, day with dashes).
QString utcDate(double at) {
    if (!std::isfinite(at))
        return u"unknown date"_s;
    // Rounding down, not towards zero, keeps times before 1970 on their own day: -1 gives day -1,
    // which is 1969-12-31.
    const std::optional<qint64> day = checked::toInt64(std::floor(at / 86400.0));
    if (!day)
        return u"unknown date"_s;
    const QDate date = QDate(1970, 1, 1).addDays(*day);
    if (!date.isValid())
        return u"unknown date"_s;
    const int year = date.year();
    // The sign goes on after the padding: year -44 becomes -0044, where padding the signed text
    // would give 0-44.
    const QString yearText = year < 0 ? u"-"_s + QString::number(-qint64(year)).rightJustified(4, u'0')
                                      : QString::number(year).rightJustified(4, u'0');
    return yearText + u'-' + QString::number(date.month()).rightJustified(2, u'0') + u'-' +
           QString::number(date.day()).rightJustified(2, u'0');
}

}  // namespace

QString toRaw(RemovalReason reason) {
    return raw_enum::toRaw(kReasonRaw, reason);
}

std::optional<RemovalReason> removalReasonFromRaw(QStringView raw) {
    return raw_enum::fromRaw<RemovalReason>(kReasonRaw, raw);
}

json::Result<RemovalReason> decodeJson(const json::Value& value, std::type_identity<RemovalReason>) {
    return raw_enum::decode<RemovalReason>(kReasonRaw, value, "removal reason");
}

json::Result<RemovalFeedback> RemovalFeedback::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    RemovalFeedback feedback;
    feedback.reason = r.required<RemovalReason>(u"reason");
    feedback.at = r.required<double>(u"at");
    return r.finish(std::move(feedback));
}

QJsonValue RemovalFeedback::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("reason"), toRaw(reason));
    json::put(object, QLatin1StringView("at"), at);
    return object;
}

std::optional<RemovalFeedback> RemovalFeedback::load(const Preferences& defaults) {
    const std::optional<QByteArray> data = defaults.data(defaultsKey.toString());
    if (!data)
        return std::nullopt;
    auto feedback = json::decode<RemovalFeedback>(*data, json::KeyStyle::Exact);
    // Damaged data or an unlisted reason reads as no feedback, and the stored bytes stay as they
    // are.
    if (!feedback)
        return std::nullopt;
    return *feedback;
}

void RemovalFeedback::save(Preferences& defaults) const {
    // JSON has no spelling for a time that is not finite: such a feedback is not stored.
    if (!std::isfinite(at))
        return;
    defaults.setData(defaultsKey, json::toBytes(toJson()));
}

QString RemovalFeedback::reportLine() const {
    return u"Reason given when removing from Claude Code: "_s + toRaw(reason) + u" ("_s + utcDate(at) + u")"_s;
}

}  // namespace quillmoor
