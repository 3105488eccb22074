/*
 * Turns a reminder lead into its label and reads it back from a stored number of minutes. The JSON
 * decoder goes through meetingReminderLeadFromRaw, so both accept the same numbers.
 */
#include "core/calendar/meeting_reminder_lead.h"

#include <algorithm>

#include "core/foundation/json.h"
#include "core/foundation/text.h"

namespace quillmoor {

// Compares as qint64 instead of casting to the quint8 enum, where 256 would wrap to off. A lead
// missing from allMeetingReminderLeads is not found.
std::optional<MeetingReminderLead> meetingReminderLeadFromRaw(qint64 raw) {
    const auto found = std::find_if(allMeetingReminderLeads.begin(), allMeetingReminderLeads.end(),
                                    [&](MeetingReminderLead lead) { return toRaw(lead) == raw; });
    if (found == allMeetingReminderLeads.end())
        return std::nullopt;
    return *found;
}

QString title(MeetingReminderLead lead) {
    if (lead == MeetingReminderLead::off)
        //: Meeting reminder lead: no reminders.
        return coreText("Off");
    //: Meeting reminder lead in whole minutes, for example "2 min".
    return coreText("%1 min").arg(toRaw(lead));
}

namespace json {
Result<MeetingReminderLead> decodeJson(const Value& value, std::type_identity<MeetingReminderLead>) {
    auto raw = value.toInteger();
    if (!raw)
        return std::unexpected(raw.error());
    // Tests whether a lead was found, not its value, so off with raw value 0 passes.
    if (auto lead = meetingReminderLeadFromRaw(*raw))
        return *lead;
    return std::unexpected(value.error(DecodeError::Kind::dataCorrupted,
                                       QStringLiteral("%1 is not a reminder lead in minutes").arg(*raw)));
}
}  // namespace json

}  // namespace quillmoor
