#pragma once

// How long before a meeting its reminder comes; stored as the whole minutes.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

enum class MeetingReminderLead : quint8 {
    off = 0,
    oneMinute = 1,
    twoMinutes = 2,
    fiveMinutes = 5,
    tenMinutes = 10,
};

// In the order the picker shows them.
inline constexpr std::array<MeetingReminderLead, 5> allMeetingReminderLeads = {
    MeetingReminderLead::off, MeetingReminderLead::oneMinute, MeetingReminderLead::twoMinutes,
    MeetingReminderLead::fiveMinutes, MeetingReminderLead::tenMinutes};

constexpr qint64 toRaw(MeetingReminderLead lead) {
    return qint64(lead);
}
// Exactly 0, 1, 2, 5 or 10.
std::optional<MeetingReminderLead> meetingReminderLeadFromRaw(qint64 raw);

constexpr double seconds(MeetingReminderLead lead) {
    return double(toRaw(lead)) * 60;
}
// "Off", "1 min", "2 min", "5 min", "10 min".
QString title(MeetingReminderLead lead);

namespace json {
// The bare raw value; any other integer fails.
Result<MeetingReminderLead> decodeJson(const Value& value, std::type_identity<MeetingReminderLead>);
}  // namespace json

inline QJsonValue toJsonValue(MeetingReminderLead lead) {
    return QJsonValue(toRaw(lead));
}

}  // namespace quillmoor
