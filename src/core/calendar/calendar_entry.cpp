/*
 * Tidies an event's values once, at construction, so that readers of the entry need not check for
 * a blank title or an end before the start.
 */
#include "core/calendar/calendar_entry.h"

#include <algorithm>

namespace quillmoor {
namespace {

QString cleanTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled event") : trimmed;
}

std::optional<QString> cleanLocation(const std::optional<QString>& location) {
    if (!location || location->trimmed().isEmpty())
        return std::nullopt;
    return location;
}

}  // namespace

// The id, calendar name and join link are stored as given. A start of 100 with an end of 50
// becomes a zero-length entry at 100, which isOngoing reports at no moment.
CalendarEntry::CalendarEntry(QString id, const QString& title, double start, double end, bool isAllDay,
                             QString calendar, const std::optional<QString>& location, std::optional<QUrl> joinLink)
    : m_id(std::move(id)),
      m_title(cleanTitle(title)),
      m_start(start),
      m_end(std::max(end, start)),
      m_isAllDay(isAllDay),
      m_calendar(std::move(calendar)),
      m_location(cleanLocation(location)),
      m_joinLink(std::move(joinLink)) {}

}  // namespace quillmoor
